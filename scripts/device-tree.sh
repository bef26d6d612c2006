#!/usr/bin/env bash
# Lays out a device tree (the folder that stands for the device's file
# system) for the emulator and the demo: the program folder \APP with its
# configuration folder, internal flash and the memory card.
# Usage: scripts/device-tree.sh <device-root> [<folder of the built resource packs>]
set -euo pipefail
root=$1
packs=${2:-$(cd "$(dirname "$0")/.." && pwd)/build/bin}
mkdir -p "$root/APP/cfg2" "$root/ResidentFlash" "$root/SDMMC" "$root/Temp"
# The UI font: the system asks for "YH2312E.ttf" in its configuration folder;
# a CJK font from Debian stands in for it.
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
if [ -f "$font" ] && [ ! -f "$root/APP/cfg2/YH2312E.ttf" ]; then
  cp "$font" "$root/APP/cfg2/YH2312E.ttf"
fi
# The area map's start marker, which the program looks for as
# "\APP\icon\icon\1.png": one of the configuration images (tools/cfgimages),
# copied when they are there (tools/mapmaker/make-demo copies it too).
if [ -f "$root/APP/cfg2/areastart/1.png" ]; then
  mkdir -p "$root/APP/icon/icon"
  cp -u "$root/APP/cfg2/areastart/1.png" "$root/APP/icon/icon/1.png"
fi
# The waypoint symbols the map draws: the icon catalogue's folders
# "\APP\icon\Traffic", "Symbol", "POI", "OutDoor", "Navigation", "Navaid",
# "Flag" and "City", picture n (n.png) the group's n-th symbol, drawn by the
# resource pack builder from the same rows of resources/images.tsv as the
# symbol picker's tiles.  Drawn once per builder and table into a folder
# beside the build's programs (moved in place whole, as the terrain is),
# then copied into each device; pictures the device already has newer are kept.
respack="$packs/respack"
images="$(cd "$(dirname "$0")/.." && pwd)/resources/images.tsv"
if [ -x "$respack" ] && [ -f "$images" ]; then
  key=$(stat -L -c '%n %s %Y' "$respack" "$images" | md5sum | cut -c1-16)
  cache="$(dirname "$packs")/mapicons-cache/$key"
  if [ ! -d "$cache" ] && mkdir -p "$(dirname "$cache")" 2>/dev/null; then
    work=$(mktemp -d "$(dirname "$cache")/.build.XXXXXX")
    "$respack" --images "$images" --map-icons "$work/icon" >/dev/null 2>&1 && mv -T "$work" "$cache" 2>/dev/null ||
      rm -rf "$work"
  fi
  mkdir -p "$root/APP/icon"
  if [ -d "$cache/icon" ]; then
    cp -R -u "$cache/icon/." "$root/APP/icon/"
  else
    "$respack" --images "$images" --map-icons "$root/APP/icon" >/dev/null 2>&1 ||
      echo "device-tree: the waypoint symbols could not be drawn (respack --map-icons)" >&2
  fi
fi
# The language folder: the resource packs and the language list
# "language.ini" (UTF-16LE: 0 Chinese, 1 English), kept when already there.
mkdir -p "$root/APP/Language"
for pack in Respack.rpk RespackEn.rpk; do
  if [ -f "$packs/$pack" ]; then cp -u "$packs/$pack" "$root/APP/Language/$pack"; fi
done
if [ ! -f "$root/APP/Language/language.ini" ]; then
  printf '\xff\xfe' >"$root/APP/Language/language.ini"
  printf '[Language]\r\nLanguageID=0\r\nLanguage_0=Respack.rpk|YH2312E.ttf\r\nLanguage_1=RespackEn.rpk|YH2312E.ttf\r\n' |
    iconv -f UTF-8 -t UTF-16LE >>"$root/APP/Language/language.ini"
fi

