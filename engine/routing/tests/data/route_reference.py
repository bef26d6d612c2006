#!/usr/bin/env python3
"""Reference route costs over a compiled road network: networkx Dijkstra on
the road-and-direction graph of `mapmaker dump --graph`, weighted with the
cost functions of roadcost_reference.py (no avoid switches, vehicle type 0;
traffic lights from the dump's node marks).

argv[1]: the graph dump (JSON: roads, connections, borders, marks).
stdin: JSON list of queries {pref, from: [road id, toend], to: [road id,
toend], path: [[road id, exit], ...]} (path: the engine's road list in travel
order, exit 1 = left at the start node; may be empty), and optionally
moving: 1 or 2, a route for a vehicle on the start's road driving along its
point order (1) or against it (2): the start's seed back against that
direction costs P more, turning back at a node where the road goes on
(more than one road at the node) costs 300 more, and turning back anywhere
costs `surcharge` more (0 unless given).

A route is: the forward seed (the first road from the foot to the node it
leaves by), every move with its entering cost (turns inside a block from the
connection lists, turning back on two-way roads, border crossings onto the
partner road with turn type 0, a two-way loop entered either way), and at the last road the joining cost plus
the backward seed.

Output: one line per query: "<optimum or -1> <cost of the given path or -1>".
"""
import json
import os
import sys

import networkx as nx

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from roadcost_reference import P, fields, step, weight  # noqa: E402

# A U-turn in the middle of a road, for a vehicle on its road.
MID_ROAD_UTURN = 300


def words(r):
    w6 = r['class'] | r['rank'] << 4 | r['p'] << 7 | r['q'] << 10 | r['direction'] << 12
    w8 = r['length'] | r['vehicles'] << 18
    w12 = r['kind'] | r['types'] << 3 | r['bit27'] << 27 | r['bit30'] << 30
    return w6, w8, w12


