#!/usr/bin/env python3
"""Writes a history.dat of three recent searches in Vaduz, oldest first, for
the detail screen's key script: the 256-byte header (date, file size,
record size 176, count, header size 256) and one 176-byte record each
(latitude and longitude x 100000 at 0 and 4, icon or id at 12, road segment
at 16, phone at 32, name at 46, address at 111; texts code page 936).

Usage: seed_history.py FILE"""
import struct
import sys

RECORDS = [  # latitude, longitude, icon, segment, phone, name, address
    (4713900, 952050, 16, 0x0000A001, "075 111 22", "甲加油站", "Landstrasse 1"),
    (4714250, 952300, 14, 0x0000A002, "075 333 44", "乙餐馆", "Staedtle 5"),
    (4714600, 952700, -1, 0xFFFFFFFF, "", "丙镇", ""),
]


def text(s, size):
    b = s.encode("cp936")
    return b + b"\0" * (size - len(b))


def main():
    out = bytearray(struct.pack("<IIHHH", (2026 << 16) | (12 << 8) | 1, 256 + 176 * len(RECORDS), 176,
                                len(RECORDS), 256))
    out += b"\0" * (256 - len(out))
    for la, lo, icon, seg, phone, name, address in RECORDS:
        r = struct.pack("<iiIiI", la, lo, 0, icon, seg) + b"\0" * 12
        r += text(phone, 14) + text(name, 65) + text(address, 64) + b"\0"
        assert len(r) == 176
        out += r
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