# The About screen's device name and maker (UTF-16LE; section 0804 for the
# Chinese interface, 0409 for the English one), kept when already there.
if [ ! -f "$root/APP/AboutInfo.ini" ]; then
  { printf '\xff\xfe'; printf '[0804]\r\nMachine=Corvane 手持机\r\nCompany=Corvane 户外\r\n[0409]\r\nMachine=Corvane Handheld\r\nCompany=Corvane Outdoor\r\n' |
      iconv -f UTF-8 -t UTF-16LE; } >"$root/APP/AboutInfo.ini"
fi
# The platform's version text: registry HKEY_LOCAL_MACHINE "Ident", value
# "Desc" (REG_SZ as UTF-16LE with its NUL), added when the key is missing.
mkdir -p "$root/Registry"
if ! grep -q '^K HKLM Ident$' "$root/Registry/registry.dat" 2>/dev/null; then
  [ -s "$root/Registry/registry.dat" ] || echo 'CVREG 1' >"$root/Registry/registry.dat"
  desc=$(printf 'Corvane emulator platform 1.0\0' | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -d ' \n')
  printf 'K HKLM Ident\nV 1 Desc %s\n' "$desc" >>"$root/Registry/registry.dat"
fi

# The input method's Chinese dictionary, read at the first text entry (its
# stroke data may not be compiled into the GUI library).
mkdir -p "$root/APP/Ime"
cp -u "$(cd "$(dirname "$0")/.." && pwd)/gui/ftcore/data/chinese.ftd" "$root/APP/Ime/chinese.ftd"

# The device's own drivers (backlight, compass, battery gauge, keyboard):
# each exists while its state file does (platform/include/platform/DeviceDrivers.h).
mkdir -p "$root/Drivers"
[ -f "$root/Drivers/BKL1.txt" ] || printf 'Level=7\nMaxLevel=10\n' >"$root/Drivers/BKL1.txt"
[ -f "$root/Drivers/CPS1.txt" ] || printf 'Heading=0\ncalib=calib.txt\n' >"$root/Drivers/CPS1.txt"
# The sensors' series: a day's slow pressure wave, a compass turning 3° a
# second, a calibration that finishes, a level G-sensor.
[ -f "$root/Drivers/pressure.txt" ] || awk 'BEGIN{for(s=0;s<=172800;s+=600)printf "%d %d\n",s,101325+250*sin(s*6.2831853/86400)}' >"$root/Drivers/pressure.txt"
[ -f "$root/Drivers/BMT1.txt" ] || printf 'series=pressure.txt\n' >"$root/Drivers/BMT1.txt"
[ -f "$root/Drivers/heading.txt" ] || awk 'BEGIN{for(s=0;s<=3600;s+=2)printf "%d %d\n",s,(s*3)%360}' >"$root/Drivers/heading.txt"
[ -f "$root/Drivers/calib.txt" ] || printf 'horizontal 250\nvertical 150\nprogress 50\nwait 300\nprogress 150\nwait 300\nprogress 250\nwait 300\nprogress 150\nwait 300\nfinish 12 -8 30\n' >"$root/Drivers/calib.txt"
[ -f "$root/Drivers/GSR1.txt" ] || printf 'sample=level\n' >"$root/Drivers/GSR1.txt"
[ -f "$root/Drivers/BAT1.txt" ] || printf 'BatteryType=1\nACLineStatus=0\nBatteryFlag=1\nBatteryLifePercent=85\nBatteryVoltage=3900\nBatteryChemistry=2\n' >"$root/Drivers/BAT1.txt"
[ -f "$root/Drivers/KBD1.txt" ] || printf 'KeyClick=0\n' >"$root/Drivers/KBD1.txt"

