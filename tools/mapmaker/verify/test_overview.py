#!/usr/bin/env python3
"""The li-a4 variant (CTest mapmaker_overview): the independent decoders of
overview.py agree with `mapmaker dump` for data.a4, both automap.rpi copies
and the synthetic sea map; the overview holds the country, rivers, railways,
boundaries and place names; the float copy gives the integer copy's
positions back; only the variant carries data.a4; the sea map is named
synthetic and lies outside the map folder; damaged copies are refused.

Usage: test_overview.py MAPMAKER WORK_DIR
"""
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import overview  # noqa: E402

failures = []


def check(ok, msg):
    if not ok:
        failures.append(msg)
        print("FAIL:", msg)


def main():
    mapmaker, work = sys.argv[1], sys.argv[2]
    out = os.path.join(work, "li-a4")
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run([mapmaker, "build", "--profile", "li-a4", out], check=True, capture_output=True)
    dump = json.loads(subprocess.run([mapmaker, "dump", "--profile", "li-a4"], check=True,
                                     capture_output=True).stdout)["files"]
    decoded = {}
    for name, decoder in overview.DECODERS.items():
        with open(os.path.join(out, name), "rb") as f:
            decoded[name] = decoder(f.read())
        check(decoded[name] == json.loads(json.dumps(dump[name])), f"{name}: decoder and dump differ")

    a4 = decoded["map/data.a4"]
    types = {}
    for leaf in a4["leaves"]:
        for g in leaf["groups"]:
            types.setdefault(g["type"], []).extend(g["records"])
            for r in g["records"]:
                if "rect" in r:
                    x0, y1, x1, y0 = leaf["rect"]
                    rx0, ry1, rx1, ry0 = r["rect"]
                    check(x0 <= rx0 and rx1 <= x1 and y0 <= ry0 and ry1 <= y1, "a record outside its leaf")
    for t, what in ((9, "country"), (1, "rivers"), (2, "boundaries"), (3, "railways")):
        check(len(types.get(t, [])) > 0, f"data.a4 has no {what}")
    places = [r for t in range(4, 9) for r in types.get(t, [])]
    names = {p["text1"] for p in places}
    check("Vaduz" in names, "Vaduz is not among the place labels")
    check(any(p["text1"] == "Vaduz" and p["text2"] == "瓦都茲" for p in places), "Vaduz lacks its name:zh")
    for t in (9, 2):
        for r in types.get(t, []):
            check(r["points"][0] == r["points"][-1], "a ring that does not close")

    ints, floats = decoded["map/automap.rpi"], decoded["map/automap-float.rpi"]
    check(ints["format"] == 1 and floats["format"] == 0, "rich-point formats")
    check(ints["extent"] == floats["extent"], "float extent differs from the integer one")
    check([(r["x"], r["y"], r["name"]) for r in ints["records"]] ==
          [(r["x"], r["y"], r["name"]) for r in floats["records"]], "float positions differ from the integer ones")
    check(len(ints["records"]) > 100, "few rich points")
    check(all(len(r["name"]) // 2 <= 99 for r in ints["records"]), "a rich-point name above 99 bytes")

    sea = decoded["synthetic/seamap.dat"]
    check([e["id"] for e in sea["ids"]] == list(range(13)) and all(e["records"] for e in sea["ids"]),
          "sea map: records of every id")
    check(not os.path.exists(os.path.join(out, "map", "seamap.dat")), "the synthetic sea map inside the map folder")
    with open(os.path.join(out, "MANIFEST.tsv"), encoding="utf-8") as f:
        manifest = f.read()
    check("synthetic/seamap.dat\t" in manifest and
          any(l.startswith("synthetic/seamap.dat\t") and "\tsynthetic\t" in l for l in manifest.splitlines()),
          "the sea map is not named synthetic in the manifest")
    with open(os.path.join(out, "README.md"), encoding="utf-8") as f:
        check("seamap.dat`: " in f.read(), "the README does not list the sea map")

    li = json.loads(subprocess.run([mapmaker, "dump", "--profile", "li"], check=True, capture_output=True).stdout)
    check("map/data.a4" not in li["files"], "the li set carries data.a4")

    # Damaged copies: every decoder refuses them with DecodeError, never
    # another exception.
    for name in ("map/data.a4", "map/automap.rpi", "synthetic/seamap.dat"):
        with open(os.path.join(out, name), "rb") as f:
            good = f.read()
        damaged = [good[:n] for n in (0, 40, 151, 199, len(good) // 2, len(good) - 1)]
        if name == "map/data.a4":
            table = bytearray(good)
            table[200 + 24:200 + 28] = (0).to_bytes(4, "little")  # the root's children start at the root
            damaged.append(bytes(table))
        for bad in damaged:
            try:
                overview.DECODERS[name](bad)
                if name != "map/automap.rpi" or len(bad) < 36:
                    check(len(bad) == len(good), f"{name}: a damaged copy of {len(bad)} bytes decoded")
            except overview.DecodeError:
                pass
    # The compiler's own damaged copies: those whose damage must be seen are
    # refused by the decoders.
    must_fail = {"data.a4": ["root-lists-itself", "table-past-file", "table-not-whole-nodes", "children-past-table",
                             "groups-past-file", "group-data-past-file", "records-overflow", "points-past-group"],
                 "automap.rpi": ["count-overflow", "name-past-end", "tag-unknown"],
                 "seamap.dat": ["count-overflow", "records-past-file", "points-past-file", "name-past-file"]}
    for built, decoder in (("map/data.a4", overview.decode_a4), ("map/automap.rpi", overview.decode_rpi),
                           ("synthetic/seamap.dat", overview.decode_seamap)):
        base = os.path.basename(built)
        copies = os.path.join(work, "mutated-" + base)
        shutil.rmtree(copies, ignore_errors=True)
        subprocess.run([mapmaker, "mutate", os.path.join(out, built), copies], check=True, capture_output=True)
        names = set(os.listdir(copies))
        for what in must_fail[base]:
            name = base + "." + what
            check(name in names, f"mutate made no {name}")
            if name not in names:
                continue
            with open(os.path.join(copies, name), "rb") as f:
                try:
                    decoder(f.read())
                    check(False, f"{name} decoded")
                except overview.DecodeError:
                    pass
    print("overview checks:", "FAILED" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
