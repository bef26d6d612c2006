#!/usr/bin/env python3
"""The track store as an outside program embeds it: the engine's shared
library loaded with ctypes, only its C-linkage track functions called.

A walk is recorded in each record mode, the working file and the user
track's saved file are read back with tools/trkcheck, a full recording
track is archived by auto save with GPX conversion on and its GPX read by
gpsbabel, and the line width of the display is set and read.

Usage: embed_scenario.py LIBRARY DEVICE_ROOT SOURCE_DIR   prints "ok".
"""
import ctypes
import glob
import os
import subprocess
import sys

lib_path, root, source = sys.argv[1], sys.argv[2], sys.argv[3]
os.environ["CORVANE_DEVICE_ROOT"] = root
sys.path.insert(0, os.path.join(source, "tools", "trkcheck"))
import trkcheck  # noqa: E402

os.makedirs(os.path.join(root, "SDMMC"), exist_ok=True)
lib = ctypes.CDLL(lib_path)


class TrackPoint(ctypes.Structure):
    _fields_ = [("x", ctypes.c_double), ("y", ctypes.c_double), ("speed", ctypes.c_double),
                ("time", ctypes.c_uint32), ("height", ctypes.c_float), ("magvar", ctypes.c_float),
                ("keyPointId", ctypes.c_uint16), ("reserved", ctypes.c_uint16),
                ("keyPointInfo", ctypes.c_uint16 * 8)]


class TrackInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_uint16 * 64), ("visible", ctypes.c_uint32), ("color", ctypes.c_uint32),
                ("dist", ctypes.c_float), ("area", ctypes.c_float), ("trackPointCount", ctypes.c_uint32),
                ("rest", ctypes.c_uint8 * 48)]


class RecordMode(ctypes.Structure):
    _fields_ = [("mode", ctypes.c_int32), ("value", ctypes.c_uint32)]


class Rect(ctypes.Structure):
    _fields_ = [("left", ctypes.c_int32), ("top", ctypes.c_int32), ("right", ctypes.c_int32),
                ("bottom", ctypes.c_int32)]


assert ctypes.sizeof(TrackPoint) == 56 and ctypes.sizeof(TrackInfo) == 196

lib.VL_Trk_GetErrorCode.restype = ctypes.c_uint32
lib.VL_Trk_GetTrackCount.restype = ctypes.c_uint32
lib.VL_Trk_GetTrackExSegCount.restype = ctypes.c_uint32
lib.VL_Trk_GetTrackExSegLength.restype = ctypes.c_uint32
lib.VL_Trk_GetLineWidth.restype = ctypes.c_uint16
lib.VL_Trk_SetLineWidth.argtypes = [ctypes.c_uint16]


def check(cond, what):
    if not cond:
        raise SystemExit("failed: " + what)


def walk(n, t0, step_m=3.0, lon=9.52, lat=47.14):
    """A walk north, step_m metres a second."""
    pts = (TrackPoint * n)()
    for i in range(n):
        d = i * step_m / 111230.0
        pts[i].x = lon
        pts[i].y = lat + d
        pts[i].time = t0 + i
        pts[i].height = 450.0 + i * 0.1
        pts[i].speed = step_m
    return pts


# Before initialisation nothing is there.
check(lib.VL_Trk_GetErrorCode() == 0, "error code 0 after loading")
check(lib.VL_Trk_GetTrackCount() == 0, "no tracks before init")
check(lib.VL_Trk_Init(b"\\SDMMC", 1, 1) == 1, "init")

# One walk in each record mode: every 10 m, every 5 s, automatic row 1.
counts = {}
for mode, value in ((0, 10), (1, 5), (2, 1)):
    lib.VL_Trk_RemoveAll()
    check(lib.VL_Trk_SetTrackRecordMode(ctypes.byref(RecordMode(mode, value))) == 1, "mode %d" % mode)
    lib.VL_Trk_SetTrackRecordOnOff(1)
    pts = walk(300, 1700000000 + mode * 10000)
    for p in pts:  # a fix at a time, as a receiver delivers them
        check(lib.VL_Trk_SaveTrackPoint(ctypes.byref(p), 1) == 1, "record in mode %d" % mode)
    info = TrackInfo()
    check(lib.VL_Trk_GetTrackInfo(-1, ctypes.byref(info)) == 1, "info of the recording track")
    counts[mode] = info.trackPointCount
    lib.VL_Trk_SaveToTrackExFile()
