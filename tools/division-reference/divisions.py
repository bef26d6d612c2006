#!/usr/bin/python3
"""The division-code arithmetic of the search engine written out step by
step, over a table of real six-digit administrative division codes
(provinces, cities, districts and counties, the four municipalities with
their former county codes, province-administered county-level cities, and
the special regions).

Usage: /usr/bin/python3 tools/division-reference/divisions.py

Prints, one per line:
  city CODE CITYID             the city id of every code
  in CODE AREA 0|1             whether CODE lies in AREA, for every pair of
                               codes and for the two "no range" areas 0
                               and 9999
The search tests (engine/search/tests/AdminDivision_test.cpp) compare every
line with the engine.
"""

CODES = [
    # Beijing, Tianjin, Shanghai, Chongqing (one city each; old county codes
    # of the second city level included)
    110000, 110100, 110101, 110102, 110105, 110106, 110108, 110112, 110228, 110229,
    120000, 120100, 120101, 120116, 120221, 120225,
    310000, 310100, 310101, 310104, 310115, 310230,
    500000, 500100, 500101, 500103, 500112, 500200, 500229, 500230,
    # Hebei, Jiangsu, Zhejiang
    130000, 130100, 130102, 130104,
    320000, 320100, 320102, 320104, 320106, 320115, 320200, 320205, 320211, 320500, 320505,
    330000, 330100, 330102, 330106,
    # Hubei (a county-level city under the province)
    420000, 420100, 420102, 429004,
    # Guangdong, Guangxi, Hainan
    440000, 440100, 440103, 440104, 440106, 440200, 440203, 440300, 440303, 440305,
    450000, 450100, 450103,
    460000, 460100, 460105, 469001,
    # Sichuan, Tibet, Xinjiang
    510000, 510100, 510104, 510107,
    540000, 540100, 540102,
    650000, 650100, 650102, 659001,
    # Taiwan, Hong Kong, Macao
    710000, 810000, 820000,
]

MUNICIPALITIES = (11, 12, 31, 50)


def city_id(code):
    c = code // 100
    p = c // 100
    return p * 100 if p in MUNICIPALITIES else c


def in_area_range(code, area):
    if area < 10000:
        return True
    if code // 10000 != area // 10000:
        return False
    if area % 10000 == 0:
        return True
    if code // 100 != area // 100:
        return False
    if area % 100 == 0:
        return True
    return code == area


def main():
    out = []
    for code in CODES:
        out.append("city %d %d" % (code, city_id(code)))
    for code in CODES:
        for area in CODES + [0, 9999]:
            out.append("in %d %d %d" % (code, area, 1 if in_area_range(code, area) else 0))
    print("\n".join(out))


if __name__ == "__main__":
    main()
