#!/usr/bin/env python3
"""Reference route costs over a flat road network (every road on one
level, nothing given up), with networkx Dijkstra on the road-and-direction
graph and the cost functions of roadcost_reference.py.

Input (JSON on stdin): "roads" [{id, w6, w8, w12, start, end}], "nodes"
[{x, y, light}], "conns" [{road, exit, next, nexit, entry, node}] (the
forward connections: leaving `road` at its start (exit 1) or end (exit 0)
node onto `next`, left at its start (nexit 1) or end), and "queries"
[{pref, evite, from: [road, toend], to: [road, toend], path: [[road, exit], ...]}]
where path is the engine's road list (may be empty).  Bit 4 of evite is
the traffic switch; a query may then list "blocks" [[road, value], ...],
the traffic block values of roads (others 0), which weight every road
entered (seeds and the joining step keep their cost).

A route is: a forward seed (the part of the first road from the foot to
the node it leaves by), every turn with its entering cost, and at the last
road the joining cost plus the backward seed (the part from the node it
enters by to the foot).

Output: one line per query: "<optimum> <cost of the given path or -1>
<walk 0/1> <summary of the given path: length, class 0-1 length, other
length, time value, lights>", and for a query with blocks two more
numbers: the optimum over the routes that enter no blocked road and over
those that enter one (-1 when there is none).  The summary counts every road of the path
whole; the time value is length * 10 // WB[class] per road plus, at the
junction where the road is entered, 5 for a light and T[turn][column].
"""
import json
import sys

import networkx as nx

sys.path.insert(0, __import__('os').path.dirname(__file__))
from roadcost_reference import TURN, WB, fields, step, weight  # noqa: E402