# 900 m in 300 s: every 10 m keeps about 90, every 5 s about 60.
check(60 <= counts[0] <= 100 and 55 <= counts[1] <= 65 and 0 < counts[2] < 300, "thinned: %r" % counts)
check(lib.VL_Trk_GetTrackExSegCount() == 1, "one segment")
name = ctypes.create_string_buffer(64)
check(lib.VL_Trk_GetTrackExSegName(0, name) == 1 and name.value, "segment name")
check(850 < lib.VL_Trk_GetTrackExSegLength(0) < 950, "segment length %d" % lib.VL_Trk_GetTrackExSegLength(0))

# The working file on disk, read by the independent reader.
with open(os.path.join(root, "SDMMC", "Track", "Current", "TrackPoint.dat"), "rb") as f:
    work = trkcheck.read(f.read())
check(len(work["points"]) == counts[2], "working file holds the recording track")

# The user track: recorded, saved to a path, read back, renamed, bounded.
check(lib.VL_Trk_User_Initialize() == 1, "user track")
for p in walk(40, 1700100000, 5.0):
    check(lib.VL_Trk_User_SaveTrackPoint(ctypes.byref(p)) == 1, "user point")
saved = os.path.join(root, "SDMMC", "walk.trk")
check(lib.VL_Trk_User_Save(b"\\SDMMC/walk.trk") == 1, "user track saved")
with open(saved, "rb") as f:
    user = trkcheck.read(f.read())
check(user["header"]["name"] == "walk", "named after its file: %r" % user["header"]["name"])
check(2 <= len(user["points"]) <= 40, "simplified copy")
check(lib.VL_Trk_User_SetTrackName(b"\\SDMMC/walk.trk", "山路".encode()) == 1, "rename")
out = ctypes.create_string_buffer(128)
check(lib.VL_Trk_User_GetTrackName(b"\\SDMMC/walk.trk", out, 128) == 1, "name read")
check(out.value.decode() == "山路", "name %r" % out.value)
rect = Rect()
check(lib.VL_Trk_User_GetTrackBound(b"\\SDMMC/walk.trk", ctypes.byref(rect)) == 1, "bound")
check(rect.left == int(9.52 * 100000) and rect.bottom <= int(47.14 * 100000) + 1, "bound %d %d" % (rect.left, rect.bottom))

# A full recording track is archived by auto save, with its GPX twin.
lib.VL_Trk_RemoveAll()
check(lib.VL_Trk_SetTrackRecordMode(ctypes.byref(RecordMode(1, 1))) == 1, "every second")
check(lib.VL_Trk_SetAutoSaveMode(1, 1) == 1, "auto save on")
before = lib.VL_Trk_GetTrackCount()
big = walk(10050, 1700200000, 1.0)
check(lib.VL_Trk_SaveTrackPoint(big, 10050) == 1, "a full track recorded")
check(lib.VL_Trk_GetTrackCount() == before + 1, "archived once")
gpx = glob.glob(os.path.join(root, "SDMMC", "Track", "GPX", "*.gpx"))
check(len(gpx) == 1, "one GPX twin: %r" % gpx)
rows = subprocess.run(["gpsbabel", "-t", "-i", "gpx", "-f", gpx[0], "-o", "unicsv,utc=0", "-F", "-"],
                      capture_output=True, text=True, check=True).stdout.splitlines()
archive = glob.glob(os.path.join(root, "SDMMC", "Track", "Achieve", "*.trk"))
check(len(archive) == 1, "one archive: %r" % archive)
with open(archive[0], "rb") as f:
    kept = trkcheck.read(f.read())
check(len(rows) - 1 == len(kept["points"]), "gpsbabel reads %d points of %d" % (len(rows) - 1, len(kept["points"])))
first = rows[1].split(",")
check(abs(float(first[1]) - kept["points"][0]["y"]) < 1e-6, "first latitude")

# The display's line width, kept in its range.
check(lib.VL_Trk_GetLineWidth() == 2, "default width")
lib.VL_Trk_SetLineWidth(150)
check(lib.VL_Trk_GetLineWidth() == 99, "width capped")
print("ok")
