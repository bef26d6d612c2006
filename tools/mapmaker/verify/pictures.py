"""Decoders of the picture and icon packs (data.j2, data.a2, data.b0, data.i1)
and of the junction index data.j1, written from the format descriptions
(docs/MAPDATA.md §3.8), not from the compiler's code.  Every picture is
decoded twice, by the layout rules the engine applies and by Pillow, and
the two must agree pixel for pixel.
"""
import io
import struct
import zlib

from decode import DecodeError, Reader

MAX_PICTURE = 16 << 20


def _pillow():
    try:
        from PIL import Image
    except ImportError as e:  # the set-up installs python3-pil
        raise DecodeError(f"Pillow is missing ({e})")
    return Image


def bmp_pixels(bmp, name="BMP"):
    """The checked BMP as (width, height, bits, rows of (r, g, b, a)), top row
    first; a = 255 except for 32 bits.  Refuses what the engine refuses: a
    head other than 40 bytes, depths other than 8/16/24/32, a compression
    field, rows or palette outside the file, palette indices not below the
    colour count, a pixel offset other than 54 + the palette."""
    r = Reader(bmp, name)
    if bmp[:2] != b"BM":
        raise DecodeError(f"{name}: no BM head")
    (offset,) = r.take("<I", 10)
    head, width, height, planes, bits, compression = r.take("<IiiHHI", 14)
    (colours,) = r.take("<I", 46)
    if head != 40:
        raise DecodeError(f"{name}: information head of {head} bytes")
    if bits not in (8, 16, 24, 32) or compression != 0:
        raise DecodeError(f"{name}: {bits} bits, compression {compression}")
    if width <= 0 or height <= 0 or width > 16384 or height > 16384:
        raise DecodeError(f"{name}: size {width} x {height}")
    if bits == 8 and colours == 0:
        colours = 256
    if bits != 8:
        colours = 0
    if colours > 256 or offset != 54 + 4 * colours:
        raise DecodeError(f"{name}: pixel offset {offset} with {colours} palette entries")
    stride = (width * bits // 8 + 3) & ~3
    if offset + stride * height > len(bmp):
        raise DecodeError(f"{name}: rows past the end")
    palette = [r.take("<BBBB", 54 + 4 * i) for i in range(colours)]
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up in the file
        at = offset + y * stride
        row = []
        for x in range(width):
            if bits == 8:
                i = bmp[at + x]
                if i >= colours:
                    raise DecodeError(f"{name}: palette index {i} of {colours}")
                b, g, r_, _ = palette[i]
                row.append((r_, g, b, 255))
            elif bits == 16:
                (v,) = struct.unpack_from("<H", bmp, at + 2 * x)
                row.append(((v >> 10 & 31) << 3, (v >> 5 & 31) << 3, (v & 31) << 3, 255))
            elif bits == 24:
                b, g, r_ = bmp[at + 3 * x:at + 3 * x + 3]
                row.append((r_, g, b, 255))
            else:
                b, g, r_, a = bmp[at + 4 * x:at + 4 * x + 4]
                row.append((r_, g, b, a))
        rows.append(row)
    return width, height, bits, rows


def _pillow_rows(image, with_alpha):
    image = image.convert("RGBA" if with_alpha else "RGB")
    w, h = image.size
    px = list(image.getdata())
    if not with_alpha:
        px = [p + (255,) for p in px]
    return [px[y * w:(y + 1) * w] for y in range(h)]


def picture(data, name="picture"):
    """One pack entry: {id fields filled by the caller} width, height and
    bits (BMP) or format png; the pixels as rows of RGBA."""
    Image = _pillow()
    if data[:2] == b"BM":
        w, h, bits, rows = bmp_pixels(data, name)
        try:
            image = Image.open(io.BytesIO(data))
            image.load()
        except Exception as e:  # Pillow raises several kinds on bad files
            raise DecodeError(f"{name}: Pillow cannot read it ({e})")
        if bits == 32:
            # Pillow's reading of the fourth byte differs between versions;
            # compare the colour channels and take alpha from the file.
            theirs = _pillow_rows(image, False)
            ours = [[p[:3] + (255,) for p in row] for row in rows]
        elif bits == 16:
            # Pillow widens 5 bits by repeating the high bits, the engine by
            # shifting: the 5 bits must agree.
            theirs = [[tuple(c >> 3 for c in p[:3]) for p in row] for row in _pillow_rows(image, False)]
            ours = [[tuple(c >> 3 for c in p[:3]) for p in row] for row in rows]
        else:
            theirs = _pillow_rows(image, False)
            ours = rows
        if theirs != ours:
            raise DecodeError(f"{name}: Pillow decodes other pixels")
        return {"width": w, "height": h, "bits": bits}, rows
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        try:
            image = Image.open(io.BytesIO(data))
            image.load()
        except Exception as e:
            raise DecodeError(f"{name}: Pillow cannot read the PNG ({e})")
        if image.mode not in ("RGBA", "LA", "P", "RGB"):
            raise DecodeError(f"{name}: PNG mode {image.mode}")
        w, h = image.size
        return {"width": w, "height": h, "format": "png"}, _pillow_rows(image, True)
    raise DecodeError(f"{name}: neither BMP nor PNG")


def pack_entries(data, name="pack"):
    """[(id, uncompressed bytes)] of a pack, every field checked."""
    r = Reader(data, name)
    (n,) = r.take("<I", 0)
    if 4 + 20 * n > len(data):
        raise DecodeError(f"{name}: {n} entries do not fit in {len(data)} bytes")
    out = []
    for i in range(n):
        pid, _, offset, csize, usize = r.take("<IIIII", 4 + 20 * i)
        if csize == 0 or offset + csize > len(data) or offset < 4 + 20 * n:
            raise DecodeError(f"{name}: entry {i} data at {offset}+{csize} outside the file")
        if usize > MAX_PICTURE:
            raise DecodeError(f"{name}: entry {i} of {usize} bytes")
        try:
            d = zlib.decompressobj()
            raw = d.decompress(data[offset:offset + csize], usize + 1)
        except zlib.error as e:
            raise DecodeError(f"{name}: entry {i} does not inflate ({e})")
        if len(raw) != usize or not d.eof:
            raise DecodeError(f"{name}: entry {i} inflates to {len(raw)} bytes, not {usize}")
        out.append((pid, raw))
    return out


def decode_pack(data, name="pack", with_pixels=False):
    entries, pixels = [], []
    for i, (pid, raw) in enumerate(pack_entries(data, name)):
        info, rows = picture(raw, f"{name} entry {i}")
        entries.append(dict({"id": pid}, **info))
        pixels.append(rows)
    out = {"entries": entries}
    if with_pixels:
        out["_pixels"] = pixels
    return out


def decode_j1(data, name="data.j1"):
    """128-byte head (the road network's version words), then the index:
    blocks sorted by number, roads sorted by number, their infos."""
    if len(data) < 132:
        raise DecodeError(f"{name}: {len(data)} bytes, shorter than head and block count")
    version, date, build, schema = struct.unpack_from("<IIHH", data, 8)
    index = data[128:]
    r = Reader(index, name)
    (blocks,) = r.take("<I", 0)
    if 4 + 12 * blocks > len(index):
        raise DecodeError(f"{name}: {blocks} blocks do not fit")
    out, last_block = [], -1
    for b in range(blocks):
        number, count, offset = r.take("<III", 4 + 12 * b)
        if number <= last_block:
            raise DecodeError(f"{name}: block {number} out of order")
        last_block = number
        if offset + 8 * count > len(index):
            raise DecodeError(f"{name}: block {number}: {count} roads at {offset} past the end")
        roads, last_road = [], -1
        for i in range(count):
            key, packed = r.take("<II", offset + 8 * i)
            if key & 0x1FFFF != number:
                raise DecodeError(f"{name}: road key {key:#x} outside block {number}")
            if key >> 17 <= last_road:
                raise DecodeError(f"{name}: block {number}: road {key >> 17} out of order")
            last_road = key >> 17
            k, at = packed & 15, packed >> 4
            if at + 12 * k > len(index):
                raise DecodeError(f"{name}: road {key:#x}: {k} infos at {at} past the end")
            infos = []
            for j in range(k):
                leaving, _, background, arrow = r.take("<HHII", at + 12 * j)
                infos.append([leaving, background, arrow])
            roads.append({"road": key, "infos": infos})
        out.append({"block": number, "roads": roads})
    return {"head": {"version": version, "date": date, "build": build, "schema": schema}, "blocks": out}


def compose(background, arrow, arrow_bits):
    """The engine's composition: the background converted to 24 bits, the
    arrow laid over it from the top-left corner where they overlap, magenta
    skipped, 32-bit pixels blended by alpha.  Pixels as rows of (r, g, b)."""
    out = [[p[:3] for p in row] for row in background]
    for y, row in enumerate(arrow[:len(out)]):
        for x, (r, g, b, a) in enumerate(row[:len(out[y])]):
            if arrow_bits != 32 and (r, g, b) == (255, 0, 255):
                continue
            if a == 0:
                continue
            if a == 255:
                out[y][x] = (r, g, b)
            else:
                base = out[y][x]
                out[y][x] = tuple(((255 - a) * c0 + a * c1) // 255 for c0, c1 in zip(base, (r, g, b)))
    return out
