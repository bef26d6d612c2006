#!/usr/bin/env bash
# The gallery: opens every window type (1-58) headless on the demo device,
# in Chinese and in English, and draws the map at five scales over Vaduz,
# Planken and Malbun; writes the screenshots and an index page
# (README.md) into the output folder.  docs/screens/ is made by this script
# only, never edited by hand.
# Usage: scripts/screens.sh [--build-dir DIR] [--out DIR] [--jobs N] [--types "1 2 …"] [--lang zh|en] [--no-map]
#                           [--device DIR]
#   --build-dir  the build tree whose programs and packs are shown (default build/, made by ./run)
#   --out        the output folder (default docs/screens)
#   --device     a device root holding the demo map set and the configuration images
#                (a test's, made from its tree's shared outputs): copied, not compiled again
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$here/build"
out="$here/docs/screens"
jobs=$(nproc)
types=$(seq 1 58)
maps=1
langs="zh en"
device=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=$(cd "$2" && pwd); shift 2 ;;
    --out) out=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --types) types=$2; shift 2 ;;
    --lang) langs=$2; shift 2 ;;
    --no-map) maps=0; shift ;;
    --device) device=$(cd "$2" && pwd); shift 2 ;;
    *) echo "screens.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
bin="$build_dir/bin"
for p in Corvane mapdemo Respack.rpk RespackEn.rpk; do
  [ -e "$bin/$p" ] || { echo "screens.sh: $bin/$p is missing (build first: ./run or ./test)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-screens.XXXXXX")
trap 'rm -rf "$work"' EXIT
# One demo device, made once; each run gets its own copy (the map set
# linked, not copied: nothing writes it) so no run sees another's changes.
base="$work/device"
if [ -n "$device" ]; then
  mkdir -p "$base" && cp -a "$device/." "$base/"
else
  "$here/tools/mapmaker/make-demo" --build-dir "$build_dir" --device-root "$base" >/dev/null
fi
"$here/scripts/device-tree.sh" "$base" "$bin" >/dev/null
english_config() {  # the demo settings with the English interface
  sed 's|^<config version="1.0">$|<config version="1.0">\n\t<System>\n\t\t<Language>1</Language>\n\t</System>|' "$1"
}

for lang in $langs; do
  mkdir -p "$out/$lang"
  rm -f "$out/$lang"/*.png "$out/$lang"/*.json
done
if [ "$maps" = 1 ]; then mkdir -p "$out/map"; rm -f "$out"/map/*.png; fi

# One window type in one language: <out>/<lang>/NN.png and NN.json (what
# the screen shows, for the index).
shoot() {
  local lang=$1 type=$2
  local name
  name=$(printf '%02d' "$type")
  local dev="$work/run-$lang-$name"
  mkdir -p "$dev"
  cp -a "$base/." "$dev/" 2>/dev/null || true
  rm -rf "$dev/SDMMC/Map" && cp -al "$base/SDMMC/Map" "$dev/SDMMC/Map"
  if [ "$lang" = en ]; then
    english_config "$base/ResidentFlash/UserData/Config/Config.xml" >"$dev/ResidentFlash/UserData/Config/Config.xml"
  fi
  printf 'wait 3000\nshot %s\ntexts %s\npress F7\n' "$out/$lang/$name.png" "$out/$lang/$name.json" >"$dev/keys.txt"
  if ! ASAN_OPTIONS=detect_leaks=0 timeout 300 "$bin/Corvane" --device-root "$dev" --headless --manual-clock \
    --open-window "$type" --keys "$dev/keys.txt" >"$dev/out.log" 2>&1; then
    echo "screens.sh: window type $type ($lang) did not end cleanly; its log:" >&2
    tail -20 "$dev/out.log" >&2
    rm -rf "$dev"
    return 1
  fi
  rm -rf "$dev"
}
export -f shoot english_config
export work base bin out

failed=0
for lang in $langs; do for t in $types; do echo "$lang $t"; done; done |
  xargs -r -P "$jobs" -n 2 bash -c 'shoot "$0" "$1"' || failed=1

# The map at five scales over three places (x, y in 1e-5 degree).
if [ "$maps" = 1 ]; then
  places="vaduz:952150,4714100 planken:954600,4718600 malbun:960900,4710200"
  for place in $places; do
    for level in 3 5 7 9 11; do
      echo "${place%%:*} ${place#*:} $level"
    done
  done | xargs -r -P "$jobs" -n 3 bash -c '
    ASAN_OPTIONS=detect_leaks=0 timeout 300 "$bin/mapdemo" --device-root "$base" --headless --no-user \
      --center "$1" --level "$2" --shot "$out/map/$0-$2.png" >/dev/null 2>&1 ||
      { echo "screens.sh: the map over $0 at level $2 could not be drawn" >&2; exit 1; }' || failed=1
fi

# The index page: each window type's title in both languages beside its two
# pictures.
/usr/bin/python3 - "$out" "$maps" <<'PY'
import json, os, sys
out, maps = sys.argv[1], sys.argv[2] == "1"

def title(path):
    try:
        with open(path, encoding="utf-8") as f:
            d = json.load(f)
    except (OSError, ValueError):
        return ""
    # The first text of the screen's title bar, else of the screen itself.
    def walk(w):
        if w.get("kind") in ("titlebar", "title"):
            return (w.get("texts") or [""])[0]
        for c in w.get("children", []):
            t = walk(c)
            if t:
                return t
        return ""
    t = walk(d)
    return t or (d.get("texts") or [""])[0]

rows = []
for n in range(1, 59):
    name = "%02d" % n
    zh, en = os.path.join(out, "zh", name + ".png"), os.path.join(out, "en", name + ".png")
    if not (os.path.exists(zh) and os.path.exists(en)):
        continue
    rows.append((n, title(os.path.join(out, "zh", name + ".json")), title(os.path.join(out, "en", name + ".json"))))
with open(os.path.join(out, "README.md"), "w", encoding="utf-8") as f:
    f.write("# The device's screens\n\n")
    f.write("Made by `scripts/screens.sh` (every window type opened headless on the demo device, "
            "in Chinese and in English); never edited by hand.\n\n")
    f.write("| type | 中文 | English |\n|---|---|---|\n")
    for n, tz, te in rows:
        f.write("| %d %s / %s | ![%d zh](zh/%02d.png) | ![%d en](en/%02d.png) |\n"
                % (n, tz.replace("|", "\\|"), te.replace("|", "\\|"), n, n, n, n))
    if maps:
        f.write("\n## The map\n\nVaduz, Planken and Malbun at levels 3, 5, 7, 9 and 11 (the map demo, no user data).\n\n")
        f.write("| place | 3 | 5 | 7 | 9 | 11 |\n|---|---|---|---|---|---|\n")
        for place in ("vaduz", "planken", "malbun"):
            f.write("| %s | " % place.capitalize()
                    + " | ".join("![%s %d](map/%s-%d.png)" % (place, l, place, l) for l in (3, 5, 7, 9, 11)) + " |\n")
PY
exit "$failed"