def main():
    graph = json.load(open(sys.argv[1]))
    queries = json.load(sys.stdin)
    roads = {r['id']: r for r in graph['roads']}
    w = {rid: words(r) for rid, r in roads.items()}
    border = {b['node']: b['partner'] for b in graph['borders']}
    lights = {m['node'] for m in graph.get('marks', []) if m['light']}
    first_road_at = {}
    roads_at = {}
    for r in graph['roads']:
        for n in (r['start'], r['end']):
            first_road_at.setdefault(n, r['id'])  # border nodes carry one road
        for n in {r['start'], r['end']}:
            roads_at[n] = roads_at.get(n, 0) + 1

    moves = {}  # (road, exit) -> [(next key, entry)]
    for c in graph['connections']:
        entry = c['to_exit'] << 4 | c['turn'] << 5 | c['column'] << 8 | c['toll'] << 9 | c['junction'] << 10 | \
            c['extra'] << 14
        moves.setdefault((c['from'], c['exit']), []).append(((c['to'], c['to_exit']), entry))
    # A two-way road whose ends are one node can be entered either way; the
    # compiler lists one of the two.
    for key, lst in moves.items():
        for nk, entry in list(lst):
            t = roads.get(nk[0])
            if t and t['start'] == t['end'] and t['direction'] < 2:
                lst.append(((nk[0], 1 - nk[1]), entry ^ (1 << 4)))
    for rid, r in roads.items():
        for e in (0, 1):
            node = r['start'] if e else r['end']
            if node in border:
                p = border[node]
                pr = roads.get(p)
                if pr is None:
                    continue
                s_b, e_b = pr['start'] in border, pr['end'] in border
                if s_b and e_b:
                    d = 0 if border[pr['start']] == first_road_at.get(node) else 1
                else:
                    d = 0 if s_b else 1
                # entered at its start: left at its end (exit 0)
                moves.setdefault((rid, e), []).append(((p, d), d << 4))
                continue
            if r['direction'] < 2:
                moves.setdefault((rid, e), []).append(((rid, 1 - e), (1 - e) << 4 | 4 << 5))

    def cost(pref, key, b, entry, join):
        # key: (road, exit bit) of the road left at its exit node
        a = key[0]
        aw, bw = w[a], w[b]
        node = roads[a]['start'] if key[1] else roads[a]['end']
        c = dict(pref=pref, side=1, join=join, entry=entry, light=int(node in lights), hasprev=1,
                 aw6=aw[0], aw8=aw[1], aw12=aw[2], bw6=bw[0], bw8=bw[1], bw12=bw[2],
                 vehicle=0, evite=0, user=0, detour=0, route=0, nx=0, ny=0, tx=0, ty=0, nearest=1 << 30, base=0)
        return step(c)[0]

    base = {}

    def mid_road_uturn(key, entry):
        if (entry >> 5) & 7 != 4:
            return False
        r = roads[key[0]]
        return roads_at.get(r['start'] if key[1] else r['end'], 0) > 1

    def uturn_cost(key, entry, surcharge):
        c = MID_ROAD_UTURN if mid_road_uturn(key, entry) else 0
        return c + (surcharge if (entry >> 5) & 7 == 4 else 0)

    def graph_for(pref, moving, surcharge):
        if (pref, moving, surcharge) not in base:
            g = nx.DiGraph()
            for key, lst in moves.items():
                for nk, entry in lst:
                    if nk[0] in roads:
                        c = cost(pref, key, nk[0], entry, 0)
                        if moving:
                            c += uturn_cost(key, entry, surcharge)
                        g.add_edge(key, nk, weight=c)
            base[(pref, moving, surcharge)] = g
        return base[(pref, moving, surcharge)]

    def seed(r, toend, exit_bit, pref, moving=0):
        length = r['length']
        metres = toend if exit_bit == 0 else abs(length - toend)
        c = metres * 100 // weight(fields(*w[r['id']]), pref)
        if r['direction'] < 2 and moving == (1 if exit_bit else 2):
            c += P
        return c

    def exits(r, side):
        d = r['direction']
        if d < 2:
            return [1, 0]
        if d == 2:
            return [0] if side == 1 else [1]
        return [1] if side == 1 else [0]

    for q in queries:
        pref = q['pref']
        (s_id, s_toend), (d_id, d_toend) = q['from'], q['to']
        S, D = roads[s_id], roads[d_id]
        moving = q.get('moving', 0)
        surcharge = q.get('surcharge', 0)
        g = graph_for(pref, moving, surcharge)
        for e in exits(S, 1):
            g.add_edge('src', (s_id, e), weight=seed(S, s_toend, e, pref, moving))
        dseed = {1 - b: seed(D, d_toend, b, pref) for b in exits(D, 0)}
        preds = {}
        for e_in in dseed:
            for p in list(g.predecessors((d_id, e_in))) if g.has_node((d_id, e_in)) else []:
                if p == 'src':
                    continue
                entry = [en for nk, en in moves.get(p, []) if nk == (d_id, e_in)][0]
                wt = cost(pref, p, d_id, entry, 1) + dseed[e_in]
                if moving:
                    wt += uturn_cost(p, entry, surcharge)
                if p not in preds or preds[p] > wt:
                    preds[p] = wt
        for p, wt in preds.items():
            g.add_edge(p, 'dst', weight=wt)
        try:
            best = nx.dijkstra_path_length(g, 'src', 'dst')
        except (nx.NetworkXNoPath, nx.NodeNotFound):
            best = -1
        path = [tuple(p) for p in q['path']]
        total = -1
        if len(path) >= 2 and path[0][0] == s_id and path[-1][0] == d_id and g.has_edge('src', path[0]):
            total = g['src'][path[0]]['weight']
            for a, b in zip(path, path[1:]):
                m = [en for nk, en in moves.get(a, []) if nk == b]
                if not m:
                    total = -1
                    break
                if b == path[-1]:
                    if b[1] not in dseed:
                        total = -1
                        break
                    total += cost(pref, a, d_id, m[0], 1) + dseed[b[1]]
                else:
                    total += cost(pref, a, b[0], m[0], 0)
                if moving:
                    total += uturn_cost(a, m[0], surcharge)
        g.remove_node('src')
        if g.has_node('dst'):
            g.remove_node('dst')
        print(best, total)
        sys.stdout.flush()


if __name__ == '__main__':
    main()
