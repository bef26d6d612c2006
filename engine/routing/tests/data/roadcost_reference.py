#!/usr/bin/env python3
"""Independent reference of the route search's road cost model.

Prints two tables on stdout, one case a line, every input in its raw
record form so that the reader rebuilds the case without knowing how it
was chosen:

  W w6 w8 w12 traffic block  weight0..3  cost0..3      (one road, 4 preferences)
  S pref side join entry light hasprev aw6 aw8 aw12 bw6 bw8 bw12 vehicle
    evitemask user detour route nx ny tx ty nearest base  result nearest'

Record words follow the road network file: W6 class 0-3, rank 4-6,
grade P 7-9, grade Q 10-11, direction 12-13; W8 length 0-17, vehicle
mask 18-25 (bit 7 of the mask is vehicle type 0); W12 kind 0-1, road type
bit n at 3+n, bit 27 paved, bit 30.  Node flag bit 1: traffic light.
"""
import itertools
import random
import struct
import sys

P = 6000000
MAX = (1 << 28) - 1
WS = [170, 168, 165, 164, 163, 163, 162, 161, 161, 160, 159, 159]
WB = [250, 208, 90, 90, 90, 90, 90, 83, 28, 28, 28, 14]
WF = [56, 42, 83, 83, 83, 83, 83, 83, 56, 28, 28, 14]
TURN = [[0, 0], [150, 0], [200, 50], [250, 200], [300, 300]]


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def fields(w6, w8, w12):
    return dict(cls=w6 & 15, rank=(w6 >> 4) & 7, gp=(w6 >> 7) & 7, gq=(w6 >> 10) & 3,
                dir=(w6 >> 12) & 3, length=w8 & 0x3FFFF, vmask=(w8 >> 18) & 0xFF,
                kind=w12 & 3, w12=w12)


def tbit(r, n):
    return (r['w12'] >> (3 + n)) & 1


_bonus = {}


def bonus(oneway, b2, rank, gq, gp):
    key = (oneway, b2, rank, gq, gp)
    if key in _bonus:
        return _bonus[key]
    h = f32(0.05) if oneway else f32(0.0)

    def add(v):
        nonlocal h
        h = f32(h + v)
    if b2:
        add(0.05)
    if rank in (1, 2, 3, 4):
        add({1: 0.3, 2: 0.2, 3: 0.15, 4: 0.1}[rank])
    if oneway:
        if gq:
            add({3: 0.3, 2: 0.2, 1: 0.1}[gq])
    elif gq:
        add({3: 0.25, 2: 0.15, 1: 0.05}[gq])
    if gp <= 3:
        add(0.3)
    elif gp == 4:
        add(0.2)
    elif gp == 5:
        add(0.05)
    _bonus[key] = h
    return h


def weight(r, p):
    c = r['cls']
    if p == 1:
        return WS[c]
    if tbit(r, 11) or tbit(r, 5) or tbit(r, 3):
        w = {0: 222, 1: 222, 2: 216, 3: 210, 4: 173}.get(r['gp'], 111)
        w += 14 if r['gq'] == 3 else 3 if r['gq'] == 2 else 0
        w += 6 if r['rank'] == 1 else 3 if r['rank'] == 2 else 0
        return w
    if c in (0, 1):
        if c == 0:
            w = {0: 292, 1: 292, 2: 250, 3: 228}.get(r['gp'], 206)
        else:
            w = 244 if r['gp'] <= 2 else 216 if r['gp'] == 3 else 194
        w += 14 if r['gq'] == 3 else 3 if r['gq'] == 2 else 0
        w += 3 if r['rank'] == 1 else 1 if r['rank'] == 2 else 0
        return w
    h = bonus(r['dir'] in (2, 3), tbit(r, 2), r['rank'], r['gq'], r['gp'])
    w = WB[c] + int(f32(WF[c] * h))
    if not (r['w12'] >> 30) & 1:
        w += 14
    return w


