#!/usr/bin/env python3
"""Packs the program icon's PNG sizes (drawn by make_artwork --icons) into quorvix.ico
for the Windows resource: each size stored as PNG, which Windows reads since Vista.

    make_ico.py <icons folder of make_artwork> <output .ico>
"""
import pathlib
import struct
import sys

SIZES = (16, 24, 32, 48, 64, 128, 256)


def main():
    icons, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    images = [(size, (icons / f"{size}x{size}" / "apps" / "quorvix.png").read_bytes()) for size in SIZES]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        side = 0 if size == 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    out.write_bytes(header + entries + data)


if __name__ == "__main__":
    main()
