#!/usr/bin/env python3
"""Writes the test order ./test seeds a fresh tree with (scripts/ctest-costs.txt)
from one whole run's log: ctest-costs.py build-test/Testing/Temporary/LastTest.log

Each test's cost is its time in that run alone.  The tree's own CTestCostData.txt
averages every run the tree has seen (on other machines and older code), so a
test that grew stays low in it and starts last."""
import re
import sys


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    name, times = None, {}
    with open(sys.argv[1], encoding="utf-8", errors="replace") as log:
        for line in log:
            m = re.match(r'^\d+/\d+ Test: (.*)$', line.rstrip("\n"))
            if m:
                name = m.group(1)
                continue
            m = re.match(r'^Test time =\s*([0-9.]+) sec', line)
            if m and name is not None:
                times[name] = float(m.group(1))
                name = None
    if not times:
        sys.exit("no test times in " + sys.argv[1])
    for test, seconds in sorted(times.items(), key=lambda t: -t[1]):
        print(f"{test} 1 {seconds:g}")
    print("---")


if __name__ == "__main__":
    main()
