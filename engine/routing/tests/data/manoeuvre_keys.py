#!/usr/bin/env python3
"""Reference classification of manoeuvres into prompt-text keys.

An independent transcription of the key rules, written from their prose
description (groups 1-8, rules B, C, D, J, tables T4, T96, T6, T12), used
by ManoeuvreKeys_test to check the engine's classifier.

Prints one line per case:
    c1 .. c13 p1 .. p5 r1 .. r5 | far mid near | p1' r1' c2' r5'
the codes given, the three keys ("-" when there are none) and the codes
the classification leaves in the records.

The cases cover the code space the rules test (every code over its named
values plus one other value; bits s, e, q and bit 1 of p5): every road
profile crossed with seeded node codes, and every node code combination
crossed with three seeded road profiles that favour the usual codes.

With --keys it prints every key the rules can give, one a line.
"""
import itertools
import random
import sys

C1 = [1, 0]
C2 = [1, 2, 3, 4, 5, 0]
C3 = [11, 12, 0]
C4 = [15, 16, 37, 38, 0]
C5 = [21, 0]
C6 = [23, 24, 0]
C7 = [25, 26, 0]
C8 = [27, 28, 0]
C9 = [29, 0]
C12 = [20, 0]
C13 = [0, 4, 8, 12]          # q = bit 2, e = bit 3
ROAD1 = [6, 7, 8, 33, 34, 0]
ROAD2 = [9, 10, 0]
ROAD3 = [13, 14, 0]
P5 = [0, 2]                  # bit 1: class-1 road
R5 = [0, 1]                  # bit 0: s


