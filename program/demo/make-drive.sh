#!/usr/bin/env bash
# Writes the demo device's receiver log: a drive through Vaduz along the
# Landstrasse (the way chain taken from the OSM extract), driven at about
# 12 m/s by tools/drivesim's walk mode, one fix a second with seeded noise.
#   program/demo/vaduz-drive.points   the via points (latitude longitude)
#   program/demo/vaduz-drive.nmea     the receiver's log (RMC, GGA, GSA, GSV)
#   program/demo/vaduz-drive.truth    the true position of every second
# The committed files are what scripts/device-tree.sh copies; rerun this
# only to change the drive (it needs the extract and ogr2ogr).
# Usage: program/demo/make-drive.sh [--extract PBF]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
out=$here/program/demo
extract=${2:-}
if [ "${1:-}" != --extract ]; then
  extract=$here/data/osm/liechtenstein-2013-08-03.osm.pbf
fi
[ -f "$extract" ] || { echo "make-drive: no OSM extract (--extract PBF)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ogr2ogr -f CSV "$work/ways.csv" "$extract" -lco GEOMETRY=AS_WKT -spat 9.505 47.125 9.545 47.155 \
  -sql "SELECT osm_id, name FROM lines WHERE name = 'Landstrasse'"
# The longest chain of the road's ways joined end to start, as via points.
python3 - "$work/ways.csv" "$out/vaduz-drive.points" <<'PY'
import csv, sys
csv.field_size_limit(1 << 24)
ways = []
for row in csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')):
    wkt = row['WKT']
    if wkt.startswith('LINESTRING ('):
        ways.append((int(row['osm_id']), [tuple(float(v) for v in p.split()) for p in wkt[12:-1].split(',')]))
ways.sort()
best = []
for start in range(len(ways)):
    chain, used = list(ways[start][1]), {start}
    grown = True
    while grown:
        grown = False
        for i, (_, pts) in enumerate(ways):
            if i in used:
                continue
            if pts[0] == chain[-1]:
                chain += pts[1:]
            elif pts[-1] == chain[-1]:
                chain += list(reversed(pts))[1:]
            else:
                continue
            used.add(i)
            grown = True
    if len(chain) > len(best):
        best = chain
with open(sys.argv[2], 'w') as f:
    f.write('# Landstrasse, Vaduz (OSM extract 2013-08-03): latitude longitude\n')
    for lon, lat in best:
        f.write('%.7f %.7f\n' % (lat, lon))
PY
# --sky: each epoch carries the satellites seen from the fix at its time
# (GSA of those used, the GSV cycle), so the satellite page shows a sky.
python3 "$here/tools/drivesim/drivesim.py" walk --points "$out/vaduz-drive.points" --seed 55 --sigma 2 \
  --speed 12 --sky --nmea "$out/vaduz-drive.nmea" --truth "$out/vaduz-drive.truth"
echo "make-drive: $(grep -c GPRMC "$out/vaduz-drive.nmea") epochs in $out/vaduz-drive.nmea"
