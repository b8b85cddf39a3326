#!/usr/bin/python3
"""Writes the program's picture (an XPM) as PNG icons of the given sizes.

    make-icons.py PICTURE.xpm OUTPUT-PREFIX SIZE...

writes OUTPUT-PREFIX-SIZE.png for each SIZE. Every size is a whole multiple of the picture's own
size, and each pixel of the picture becomes a block of that many pixels a side in its own
colour, so the pixel art stays crisp: an icon is never resampled.

Only what XPM pictures of this kind use is read: one character a pixel or more, colours given
as "c #RRGGBB" or "c None" (transparent).
"""
import re
import struct
import sys
import zlib


def read_xpm(path):
    with open(path, encoding="ascii") as source:
        strings = re.findall(r'"((?:[^"\\]|\\.)*)"', source.read())
    width, height, colours, per_pixel = (int(v) for v in strings[0].split()[:4])
    palette = {}
    for line in strings[1:1 + colours]:
        key, rest = line[:per_pixel], line[per_pixel:].split()
        value = rest[rest.index("c") + 1]
        if value.lower() == "none":
            palette[key] = (0, 0, 0, 0)
        elif re.fullmatch(r"#[0-9A-Fa-f]{6}", value):
            palette[key] = tuple(int(value[i:i + 2], 16) for i in (1, 3, 5)) + (255,)
        else:
            sys.exit(f"make-icons: colour '{value}' is not #RRGGBB or None")
    rows = strings[1 + colours:1 + colours + height]
    if len(rows) != height or any(len(row) != width * per_pixel for row in rows):
        sys.exit(f"make-icons: {path} does not hold {height} rows of {width} pixels")
    return width, height, [[palette[row[i:i + per_pixel]] for i in range(0, len(row), per_pixel)]
                           for row in rows]


def png(width, height, rows):
    """RGBA, 8 bits a channel, no filtering."""
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + bytes(channel for pixel in row for channel in pixel) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__.split("\n\n")[1])
    width, height, pixels = read_xpm(argv[1])
    for size in (int(s) for s in argv[3:]):
        if size % width or size % height or size // width != size // height:
            sys.exit(f"make-icons: {size} is not a whole multiple of the picture's "
                     f"{width} x {height}")
        factor = size // width
        rows = [[pixel for pixel in row for _ in range(factor)]
                for row in pixels for _ in range(factor)]
        with open(f"{argv[2]}-{size}.png", "wb") as output:
            output.write(png(size, size, rows))


if __name__ == "__main__":
    main(sys.argv)