def classify(c, p, r):
    """c[1..13], p[1..5], r[1..5] (lists with a dummy at 0), changed in
    place as the rules say; returns (far, mid, near) or None."""
    if c[1] == 1:
        return None
    if p[1] == 34:
        p[1] = 8
    if r[1] == 34:
        r[1] = 8
    if c[2] == 5 and c[3] == 12:
        c[2] = 4
    p1, r1 = p[1], r[1]
    if p[1] == 33 and c[4] != 16:
        p1, r1 = 8, 8
    p2, p3, r2, r3 = p[2], p[3], r[2], r[3]
    s = r[5] & 1
    e = (c[13] >> 3) & 1
    q = (c[13] >> 2) & 1
    main1 = (p[5] >> 1) & 1
    sign = [False]

    def tri(a, v):
        return ("%d-1-%s" % (a, v), "%d-2-%s" % (a, v), "%d-3-%s" % (a, v))

    def fn(a, v):
        return ("%d-1-%s" % (a, v), "%d-1-%s" % (a, v), "%d-3-%s" % (a, v))

    def signed(a, v):
        sign[0] = True
        return tri(a, v)

    def rule_b():
        return tri(2, 1) if s == 0 else fn(1, 4)

    def rule_c():
        return tri(2, 2) if s == 0 else fn(1, 5)

    def rule_d():
        return tri(2, 3) if s == 0 else fn(1, 6)

    def rule_j():
        if c[8] == 27:
            return tri(5, 1) if s == 0 else fn(3, 15)
        if c[8] == 28:
            return tri(5, 2) if s == 0 else fn(3, 16)
        return None

    P = (p1, p2, p3)
    R = (r1, r2, r3)
    plain = (8, 10, 13)

    def decide():
        # group 1
        if c[2] == 1:
            if c[3] == 11 and c[4] in (15, 37, 38) and c[5] == 21 and P == plain and R == plain:
                if e:
                    return signed(1, {15: 1, 37: 2, 38: 3}[c[4]])
                return {15: rule_b, 37: rule_c, 38: rule_d}[c[4]]()
            if c[3] == 12 and c[5] == 21 and p1 in (6, 7, 8) and p2 == 10 and p3 == 13 and R == plain:
                if c[4] == 15:
                    return rule_b()
                if c[4] == 37:
                    return rule_c()
                if c[4] == 38:
                    return rule_d()
                return None
        # group 2
        if c[2] in (2, 3) and c[3] == 11 and P == plain and R == plain:
            table = {15: (1, 3, True), 37: (2, 4, True), 38: (5, 6, True), 16: (7, 8, False)}
            if c[4] not in table or c[8] not in (27, 28):
                return None
            left, right, sg = table[c[4]]
            v = left if c[8] == 27 else right
            return signed(3, v) if sg else tri(3, v)
        # group 3
        if c[2] == 4 and c[3] == 11 and c[5] == 21 and c[6] == 24 and P == plain and R == plain:
            table = {15: (1, 2, True), 37: (3, 4, True), 38: (5, 6, True), 16: (7, 8, False)}
            if c[4] not in table or c[8] not in (27, 28):
                return None
            left, right, sg = table[c[4]]
            v = left if c[8] == 27 else right
            return signed(4, v) if sg else tri(4, v)
        # group 4
        if c[2] in (2, 3, 4) and c[3] == 12 and p1 in (6, 7, 8) and p3 == 13 and R == plain:
            if c[4] == 16 and c[2] in (2, 3):
                return rule_j()
            return side_table(5, {
                (16, 4): ((5, 3), (4, 1, 15), (5, 4), (4, 1, 16)),
                (15, 2): ((5, 5), (3, 1, 9), (5, 6), (3, 1, 11)),
                (15, 4): ((5, 7), (4, 1, 9), (5, 8), (4, 1, 10)),
                (37, 2): ((5, 9), (3, 1, 10), (5, 10), (3, 1, 12)),
                (37, 4): ((5, 11), (4, 1, 11), (5, 12), (4, 1, 12)),
                (38, 2): ((5, 13), (3, 1, 13), (5, 14), (3, 1, 14)),
                (38, 4): ((5, 15), (4, 1, 13), (5, 16), (4, 1, 14)),
            })
        # group 5
        if c[2] == 5:
            if c[3] == 11 and c[6] == 24 and p1 == 8 and p3 == 13 and r1 == 8 and r3 == 13:
                return tri(6, 1)
            if c[3] == 11 and c[6] == 23 and p3 == 13 and r3 == 13:
                return tri(7, 1)
        # group 6
        if c[2] in (2, 3, 4) and c[5] == 21 and p1 in (6, 7, 8) and p3 == 13 and r1 == 7 and r3 == 13:
            if p1 == 6 or (p1 == 8 and main1):
                if c[8] in (27, 28):
                    return tri(8, 20 + 2 * (c[8] - 27) + s)
            elif p1 == 8:
                if c[4] in (15, 16, 37, 38) and c[8] in (27, 28):
                    i = (15, 16, 37, 38).index(c[4])
                    hexd = "0123456789abcdef"
                    return tri(8, hexd[3 + 2 * i + (c[8] - 27)] + hexd[4 * (c[2] - 2) + 2 * s + q])
            if p1 == 6:
                if c[8] == 27:
                    return rule_b()
                if c[8] == 28:
                    return rule_c()
                return None
            return side_table(8, {
                (15, 2): ((8, 1), (3, 1, 9), (8, 2), (3, 1, 11)),
                (15, 4): ((8, 3), (4, 1, 9), (8, 4), (4, 1, 10)),
                (37, 2): ((8, 5), (3, 1, 10), (8, 6), (3, 1, 12)),
                (37, 4): ((8, 7), (4, 1, 11), (8, 8), (4, 1, 12)),
                (38, 2): ((8, 9), (3, 1, 13), (8, 10), (3, 1, 14)),
                (38, 4): ((8, 11), (4, 1, 13), (8, 12), (4, 1, 14)),
                (16, 2): ((8, 13), (3, 1, 15), (8, 14), (3, 1, 16)),
                (16, 4): ((8, 15), (4, 1, 15), (8, 16), (4, 1, 16)),
            })
        # group 7
        if c[2] == 1 and c[5] == 21 and p1 in (6, 7, 8) and c[7] == 26 and p3 == 13 and r1 in (6, 7) and r3 == 13:
            if r1 == 7 and (p1 == 6 or (p1 == 8 and main1)):
                if c[4] in (15, 37, 38):
                    return tri(9, 20 + 2 * (15, 37, 38).index(c[4]) + s)
            elif r1 == 7 and p1 == 8:
                if c[4] in (15, 37, 38):
                    return tri(9, 30 + 4 * (15, 37, 38).index(c[4]) + 2 * s + q)
            named = {15: (1, 2, 7), 37: (3, 4, 8), 38: (5, 6, 9)}
            if c[4] not in named:
                return None
            a, b, d = named[c[4]]
            if c[3] == 11 and r1 == 6:
                return signed(9, a)
            return tri(9, b if s == 0 else d)
        # group 8
        if c[2] in (2, 3) and c[3] == 11 and c[4] == 16 and c[5] == 21 and p1 == 6 and p3 == 13 and r1 == 6 \
                and r3 == 13:
            if c[8] == 27:
                return fn(3, 15) if s == 1 else tri(3, 7)
            if c[8] == 28:
                return fn(3, 16) if s == 1 else tri(3, 8)
            return None
        if c[2] == 1 and c[3] == 11 and c[4] in (15, 37, 38) and p1 == 6 and p3 == 13 and c[12] == 20 \
                and r1 == 6 and r3 == 13:
            k = {15: 0, 37: 1, 38: 2}[c[4]]
            return fn(1, 4 + k) if s == 1 else tri(11, 1 + k)
        if c[2] in (2, 3) and c[3] == 12 and c[5] == 21 and p1 == 6 and p3 == 13 and r1 == 6 and r3 == 13:
            return rule_j()
        if c[7] == 25 and p2 == 9 and p3 == 13 and r2 == 9 and r3 == 13:
            return tri(15, 1)
        if p2 == 9 and p3 == 13 and r2 == 10 and r3 == 13:
            return tri(16, 1)
        if c[7] == 25 and p2 == 10 and p3 in (13, 14) and r2 == 9 and r3 == 13:
            return tri(17, 1)
        if c[9] == 29 and p2 == 10 and p3 in (13, 14) and r2 == 10 and r3 == 13:
            return tri(18, 1)
        for fam, into in ((19, p1 in (6, 7, 8) and r1 == 33), (20, p1 == 33 and r1 in (6, 7, 8))):
            if into and p3 == 13 and r3 == 13:
                if c[2] == 1:
                    return tri(fam, 5)
                if c[2] in (2, 3) and c[8] in (27, 28):
                    return tri(fam, 1 if c[8] == 27 else 2)
                if c[2] == 4 and c[8] in (27, 28):
                    return tri(fam, 3 if c[8] == 27 else 4)
                return None
        if c[2] == 5 and c[3] == 12 and c[6] == 23 and p3 == 13 and r3 == 13:
            return tri(7, 1)
        if c[7] == 25:
            return tri(24, 1 if c[8] == 27 else 2)
        return None

    def side_table(fam, rows):
        row = rows.get((c[4], 4 if c[2] == 4 else 2))
        if row is None or c[8] not in (27, 28):
            return None
        plain0, signed0, plain1, signed1 = row
        pick = (plain0, signed0) if c[8] == 27 else (plain1, signed1)
        if s == 0:
            return tri(fam, pick[0][1])
        a, _, v = pick[1]
        return fn(a, v)

    keys = decide()
    if keys is None or not all(keys):
        return None
    if sign[0]:
        r[5] &= ~1
    return keys


