#!/usr/bin/python3
"""Makes the site's web font from one bitmap strike of a bitmap face.

    make-font.py SOURCE.ttf STRIKE EM OUTPUT.woff LICENCE.txt

SOURCE is a face whose glyphs are bitmaps (an EBLC/EBDT strike per size, and empty outlines), as
Wine's "MS Sans Serif" is. A browser draws only a face's outlines, so the strike of STRIKE pixels
(its cell: ascent and descent) becomes the outlines: every lit pixel of a glyph is a square, one
pixel a side, in a face whose em is EM pixels. EM is the character height, the cell less its
internal leading, which is what a font's size names (CSS font-size, and the height of a Windows
font asked for by character height): for MS Sans Serif at 8 points and 96 dots an inch, the cell
is 13 pixels and the character height 11. At a font size of EM CSS pixels each square covers one
device pixel exactly (and 2 x 2 at a device pixel ratio of 2), edges on the pixel grid, so the
browser draws the strike's own pixels with no grey at their edges. Ascent, descent and advances
are whole pixels too, so the baseline and every glyph's origin stay on the grid.

The strike's bits are read here, not through fontTools' own row reader: bit-aligned images
(EBDT formats 2 and 5) are a plain run of width x height bits, the first the top row's leftmost
pixel, most significant bit first.

LICENCE gets the face's copyright and licence notice (from its name table), how this file was
made from it, and the full licence text.
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

# Font units to one pixel of the strike: every coordinate a whole number, an em of 11 pixels 704
# units.
UNITS_PER_PIXEL = 64
LGPL = "/usr/share/common-licenses/LGPL-2.1"


def strike_of(face, pixels):
    for index, strike in enumerate(face["EBLC"].strikes):
        if strike.bitmapSizeTable.ppemY == pixels:
            return index, strike
    sizes = sorted(s.bitmapSizeTable.ppemY for s in face["EBLC"].strikes)
    sys.exit(f"make-font: no strike of {pixels} pixels; the face has {sizes}")


class Bitmap:
    """One glyph's image: its lit pixels as rows of booleans, and where it sits."""

    def __init__(self, width, height, bearing_x, bearing_y, advance, data):
        self.width, self.height = width, height
        self.bearing_x, self.bearing_y, self.advance = bearing_x, bearing_y, advance
        bits = "".join(f"{byte:08b}" for byte in data)
        if len(bits) < width * height:
            raise ValueError(f"{len(data)} bytes hold fewer than {width} x {height} bits")
        self.rows = [[bits[r * width + c] == "1" for c in range(width)] for r in range(height)]


def bitmaps_of(face, index, strike):
    """The strike's glyphs by name. Formats 2 and 5 are the bit-aligned ones this face uses; the
    metrics are the glyph's own (format 2) or its index subtable's (format 5)."""
    shared_metrics = {}
    for subtable in strike.indexSubTables:
        if hasattr(subtable, "metrics"):
            for name in subtable.names:
                shared_metrics[name] = subtable.metrics
    bitmaps = {}
    for name, glyph in face["EBDT"].strikeData[index].items():
        kind = type(glyph).__name__
        if kind == "ebdt_bitmap_format_2":
            m = glyph.metrics
            bitmaps[name] = Bitmap(m.width, m.height, m.BearingX, m.BearingY, m.Advance,
                                   glyph.imageData)
        elif kind == "ebdt_bitmap_format_5":
            m = shared_metrics[name]
            bitmaps[name] = Bitmap(m.width, m.height, m.horiBearingX, m.horiBearingY,
                                   m.horiAdvance, glyph.imageData)
        else:
            sys.exit(f"make-font: glyph {name} is in {kind}, which this tool does not read")
    return bitmaps


def rectangles(bitmap):
    """The lit pixels as few rectangles (x, top row, width, rows): each row's runs, a run joined
    to the one straight above it where both span the same columns. Rectangles never overlap, so
    any fill rule fills exactly the lit pixels."""
    open_runs = {}  # (x, width) -> [x, top, width, rows], still growing downward
    done = []
    for r, row in enumerate(bitmap.rows):
        runs = []
        c = 0
        while c < bitmap.width:
            if row[c]:
                start = c
                while c < bitmap.width and row[c]:
                    c += 1
                runs.append((start, c - start))
            else:
                c += 1
        grown = {}
        for run in runs:
            if run in open_runs:
                rect = open_runs.pop(run)
                rect[3] += 1
            else:
                rect = [run[0], r, run[1], 1]
            grown[run] = rect
        done.extend(open_runs.values())
        open_runs = grown
    done.extend(open_runs.values())
    return done


