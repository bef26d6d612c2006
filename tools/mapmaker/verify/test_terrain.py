"""Terrain files built by `mapmaker build --profile terrain` from the
Jacksboro DEM (python-matplotlib-data) and elev.tif (r-cran-terra):
  - the independent decoder agrees with `mapmaker dump`;
  - per contour tile, the decoded lines equal gdal_contour's lines on the
    same DEM and interval clipped to the tile: 99 % of the vertices within
    1.5 map units, all within 5;
  - relief tiles equal gdaldem hillshade warped bilinearly onto the tile,
    within 1 per channel, grey (B = G = R).
usage: test_terrain.py MAPMAKER OUT_DIR"""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from osgeo import gdal, ogr
from shapely.geometry import LineString, Point, box
from shapely.ops import unary_union

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terrain  # noqa: E402

gdal.UseExceptions()

JACKSBORO = "/usr/share/matplotlib/mpl-data/sample_data/jacksboro_fault_dem.npz"
# elev.tif of r-cran-terra: installed, or unpacked by the set-up into the build
# tree's deps folder (ELEV_TIF names it).
ELEV = os.environ.get("ELEV_TIF", "/usr/lib/R/site-library/terra/ex/elev.tif")
UNITS = 1e5  # map units per degree


def npz_to_tif(npz, path):
    """The Jacksboro DEM as a GeoTIFF for the GDAL tools (its ymin and ymax are stored swapped)."""
    z = np.load(npz)
    elev = z["elevation"]
    north, south = max(float(z["ymin"]), float(z["ymax"])), min(float(z["ymin"]), float(z["ymax"]))
    xmin, xmax = float(z["xmin"]), float(z["xmax"])
    rows, cols = elev.shape
    ds = gdal.GetDriverByName("GTiff").Create(path, cols, rows, 1, gdal.GDT_Int16)
    ds.SetGeoTransform((xmin, (xmax - xmin) / cols, 0, north, 0, -(north - south) / rows))
    ds.SetProjection("EPSG:4326")
    ds.GetRasterBand(1).WriteArray(elev)
    ds = None


def contour_lines(tif, interval, work):
    shp = os.path.join(work, f"c{interval}.gpkg")
    subprocess.run(["gdal_contour", "-q", "-a", "elev", "-i", str(interval), tif, shp], check=True)
    ds = ogr.Open(shp)
    lines = []
    for f in ds.GetLayer(0):
        g = f.GetGeometryRef()
        pts = [(round(g.GetX(i) * UNITS), round(g.GetY(i) * UNITS)) for i in range(g.GetPointCount())]
        if len(pts) >= 2:
            lines.append((round(f.GetField("elev")), LineString(pts)))
    return lines


def check_contours(decoded, tif, work):
    extent = decoded["extent"]
    near = total = 0
    for level in decoded["contour_levels"]:
        ref = contour_lines(tif, level["interval"], work)
        for t, tile in enumerate(level["tiles"]):
            c, r = t % level["columns"], t // level["columns"]
            left, top, right, bottom = terrain.tile_rect(extent, level["tile_width"], level["tile_height"], c, r)
            clip = box(left, bottom, right, top)
            want = {}
            for elev, line in ref:
                for piece in _lines(line.intersection(clip)):
                    want.setdefault(elev, []).append(piece)
            got = {}
            for line in tile or []:
                got.setdefault(line["elevation"], []).append(LineString(line["points"]))
            # Pieces shorter than two map units may vanish when their ends are rounded.
            solid = {e for e, pieces in want.items() if max(p.length for p in pieces) >= 2}
            assert solid <= set(got) <= set(want), \
                f"tile {t} interval {level['interval']}: elevations {sorted(got)} against {sorted(want)}"
            for elev in got:
                got_all = unary_union(got[elev])
                want_all = unary_union(want[elev])
                gaps = [got_all.distance(Point(p)) for w in want[elev] if w.length >= 2 for p in _coords(w)]
                gaps += [want_all.distance(Point(p)) for g in got[elev] for p in g.coords]
                near += sum(1 for g in gaps if g <= 1.5)
                total += len(gaps)
                assert max(gaps) <= 5, f"tile {t} interval {level['interval']} elevation {elev}: off by {max(gaps)}"
    # A few vertices where a line grazes a tile edge differ by a little more.
    assert near >= 0.99 * total, f"only {near} of {total} contour vertices within 1.5 map units"


