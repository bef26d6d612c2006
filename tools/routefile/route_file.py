#!/usr/bin/env python3
"""Reads a route text file as the engine writes it and prints it as JSON.

The file is 8-bit text in code page 936, one item a line, each ended by a
line feed:

    cartype=<int>               vehicle type
    caltype=<int>               route preference
    waypoint_count=<N>          then N lines " x,y"
    pathpointnode_count=<M>     then M lines " x, y" (guidance nodes)
    turn_count=<T>              then 4 x T lines: road name, far, mid and
                                near text of each turn entry (empty line
                                for none; at most 259 bytes a line)

Positions are map units (1e-5 degree).  The reader is strict: a missing
line, a line that does not parse or a count below 0 is an error (exit 1).

Usage: route_file.py FILE        prints {"cartype":…, "caltype":…,
                                 "waypoints":[[x,y],…], "nodes":[[x,y],…],
                                 "turns":[[name, far, mid, near],…]}
"""
import json
import re
import sys

INT = r"\s*([+-]?\d+)\s*"


class RouteFileError(Exception):
    pass


def read_route(data):
    if not data.endswith(b"\n"):
        raise RouteFileError("the last line has no line feed")
    lines = data[:-1].split(b"\n")
    pos = 0

    def line():
        nonlocal pos
        if pos >= len(lines):
            raise RouteFileError("the file ends early")
        pos += 1
        return lines[pos - 1]

    def key(name):
        text = line().decode("ascii", "replace")
        m = re.fullmatch(r"\s*" + name + r"\s*=" + INT, text)
        if not m:
            raise RouteFileError("expected %s=, got %r" % (name, text))
        return int(m.group(1))

    def count(name):
        n = key(name)
        if n < 0:
            raise RouteFileError("%s is negative" % name)
        return n

    def point():
        text = line().decode("ascii", "replace")
        m = re.fullmatch(INT + "," + INT, text)
        if not m:
            raise RouteFileError("expected a position, got %r" % text)
        return [int(m.group(1)), int(m.group(2))]

    route = {"cartype": key("cartype"), "caltype": key("caltype")}
    route["waypoints"] = [point() for _ in range(count("waypoint_count"))]
    route["nodes"] = [point() for _ in range(count("pathpointnode_count"))]
    turns = count("turn_count")
    route["turns"] = [[line().decode("cp936") for _ in range(4)] for _ in range(turns)]
    if pos != len(lines):
        raise RouteFileError("%d lines after the last turn entry" % (len(lines) - pos))
    return route


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    try:
        route = read_route(data)
    except (RouteFileError, UnicodeDecodeError) as e:
        sys.stderr.write("%s: %s\n" % (argv[1], e))
        return 1
    json.dump(route, sys.stdout, ensure_ascii=False)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