def outline(bitmap):
    pen = TTGlyphPen(None)
    for x, top, width, rows in rectangles(bitmap):
        left = (bitmap.bearing_x + x) * UNITS_PER_PIXEL
        right = left + width * UNITS_PER_PIXEL
        upper = (bitmap.bearing_y - top) * UNITS_PER_PIXEL
        lower = upper - rows * UNITS_PER_PIXEL
        # Clockwise, y up: TrueType's direction for filled contours.
        pen.moveTo((left, lower))
        pen.lineTo((left, upper))
        pen.lineTo((right, upper))
        pen.lineTo((right, lower))
        pen.closePath()
    return pen.glyph()


def main(argv):
    if len(argv) != 6:
        sys.exit(__doc__.split("\n\n")[1])
    source_path, pixels, em = argv[1], int(argv[2]), int(argv[3])
    output_path, licence_path = argv[4], argv[5]
    face = TTFont(source_path)
    index, strike = strike_of(face, pixels)
    bitmaps = bitmaps_of(face, index, strike)
    ascent = strike.bitmapSizeTable.hori.ascender
    descent = -strike.bitmapSizeTable.hori.descender
    if ascent + descent != pixels:
        sys.exit(f"make-font: the strike's ascent {ascent} and descent {descent} "
                 f"do not add up to its {pixels} pixels")
    if not 0 < em <= pixels:
        sys.exit(f"make-font: an em of {em} pixels does not fit the {pixels}-pixel strike")

    order = face.getGlyphOrder()
    cmap = face.getBestCmap()
    glyphs, metrics = {}, {}
    for name in order:
        bitmap = bitmaps.get(name)
        if bitmap is None:
            # Not in the strike (a glyph the face has only for other sizes): an empty glyph
            # with the advance the outlines table gives, on the pixel grid.
            glyphs[name] = TTGlyphPen(None).glyph()
            advance = round(face["hmtx"][name][0] * pixels / face["head"].unitsPerEm)
            metrics[name] = (advance * UNITS_PER_PIXEL, 0)
            continue
        glyphs[name] = outline(bitmap)
        metrics[name] = (bitmap.advance * UNITS_PER_PIXEL,
                         bitmap.bearing_x * UNITS_PER_PIXEL if bitmap.rows else 0)

    names = face["name"]
    family = names.getDebugName(1)
    copyright_notice = names.getDebugName(0)
    licence_notice = names.getDebugName(13)
    source_version = names.getDebugName(5)

    builder = FontBuilder(em * UNITS_PER_PIXEL, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({code: name for code, name in cmap.items() if name in glyphs})
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics(metrics)
    em_ascent, em_descent = ascent * UNITS_PER_PIXEL, descent * UNITS_PER_PIXEL
    builder.setupHorizontalHeader(ascent=em_ascent, descent=-em_descent, lineGap=0)
    builder.setupOS2(
        sTypoAscender=em_ascent, sTypoDescender=-em_descent, sTypoLineGap=0,
        usWinAscent=em_ascent, usWinDescent=em_descent,
        version=4, usWeightClass=face["OS/2"].usWeightClass,
        # Regular, and the typographic metrics are the ones to use (bit 7).
        fsSelection=0x40 | 0x80)
    builder.setupNameTable({
        "familyName": family,
        "styleName": "Regular",
        "uniqueFontIdentifier": f"{family} {pixels}px outlines",
        "fullName": family,
        "psName": family.replace(" ", "") + f"-{pixels}px",
        "version": f"{source_version}; the {pixels}-pixel strike as square outlines, "
                   f"{em} pixels an em",
        "copyright": copyright_notice,
        "licenseDescription": licence_notice,
    })
    builder.setupPost(isFixedPitch=0)
    builder.font.flavor = "woff"
    builder.save(output_path)

    with open(LGPL, encoding="utf-8") as lgpl:
        lgpl_text = lgpl.read()
    with open(licence_path, "w", encoding="utf-8") as licence:
        licence.write(
            f"The web font {output_path.rsplit('/', 1)[-1]} is made from Wine's face "
            f'"{family}" ({source_version}),\n'
            f"as Debian's fonts-wine installs it ({source_path}):\n"
            f"its {pixels}-pixel bitmap strike, each lit pixel made a square outline\n"
            f"({em} pixels to the em), by "
            "web/tools/make-font.py in Quorvel's sources.\n\n"
            f"{copyright_notice}\n\n{licence_notice}\n\n"
            "The text of the GNU Lesser General Public License, version 2.1, follows.\n\n"
            f"{lgpl_text}")


if __name__ == "__main__":
    main(sys.argv)