def _coords(geom):
    return list(geom.coords)


def _lines(geom):
    """The line parts of a clip result (points where a line only touches the tile are left out)."""
    if hasattr(geom, "geoms"):
        return [p for g in geom.geoms for p in _lines(g)]
    return [geom] if geom.geom_type == "LineString" and geom.length > 0 else []


def check_relief(decoded, tif, work):
    shade = os.path.join(work, "shade.tif")
    subprocess.run(["gdaldem", "hillshade", "-q", "-s", "111120", "-compute_edges", tif, shade], check=True)
    extent = decoded["extent"]
    for j, level in enumerate(decoded["relief_levels"]):
        w, h = level["image_width"], level["image_height"]
        W, H = w * level["columns"], h * level["rows"]
        west, south = extent[0] / UNITS, extent[3] / UNITS
        upp = level["tile_width"] / w
        out = os.path.join(work, f"level{j}.tif")
        warped = gdal.Warp(out, shade, format="GTiff", resampleAlg="bilinear", dstNodata=0,
                           outputBounds=(west, south, west + W * upp / UNITS, south + H * upp / UNITS), width=W,
                           height=H)
        ref = warped.GetRasterBand(1).ReadAsArray().astype(int)
        warped = None
        inside_w = min(W, round((extent[2] - extent[0]) / upp))
        inside_h = min(H, round((extent[1] - extent[3]) / upp))
        for t, hexpx in enumerate(level["tiles"]):
            c, r = t % level["columns"], t // level["columns"]
            px = np.frombuffer(bytes.fromhex(hexpx), dtype=np.uint8).reshape(h, w, 3).astype(int)
            assert (px[:, :, 0] == px[:, :, 1]).all() and (px[:, :, 1] == px[:, :, 2]).all(), "relief is grey"
            y0 = H - (r + 1) * h
            want = ref[y0:y0 + h, c * w:(c + 1) * w]
            # Only the pixels that lie on the DEM; the margin repeats its edge.
            ys = np.arange(y0, y0 + h)[:, None] >= H - inside_h
            xs = np.arange(c * w, (c + 1) * w)[None, :] < inside_w
            mask = ys & xs
            diff = np.abs(px[:, :, 0] - want)[mask]
            assert diff.size == 0 or diff.max() <= 1, f"relief level {j} tile {t}: off by {diff.max()}"


def main():
    mapmaker, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        jack_tif = os.path.join(work, "jacksboro.tif")
        npz_to_tif(JACKSBORO, jack_tif)
        for name, dem, tif in (("jacksboro", JACKSBORO, jack_tif), ("elev", ELEV, ELEV)):
            path = os.path.join(out, name + ".mimg")
            subprocess.run([mapmaker, "build", "--profile", "terrain", "--dem", dem, path], check=True)
            data = open(path, "rb").read()
            decoded = terrain.decode(data)
            dump = json.loads(subprocess.run([mapmaker, "dump", "--profile", "terrain", path], check=True,
                                             capture_output=True, text=True).stdout)
            assert decoded == dump, f"{name}: decoder and dump differ"
            assert decoded["relief_levels"] and len(decoded["contour_levels"]) == 3, name
            check_contours(decoded, tif, work)
            check_relief(decoded, tif, work)
            print(f"{name}: {len(data)} bytes, {len(decoded['relief_levels'])} relief levels: ok")


if __name__ == "__main__":
    main()