def road_cost(r, p, traffic, block):
    w = weight(r, p)
    if p == 2 and r['cls'] < 2:
        w = (w * 5 // 4) & 0xFFFF
    elif p == 3 and r['cls'] == 0:
        w = w // 4
    cost = max(1, r['length'] * 100 // w)
    if traffic:
        v = min(max(block, 0), 2)
        cost *= [1, 2, 3][v] if p == 1 else [1, 3, 5][v]
    return cost


def step(c):
    """Entering (join 0) or joining (join 1) cost of one step."""
    p, side, join, e = c['pref'], c['side'], c['join'], c['entry']
    a = fields(c['aw6'], c['aw8'], c['aw12'])
    b = fields(c['bw6'], c['bw8'], c['bw12'])
    h = 0
    class10 = False
    if c['hasprev']:
        if p == 1:
            h = 5 * (e >> 14)
        else:
            t = min((e >> 5) & 7, 4)  # types 5-7 never occur; costed as turning back
            h = TURN[t][(e >> 8) & 1]
            if t == 4 and not tbit(b, 2):
                h += 200 if join else 300
            if c['light']:
                h += 40
            h += 10 * (e >> 14)
        x, y = (a, b) if side == 1 else (b, a)
        if p == 1:
            if x['cls'] > 1 and y['cls'] == 1:
                h += 5
            if not tbit(x, 10) and tbit(y, 10):
                h += 5
        else:
            if x['kind'] != 1 and y['kind'] == 1 and y['cls'] == 0:
                h += 600
            if x['cls'] > 1 and y['cls'] == 1:
                h += 150
            if x['cls'] != 0 and y['cls'] == 0:
                h += 600
            if x['cls'] < 2 and y['cls'] < 2 and not tbit(x, 3) and tbit(y, 3):
                h += 100
            if not tbit(x, 10) and tbit(y, 10):
                h += 50
        if x['cls'] < 8 and y['cls'] > 7:
            h += 6000
        if p != 1 and x['cls'] != 10 and y['cls'] == 10:
            h += 6000
            class10 = True
    ev = c['evite']
    # Optional: the traffic switch and the entered road's block value.
    g = 1 if join else road_cost(b, p, c.get('traffic', 0), c.get('block', 0))
    if c['detour'] or c['route']:
        g *= 64
    if ev & 1 and (e >> 9) & 1:
        g += P
    if ev & 2 and class10:
        g += P
    if ev & 8 and not (b['w12'] >> 27) & 1:
        g += P
    v = c['vehicle']
    if not (0 <= v <= 7) or not (b['vmask'] >> (7 - v)) & 1:
        g += P
    if c['user']:
        g += P
    d = max(abs(c['nx'] - c['tx']), abs(c['ny'] - c['ty']))
    nearest = c['nearest']
    if d < nearest:
        nearest = d
    elif d - nearest > 400000:
        g += P
    return min(c['base'] + h + g, MAX), nearest


def road_table(out):
    lengths = [0, 1, 2, 99, 100, 159, 1000, 12345, 262143]
    n = 0
    for cls, rank, gp, gq, d, tb, b30 in itertools.product(range(12), range(6), range(8), range(4), range(4),
                                                             range(16), range(2)):
        w6 = cls | rank << 4 | gp << 7 | gq << 10 | d << 12
        w12 = ((tb & 1) << 5 | (tb >> 1 & 1) << 6 | (tb >> 2 & 1) << 8 | (tb >> 3 & 1) << 14) | b30 << 30
        length = lengths[n % len(lengths)]
        w8 = length | (0xFF << 18)
        traffic = 1 if n % 3 == 0 else 0
        block = n % 5 - 1
        r = fields(w6, w8, w12)
        ws = [weight(r, p) for p in range(4)]
        cs = [road_cost(r, p, traffic, block) for p in range(4)]
        out.write('W %d %d %d %d %d %s %s\n' % (w6, w8, w12, traffic, block, ' '.join(map(str, ws)),
                                                ' '.join(map(str, cs))))
        n += 1


def emit(out, c):
    result, nearest = step(c)
    keys = ['pref', 'side', 'join', 'entry', 'light', 'hasprev', 'aw6', 'aw8', 'aw12', 'bw6', 'bw8', 'bw12',
            'vehicle', 'evite', 'user', 'detour', 'route', 'nx', 'ny', 'tx', 'ty', 'nearest', 'base']
    out.write('S %s %d %d\n' % (' '.join(str(c[k]) for k in keys), result, nearest))


def base_case():
    return dict(pref=0, side=1, join=0, entry=0, light=0, hasprev=1,
                aw6=5 | 2 << 4 | 3 << 7, aw8=500 | 0xFF << 18, aw12=1 << 27 | 1 << 30,
                bw6=5 | 2 << 4 | 3 << 7, bw8=700 | 0xFF << 18, bw12=1 << 27 | 1 << 30,
                vehicle=0, evite=0, user=0, detour=0, route=0,
                nx=1000, ny=1000, tx=5000, ty=2000, nearest=10000, base=1000)


def step_table(out):
    # Turns: type, column, light, extra units, U-turn onto a road with or
    # without type bit 2, both sides, entering and joining.
    for p, t, col, light, extra, b2, side, join in itertools.product(range(4), range(5), range(2), range(2),
                                                                     range(4), range(2), range(2), range(2)):
        c = base_case()
        c.update(pref=p, entry=t << 5 | col << 8 | extra << 14, light=light, side=side, join=join)
        c['bw12'] |= b2 << 5
        emit(out, c)
    # Class and kind changes, type bits 3 and 10 on either road.
    classes = [0, 1, 2, 7, 8, 10, 11]
    for p, ca, cb, ka, kb, bits, side in itertools.product(range(4), classes, classes, [0, 1], [0, 1], range(16),
                                                           range(2)):
        c = base_case()
        c.update(pref=p, side=side)
        c['aw6'] = (c['aw6'] & ~15) | ca
        c['bw6'] = (c['bw6'] & ~15) | cb
        c['aw12'] |= ka | (bits & 1) << 6 | (bits >> 1 & 1) << 13
        c['bw12'] |= kb | (bits >> 2 & 1) << 6 | (bits >> 3 & 1) << 13
        emit(out, c)
    # Road part: avoid switches, toll entry bit, paved bit, vehicle, lists.
    for p, evite, bit9, paved, cb, vehicle, vmask, lists, join in itertools.product(
            range(4), [0, 1, 2, 8, 11], range(2), range(2), [2, 10], [0, 3, 7, 8], [0xFF, 0x00, 0x80, 0x01],
            range(8), range(2)):
        c = base_case()
        c.update(pref=p, evite=evite, entry=bit9 << 9 | 1 << 5, vehicle=vehicle, join=join,
                 user=lists & 1, detour=lists >> 1 & 1, route=lists >> 2 & 1)
        c['bw12'] = (c['bw12'] & ~(1 << 27)) | paved << 27
        c['bw6'] = (c['bw6'] & ~15) | cb
        c['bw8'] = (c['bw8'] & 0x3FFFF) | vmask << 18
        emit(out, c)
    # Seeds (no previous road), lengths, going away and saturation.
    rnd = random.Random(40)
    bases = [0, 1, 123456, MAX - 7 * P, MAX - P, MAX - 1000, MAX - 1, MAX]
    for i in range(4000):
        c = base_case()
        c.update(pref=rnd.randrange(4), side=rnd.randrange(2), join=rnd.randrange(2), hasprev=rnd.randrange(2),
                 entry=rnd.randrange(1 << 16), light=rnd.randrange(2), evite=rnd.randrange(16),
                 vehicle=rnd.randrange(8), user=rnd.randrange(2), detour=rnd.randrange(2),
                 route=rnd.randrange(2), base=rnd.choice(bases))
        c['bw6'] = rnd.randrange(12) | rnd.randrange(6) << 4 | rnd.randrange(8) << 7 | rnd.randrange(4) << 10 | \
            rnd.randrange(4) << 12
        c['bw8'] = rnd.choice([0, 1, 262143, rnd.randrange(262144)]) | rnd.randrange(256) << 18
        c['bw12'] = rnd.randrange(1 << 31) & ~(1 << 20) & ~(7 << 2)
        c['aw6'] = rnd.randrange(12) | rnd.randrange(4) << 12
        c['aw12'] = rnd.randrange(1 << 31) & ~(7 << 2)
        near = rnd.choice([0, 5000, 400000, 1000000])
        d = near + rnd.choice([-1, 0, 1, 399999, 400000, 400001, 400002]) if near else rnd.randrange(900000)
        d = max(d, 0)
        c.update(nearest=near, tx=100000, ty=200000)
        if rnd.randrange(2):
            c.update(nx=100000 + rnd.choice([d, -d]), ny=200000 + rnd.randrange(d + 1))
        else:
            c.update(ny=200000 + rnd.choice([d, -d]), nx=100000 + rnd.randrange(d + 1))
        emit(out, c)


def main():
    out = sys.stdout
    road_table(out)
    step_table(out)


if __name__ == '__main__':
    main()
