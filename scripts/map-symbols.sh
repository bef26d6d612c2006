#!/usr/bin/env bash
# Makes the map symbols of Debian's openstreetmap-carto-common (CC0) available
# to the map compiler without installing the package, which would pull a
# whole map-rendering stack.  Usage: scripts/map-symbols.sh DEST
set -euo pipefail
exec "$(dirname "$0")/deb-data.sh" openstreetmap-carto-common /usr/share/openstreetmap-carto-common/symbols "$1"
