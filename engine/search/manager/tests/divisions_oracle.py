#!/usr/bin/env python3
"""The division answers of the search manager, worked out from a compiled
set's dump by the rules alone: for every code of the set (and 0 and a code
outside it) the predicates and the upper unit, and for every pair of codes
whether a result of the first lies in the area range of the second.

With --first-layout the set is of the first data layout: the data manager
fills that layout's own tables and leaves the code tables the lookups read
empty, so every code of the dump is asked about against empty tables.

Prints "up CODE VALUE", "is CODE P S A Z" (province, sub-city, city with
districts, municipality) and "in CODE AREA 0|1" lines."""
import json
import sys

args = [a for a in sys.argv[1:] if not a.startswith("--")]
first_layout = "--first-layout" in sys.argv[1:]
dump = json.load(open(args[0]))
provinces = dump["files"]["map/data.s1"]["provinces"]
prov_cities = [(p["code"], [c["code"] for c in p["cities"]]) for p in provinces]
city_subs = {c["code"]: [s[0] for s in c["subs"]] for p in provinces for c in p["cities"]}
all_subs = {s for subs in city_subs.values() for s in subs}
prov_codes = {p for p, _ in prov_cities}

codes = sorted(prov_codes | set(city_subs) | all_subs | {0, 999999})
if first_layout:
    prov_cities, city_subs, all_subs, prov_codes = [], {}, set(), set()


def up(code):
    if code in prov_codes:
        return 0xFFFFFFFF
    for p, cities in prov_cities:
        if code in cities:
            return p
    for c, subs in city_subs.items():
        if code in subs:
            return c
    return 0xFFFFFFFF


def contains(code, area):
    if code == area or area < 10000:
        return True
    for p, cities in prov_cities:
        for c in cities:
            # A city-level code is a hit of its own city.
            if (code == c or code in city_subs.get(c, [])) and area in (p, c):
                return True
    return False


for code in codes:
    print("up", code, up(code))
    is_prov = code in prov_codes
    is_sub = not is_prov and code in all_subs
    is_city = not is_prov and any(code in cities for _, cities in prov_cities) and len(city_subs.get(code, [])) > 0
    is_zhixia = is_prov and not any(city_subs.get(c) for p, cities in prov_cities if p == code for c in cities)
    print("is", code, int(is_prov), int(is_sub), int(is_city), int(is_zhixia))
for code in codes:
    for area in codes:
        print("in", code, area, int(contains(code, area)))
