"""GDAL's reading of a rasterised level of the grid files (mapmaker extra,
OUT/extra/grid/source-L<level>.raw with its ENVI header): the whole raster
as interleaved R, G, B bytes, rows from the north, for the engine's grid
round trip to cut its tile windows from.

    grid_reference.py SOURCE.raw OUT.rgb      prints "WIDTH HEIGHT"
"""
import sys

from osgeo import gdal


def main(argv):
    ds = gdal.Open(argv[1])
    if ds is None or ds.RasterCount != 3:
        raise SystemExit(f"{argv[1]}: not a 3-band raster")
    bands = [ds.GetRasterBand(b + 1).ReadRaster(0, 0, ds.RasterXSize, ds.RasterYSize) for b in range(3)]
    out = bytearray(ds.RasterXSize * ds.RasterYSize * 3)
    for b in range(3):
        out[b::3] = bands[b]
    with open(argv[2], "wb") as f:
        f.write(out)
    print(ds.RasterXSize, ds.RasterYSize)


if __name__ == "__main__":
    main(sys.argv)