def emit(out, node, road):
    c = [0] + list(node)
    p = [0] + list(road[:5])
    r = [0] + list(road[5:])
    given = list(node) + list(road)
    keys = classify(c, p, r)
    out.append(" ".join(map(str, given)) + " | " + (" ".join(keys) if keys else "- - -")
               + " | %d %d %d %d" % (p[1], r[1], c[2], r[5]))


def node_codes(c1, c2, c3, c4, c5, c6, c7, c8, c9, c12, c13):
    return (c1, c2, c3, c4, c5, c6, c7, c8, c9, 31, 18, c12, c13)


def likely_road(rng):
    """A road profile drawn so that the plain, main and linked roads the
    rules name come up often: each code takes its usual value half the
    time, otherwise any value of its list."""
    def pick(values, usual):
        return usual if rng.random() < 0.5 else rng.choice(values)
    return (pick(ROAD1, 8), pick(ROAD2, 10), pick(ROAD3, 13), 0, rng.choice(P5),
            pick(ROAD1, rng.choice((6, 7, 8))), pick(ROAD2, 10), pick(ROAD3, 13), 0, rng.choice(R5))


def all_keys():
    """Every key some rule can give, read off the rules one by one."""
    keys = set()

    def tri(a, v):
        keys.update("%d-%d-%s" % (a, n, v) for n in (1, 2, 3))

    def fn(a, v):
        keys.update(("%d-1-%s" % (a, v), "%d-3-%s" % (a, v)))

    for v in (1, 2, 3):
        tri(1, v)          # group 1, e set
        tri(2, v)          # rules B, C, D
        tri(11, v)         # group 8.2
    for v in (4, 5, 6):
        fn(1, v)           # rules B, C, D, group 8.2
    for v in range(1, 9):
        tri(3, v)          # group 2, group 8.1
        tri(4, v)          # group 3
    for v in range(9, 17):
        fn(3, v)           # groups 4, 6, rule J, group 8.1
        fn(4, v)           # groups 4, 6
    for v in range(1, 17):
        tri(5, v)          # rule J, group 4
        tri(8, v)          # group 6 without a table match
    tri(6, 1)
    tri(7, 1)
    for v in range(20, 24):
        tri(8, v)          # T4
    hexd = "0123456789abcdef"
    for first in range(3, 11):
        for second in range(12):
            tri(8, hexd[first] + hexd[second])   # T96
    for v in list(range(1, 10)) + list(range(20, 26)) + list(range(30, 42)):
        tri(9, v)          # group 7, T6, T12
    for fam in (15, 16, 17, 18):
        tri(fam, 1)
    for v in range(1, 6):
        tri(19, v)
        tri(20, v)
    tri(24, 1)
    tri(24, 2)
    return sorted(keys)


def main():
    if sys.argv[1:] == ["--keys"]:
        sys.stdout.write("\n".join(all_keys()) + "\n")
        return
    rng = random.Random(14108)
    node_space = list(itertools.product(C1, C2, C3, C4, C5, C6, C7, C8, C9, C12, C13))
    road_space = [(p1, p2, p3, 0, p5, r1, r2, r3, 0, r5)
                  for p1, p2, p3, p5, r1, r2, r3, r5
                  in itertools.product(ROAD1, ROAD2, ROAD3, P5, ROAD1, ROAD2, ROAD3, R5)]
    out = []
    for road in road_space:
        for _ in range(16):
            emit(out, node_codes(*rng.choice(node_space)), road)
    for node in node_space:
        for _ in range(3):
            emit(out, node_codes(*node), likely_road(rng))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
