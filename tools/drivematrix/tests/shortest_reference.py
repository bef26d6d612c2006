#!/usr/bin/python3
"""Shortest drives over a compiled road network, for the drive matrix's
check of its own: the national data.a12 decoded by the map compiler's
independent decoder (tools/mapmaker/verify/a12.py), the ways each road may
be driven as the nodes of a networkx graph, joined where the file's
connections let one road follow another (and across sheet edges by the
border pairs), each weighted with the stored length of the road entered.

    shortest_reference.py DATA_A12 < queries > metres

A query line: "start_road backward start_fraction dest_road fraction" (road
ids, backward 1 for a road driven from its end node to its start node, the
fractions of the roads from the node each is entered at, and from the
destination road's start node); the answer: the metres from that place of
the start road driven on, then the roads on, to that point of the
destination road (reached either way it may be driven), or -1.

A connection's next-road exit bit says where the next road is left: set,
it is driven from its end node to its start node.
"""
import os
import sys

import networkx as nx

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "mapmaker", "verify"))
import a12  # noqa: E402


def build(data):
    blocks = a12.national(data)
    g = a12.graph_json(blocks)
    roads = {r["id"]: r for r in g["roads"]}
    graph = nx.DiGraph()

    def drivable(road, backward):
        d = roads[road]["direction"]
        return d != 2 if backward else d != 3

    for c in g["connections"]:
        state = (c["from"], c["exit"])
        nxt = (c["to"], c["to_exit"])
        if drivable(*state) and drivable(*nxt):
            graph.add_edge(state, nxt, weight=roads[c["to"]]["length"])
    # Sheet edges: from every way that ends at a border node to every way
    # that starts at the node at the same place on the partner's side.
    ending, starting = {}, {}
    for r in roads.values():
        for backward, entry, exit_node in ((0, r["start"], r["end"]), (1, r["end"], r["start"])):
            if drivable(r["id"], backward):
                starting.setdefault(entry, []).append((r["id"], backward))
                ending.setdefault(exit_node, []).append((r["id"], backward))
    at = {}
    for b in g["borders"]:
        at.setdefault((b["x"], b["y"]), []).append(b["node"])
    for b in g["borders"]:
        for other in at[(b["x"], b["y"])]:
            if other == b["node"]:
                continue
            for state in ending.get(b["node"], []):
                for nxt in starting.get(other, []):
                    graph.add_edge(state, nxt, weight=roads[nxt[0]]["length"])
    return roads, graph


def main():
    with open(sys.argv[1], "rb") as f:
        roads, graph = build(f.read())
    for line in sys.stdin:
        fields = line.split()
        if len(fields) != 5:
            continue
        start, backward, begin = int(fields[0]), int(fields[1]), float(fields[2])
        dest, fraction = int(fields[3]), float(fields[4])
        source = (start, backward)
        best = -1.0
        along = {0: fraction, 1: 1.0 - fraction}
        if start == dest and along[backward] >= begin:
            best = roads[start]["length"] * (along[backward] - begin)
        if source in graph:
            dist = nx.single_source_dijkstra_path_length(graph, source, weight="weight")
            first = roads[start]["length"] * (1.0 - begin)
            # Back to the start road's own way behind the start: round a loop.
            if start == dest and along[backward] < begin:
                loops = [dist[u] + w["weight"] for u, _, w in graph.in_edges(source, data=True) if u in dist]
                if loops:
                    metres = first + min(loops) - roads[dest]["length"] * (1.0 - along[backward])
                    if best < 0 or metres < best:
                        best = metres
            for b in (0, 1):
                state = (dest, b)
                if state in dist and state != source:
                    # Entered by the last road's weight: the dest road whole; keep the part.
                    metres = first + dist[state] - roads[dest]["length"] * (1.0 - along[b])
                    if best < 0 or metres < best:
                        best = metres
        print("%.3f" % best)
        sys.stdout.flush()


if __name__ == "__main__":
    main()