# The terrain folder (the program's fallback "\ResidentFlash\additionmap"):
# terrain files compiled from two real elevation models at their true places,
# the Jacksboro fault DEM (python-matplotlib-data) and elev.tif (r-cran-terra),
# with a MANIFEST.tsv of what each one is.  Rebuilt when the compiler or a
# DEM is newer than the manifest; left out when the compiler is not built.
mapmaker="$packs/mapmaker"
terrain="$root/ResidentFlash/additionmap"
if [ -x "$mapmaker" ]; then
  jacksboro=/usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz
  elev=/usr/lib/R/site-library/terra/ex/elev.tif
  [ -f "$elev" ] || elev="$(dirname "$packs")/deps$elev"
  manifest="$terrain/MANIFEST.tsv"
  if [ ! -f "$manifest" ] || [ -n "$(find "$mapmaker" "$jacksboro" "$elev" -newer "$manifest" 2>/dev/null | head -1)" ]; then
    # Compiled once per compiler build into a folder beside the build's
    # programs (named by the compiler's time, moved in place whole, so
    # device trees made at the same moment never see half of it), then
    # copied into each device.
    cache="$(dirname "$packs")/terrain-cache/$(stat -c %Y "$mapmaker")"
    if [ ! -f "$cache/MANIFEST.tsv" ]; then
      mkdir -p "$(dirname "$cache")"
      work=$(mktemp -d "$(dirname "$cache")/.build.XXXXXX")
      lines='# file\tsha256\tkind\tsource\tparameters\tcompiler\n'
      for entry in "jacksboro:$jacksboro" "elev:$elev"; do
        name=${entry%%:*}
        dem=${entry#*:}
        if [ ! -f "$dem" ]; then
          echo "device-tree: $dem is missing; $name.mimg left out" >&2
          continue
        fi
        if "$mapmaker" build --profile terrain --dem "$dem" "$work/$name.mimg" >/dev/null 2>&1; then
          sum=$(sha256sum "$work/$name.mimg" | cut -d' ' -f1)
          lines+="$name.mimg\t$sum\treal\t$(basename "$dem")\t--profile terrain --intervals 20,50,100\ttools/mapmaker\n"
        else
          rm -f "$work/$name.mimg"
          echo "device-tree: the terrain file $name.mimg could not be built from $dem" >&2
        fi
      done
      printf "$lines" >"$work/MANIFEST.tsv"
      mv -T "$work" "$cache" 2>/dev/null || rm -rf "$work"
    fi
    mkdir -p "$terrain"
    # Written under names the terrain scan never lists, then moved in place.
    for f in "$cache"/*.mimg; do
      [ -f "$f" ] || continue
      cp "$f" "$terrain/.$(basename "$f").part" && mv -f "$terrain/.$(basename "$f").part" "$terrain/$(basename "$f")"
    done
    cp "$cache/MANIFEST.tsv" "$manifest"
  fi
fi

# The program's demo device: the map folder "\SDMMC\Map" of the demo set,
# the receiver replaying a drive through Vaduz (program/demo/make-drive.sh
# wrote it) on COM6, the port of "Sys.ini"; the
# backlight driver reports device type 1 with receiver kind 0 (a full model,
# GPS receiver); "Config.xml" starts with the main menu and the browse map in
# the page cycle, the last position in Vaduz and four coordinate references
# (the active first one WGS 84 in degrees as a new device has it, UTM zone
# 32, a two-parallel Lambert on Bessel with a datum shift, CGCS2000 in
# degrees and minutes); the user data of the map
# views (waypoints, routes, tracks) comes from tools/mapdemo/make-userlayers.
# Files already there are kept, so a device's own changes survive.
src=$(cd "$(dirname "$0")/.." && pwd)
grep -q '^DeviceType=' "$root/Drivers/BKL1.txt" || printf 'GnssModule=0\nDeviceType=1\n' >>"$root/Drivers/BKL1.txt"
cp -u "$src/program/demo/vaduz-drive.nmea" "$root/SDMMC/vaduz-drive.nmea"
[ -f "$root/Drivers/serial.txt" ] || printf 'COM6=nmea-replay:\\SDMMC\\vaduz-drive.nmea\n' >"$root/Drivers/serial.txt"
if [ ! -f "$root/APP/Sys.ini" ]; then
  { printf '\xff\xfe'; printf '[Path]\r\nMap=\\SDMMC\\Map\r\n[Com]\r\nPort=6\r\nBaud=9600\r\n[DefaultLongLat]\r\nLong=952150\r\nLat=4714100\r\n' |
      iconv -f UTF-8 -t UTF-16LE; } >"$root/APP/Sys.ini"
fi
mkdir -p "$root/ResidentFlash/UserData/Config"
if [ ! -f "$root/ResidentFlash/UserData/Config/Config.xml" ]; then
  cat >"$root/ResidentFlash/UserData/Config/Config.xml" <<'XML'
<config version="1.0">
	<PageOrder>
		<Page1>0</Page1>
		<Page16>1</Page16>
	</PageOrder>
	<GPSSection>
		<LastPosX>47.152261700</LastPosX>
		<LastPosY>9.511049700</LastPosY>
	</GPSSection>
	<Cordinate_Base1>
		<Type>1</Type>
		<EllipsoidType>0</EllipsoidType>
		<ProjectionType>8</ProjectionType>
		<LongAxle>6378137.000000000</LongAxle>
		<FlatRate>298.257223600</FlatRate>
		<CentralMeridian>32.000000000</CentralMeridian>
		<ScaleFactor>1.000000000</ScaleFactor>
	</Cordinate_Base1>
	<Cordinate_Base2>
		<Type>1</Type>
		<EllipsoidType>4</EllipsoidType>
		<ProjectionType>4</ProjectionType>
		<LongAxle>6377397.155000000</LongAxle>
		<FlatRate>299.152812800</FlatRate>
		<Dx>674.374000000</Dx>
		<Dy>15.056000000</Dy>
		<Dz>405.346000000</Dz>
		<Stand1>46.000000000</Stand1>
		<Stand2>49.000000000</Stand2>
		<CentralMeridian>9.500000000</CentralMeridian>
		<LaitudeOrgin>47.000000000</LaitudeOrgin>
		<East>600000.000000000</East>
		<FalseNorth>200000.000000000</FalseNorth>
		<ScaleFactor>1.000000000</ScaleFactor>
	</Cordinate_Base2>
	<Cordinate_Base3>
		<Type>0</Type>
		<EllipsoidType>1</EllipsoidType>
		<Unit>1</Unit>
		<LongAxle>6378137.000000000</LongAxle>
		<FlatRate>298.257222101</FlatRate>
	</Cordinate_Base3>
</config>
XML
fi
# Made once per build tree into a folder beside the build's programs (named
# by the size and time of every input, moved in place whole as the terrain
# is), then copied into each device: tests lay out a hundred devices.
if [ ! -f "$root/ResidentFlash/UserData/User.data" ] && command -v ogr2ogr >/dev/null && command -v sqlite3 >/dev/null; then
  inputs=("$src/tools/mapdemo/make-userlayers" "$src/navigation/userdata/schema.sql" "$src/tools/drivesim/drivesim.py"
    "$src/data/osm/liechtenstein-2013-08-03.osm.pbf")
  key=$(stat -L -c '%n %s %Y' "${inputs[@]}" 2>/dev/null | md5sum | cut -c1-16)
  cache="$(dirname "$packs")/userlayers-cache/$key"
  if [ ! -f "$cache/ResidentFlash/UserData/User.data" ] && mkdir -p "$(dirname "$cache")" 2>/dev/null; then
    work=$(mktemp -d "$(dirname "$cache")/.build.XXXXXX")
    if "$src/tools/mapdemo/make-userlayers" --device-root "$work" >/dev/null 2>&1; then
      mv -T "$work" "$cache" 2>/dev/null || rm -rf "$work"
    else
      rm -rf "$work"
    fi
  fi
  if [ -f "$cache/ResidentFlash/UserData/User.data" ]; then
    cp -a "$cache/." "$root/"
  else
    "$src/tools/mapdemo/make-userlayers" --device-root "$root" >/dev/null 2>&1 ||
      echo "device-tree: the demo user data could not be made (tools/mapdemo/make-userlayers)" >&2
  fi
fi
