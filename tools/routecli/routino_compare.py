#!/usr/bin/env python3
"""Our shortest routes over Liechtenstein beside Routino's.

Usage: routino_compare.py ROUTECLI MAPMAKER EXTRACT.osm.pbf

Compiles the extract with the map-data compiler into a temporary device
root and prepares Routino's database from the same extract (planetsplitter
with its default tagging rules).  Seeded positions inside the country are
routed by routecli with preference 1 (shortest); the routed pairs, from our
start projection to our destination projection, are then routed by
routino-router (--shortest, motor car, one process a route).  Our length is
the way along the path (the lengths between its nodes and marks), Routino's
the sum of its segment distances.

Holds: our length is within 25 % of Routino's for at least 90 % of the
pairs Routino routes, and Routino routes at least three in four.  The
pairs outside are listed with both lengths.  Routino's motor-car profile
never drives on tracks, while the compiler keeps a track that its tags open
to motor vehicles (way 913, motor_vehicle=designated), so a pair ending on
such a track has no route in Routino.  Exit status 77
(skipped) when Routino is not installed.
"""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

TAGGING = '/usr/share/routino/tagging.xml'
# The country's extent in 1e-5 degree (x longitude, y latitude).
WEST, EAST, SOUTH, NORTH = 947500, 962000, 4705500, 4726500


def routino_length(db, a, b):
    """Metres of Routino's shortest route from a to b (map units), or None."""
    out = subprocess.run(
        ['routino-router', '--dir=' + db, '--transport=motorcar', '--shortest', '--quiet', '--output-text-all',
         '--output-stdout', '--lon1=%.5f' % (a[0] / 1e5), '--lat1=%.5f' % (a[1] / 1e5),
         '--lon2=%.5f' % (b[0] / 1e5), '--lat2=%.5f' % (b[1] / 1e5)],
        capture_output=True, text=True)
    if out.returncode != 0:
        return None
    total = 0.0
    rows = 0
    for line in out.stdout.splitlines():
        if line.startswith('#') or not line.strip():
            continue
        cols = line.split('\t')
        total += float(cols[4]) * 1000.0
        rows += 1
    return total if rows else None


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    routecli, mapmaker = sys.argv[1:3]
    pairs = 200
    extract = sys.argv[3]
    if not os.path.exists(extract):
        print('no OSM extract ' + extract)
        return 1
    if not (shutil.which('planetsplitter') and shutil.which('routino-router') and os.path.exists(TAGGING)):
        print('Routino is not installed (Debian package routino): comparison skipped')
        return 77
    with tempfile.TemporaryDirectory(prefix='routino-compare.') as tmp:
        stage = os.path.join(tmp, 'stage')
        subprocess.run([mapmaker, 'build', '--profile', 'li', '--input', extract, stage], check=True,
                       stdout=subprocess.DEVNULL)
        device = os.path.join(tmp, 'device')
        os.makedirs(os.path.join(device, 'SDMMC'))
        shutil.copytree(os.path.join(stage, 'map'), os.path.join(device, 'SDMMC', 'Map'))
        db = os.path.join(tmp, 'routino')
        os.makedirs(db)
        subprocess.run(['planetsplitter', '--dir=' + db, '--tagging=' + TAGGING, extract], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        rnd = random.Random(4040)
        asked = os.path.join(tmp, 'pairs.txt')
        with open(asked, 'w') as f:
            for _ in range(pairs * 3 // 2):
                f.write('%d %d %d %d\n' % (rnd.randint(WEST, EAST), rnd.randint(SOUTH, NORTH),
                                           rnd.randint(WEST, EAST), rnd.randint(SOUTH, NORTH)))
        out = subprocess.run([routecli, '--device-root', device, '--pref', '1', '--json', '--points', '--pairs',
                              asked], capture_output=True, text=True)
        routes = [json.loads(line) for line in out.stdout.splitlines() if line.startswith('{')]
        routes = [r for r in routes if r['ok'] and len(r['points']) >= 2][:pairs]
        if len(routes) < pairs:
            print('only %d of the pairs were routed by routecli' % len(routes))
            return 1

        within = 0
        compared = 0
        outliers = []
        for i, r in enumerate(routes):
            pts = r['points']
            ours = sum(p[4] for p in pts)
            a, b = (pts[0][1], pts[0][2]), (pts[-1][1], pts[-1][2])
            theirs = routino_length(db, a, b)
            if theirs is None:
                outliers.append((i, a, b, ours, None))
                continue
            compared += 1
            if abs(ours - theirs) <= 0.25 * max(theirs, 1.0):
                within += 1
            else:
                outliers.append((i, a, b, ours, theirs))
        print('pairs %d, compared %d, within 25 %%: %d' % (len(routes), compared, within))
        for i, a, b, ours, theirs in outliers:
            print('  pair %3d  %d,%d -> %d,%d  ours %8.0f m  Routino %s' %
                  (i, a[0], a[1], b[0], b[1], ours, 'no route' if theirs is None else '%8.0f m' % theirs))
        return 0 if within * 10 >= compared * 9 and compared * 4 >= len(routes) * 3 else 1


if __name__ == '__main__':
    sys.exit(main())