def main():
    data = json.load(sys.stdin)
    roads = {r['id']: r for r in data['roads']}
    nodes = data['nodes']
    out_conns = {}
    for c in data['conns']:
        out_conns.setdefault((c['road'], c['exit']), []).append(c)

    def step_cost(pref, evite, a, b, entry, node, join, blocks=None):
        n = nodes[node]
        c = dict(pref=pref, side=1, join=join, entry=entry, light=n['light'], hasprev=1,
                 aw6=a['w6'], aw8=a['w8'], aw12=a['w12'], bw6=b['w6'], bw8=b['w8'], bw12=b['w12'],
                 vehicle=0, evite=evite & 15, user=0, detour=0, route=0,
                 nx=n['x'], ny=n['y'], tx=n['x'], ty=n['y'], nearest=1 << 30, base=0,
                 traffic=(evite >> 4) & 1, block=(blocks or {}).get(b['id'], 0))
        return step(c)[0]

    def exit_node(r, e):
        return r['start'] if e == 1 else r['end']

    def moves(key):
        """(next key, entry, node) of every forward move from a road and exit."""
        r = roads[key[0]]
        res = [((c['next'], c['nexit']), c['entry'], c['node']) for c in out_conns.get(key, [])]
        if (r['w6'] >> 12) & 3 < 2:
            res.append(((key[0], 1 - key[1]), (1 - key[1]) << 4 | 4 << 5, exit_node(r, key[1])))
        return res

    def seed_metres(r, toend, e):
        length = r['w8'] & 0x3FFFF
        return toend if e == 0 else abs(length - toend)

    def exits(r, side):
        d = (r['w6'] >> 12) & 3
        if d < 2:
            return [1, 0]
        if d == 2:
            return [0] if side == 1 else [1]
        return [1] if side == 1 else [0]

    cache = {}

    def edges(pref, evite, blocks):
        # Every move with its entering cost and, for a move onto the last
        # road, its joining cost.  Blocks change only the moves onto their
        # roads.
        if (pref, evite) not in cache:
            lst = []
            for rid in roads:
                for e in (0, 1):
                    for nk, entry, node in moves((rid, e)):
                        enter = step_cost(pref, evite, roads[rid], roads[nk[0]], entry, node, 0)
                        join = step_cost(pref, evite, roads[rid], roads[nk[0]], entry, node, 1)
                        lst.append(((rid, e), nk, entry, enter, join, node))
            cache[(pref, evite)] = lst
        return [(key, nk, entry,
                 step_cost(pref, evite, roads[key[0]], roads[nk[0]], entry, node, 0, blocks)
                 if nk[0] in blocks else enter, join)
                for key, nk, entry, enter, join, node in cache[(pref, evite)]]

    def shortest(g, a, b):
        try:
            return nx.dijkstra_path_length(g, a, b)
        except (nx.NetworkXNoPath, nx.NodeNotFound):
            return -1

    for q in data['queries']:
        pref, evite = q['pref'], q['evite']
        blocks = {r: v for r, v in q.get('blocks', [])}
        s_road, s_toend = q['from']
        d_road, d_toend = q['to']
        S, D = roads[s_road], roads[d_road]
        # Two layers: f = 1 once a blocked road has been entered.
        g = nx.DiGraph()
        f0 = 1 if s_road in blocks else 0
        for e in exits(S, 1):
            g.add_edge('src', ((s_road, e), f0), weight=seed_metres(S, s_toend, e) * 100 // weight(fields(S['w6'], S['w8'], S['w12']), pref))
        dseed = {}
        for b in exits(D, 0):
            # backward exit b: the vehicle enters D at its start (1) or end (0)
            dseed[1 - b] = seed_metres(D, d_toend, b) * 100 // weight(fields(D['w6'], D['w8'], D['w12']), pref)
        for key, nk, entry, enter, join in edges(pref, evite, blocks):
            if key[0] == d_road or nk[0] == s_road:
                continue
            for f in (0, 1):
                nf = 1 if f or nk[0] in blocks else 0
                if nk[0] == d_road:
                    if nk[1] not in dseed or (evite & 4 and (entry >> 5) & 7 == 4):
                        continue
                    w = join + dseed[nk[1]]
                    dst = ('dst', nf)
                    if not g.has_edge((key, f), dst) or g[(key, f)][dst]['weight'] > w:
                        g.add_edge((key, f), dst, weight=w)
                    continue
                g.add_edge((key, f), (nk, nf), weight=enter)
        g.add_edge(('dst', 0), 'dst', weight=0)
        g.add_edge(('dst', 1), 'dst', weight=0)
        best = shortest(g, 'src', 'dst')
        # The engine's path in the same terms.
        path = [tuple(p) for p in q['path']]
        cost, walk = -1, 1
        if len(path) >= 2 and path[0][0] == s_road and path[-1][0] == d_road:
            first = (path[0], f0)
            cost = g['src'][first]['weight'] if g.has_edge('src', first) else None
            for a, b in zip(path, path[1:]):
                m = [(entry, node) for nk, entry, node in moves(a) if nk == b]
                if not m or cost is None:
                    walk = 0
                    break
                entry, node = m[0]
                if b == path[-1]:
                    if b[1] not in dseed:
                        walk = 0
                        break
                    cost += step_cost(pref, evite, roads[a[0]], D, entry, node, 1, blocks) + dseed[b[1]]
                else:
                    cost += step_cost(pref, evite, roads[a[0]], roads[b[0]], entry, node, 0, blocks)
            if not walk:
                cost = -1
        else:
            walk = 0
        summary = [0, 0, 0, 0, 0]
        for i, (rid, _) in enumerate(path):
            r = roads[rid]
            length, cls = r['w8'] & 0x3FFFF, r['w6'] & 15
            summary[0] += length
            summary[1 if cls < 2 else 2] += length
            summary[3] += length * 10 // WB[cls]
            if i > 0:
                m = [(entry, node) for nk, entry, node in moves(path[i - 1]) if nk == path[i]]
                if m:
                    entry, node = m[0]
                    light = nodes[node]['light']
                    summary[3] += 5 * light + TURN[min((entry >> 5) & 7, 4)][(entry >> 8) & 1]
                    summary[4] += light
        extra = ''
        if blocks:
            extra = ' %d %d' % (shortest(g, 'src', ('dst', 0)), shortest(g, 'src', ('dst', 1)))
        print(best, cost, walk, ' '.join(map(str, summary)) + extra)


if __name__ == '__main__':
    main()
