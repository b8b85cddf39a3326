#!/usr/bin/env python3
"""Writes src/ui/LowerCaseTable.inc, the table behind ui::SimpleLowerCase.

    tools/unicode/lower_case_table.py > src/ui/LowerCaseTable.inc

Unicode's simple lower-case mapping (UnicodeData.txt's field 13: one character for one) of every
code point, from the Unicode data of the Python that runs this; its version is written into the
table. Python gives the full mapping, which differs from the simple one only for U+0130 (capital
I with a dot above: "i" and a combining dot); its first character is the simple mapping there.

The mapping is given as runs: every code point from `first` to `last`, `step` apart, maps to
itself plus `delta`. A step of 2 is the alternating capital and small letters of many blocks
(Latin Extended-A, Cyrillic's extensions, Coptic, ...). The runs are in order and do not overlap.
"""
import sys
import unicodedata


def mapping():
    lower = {}
    for code in range(0x110000):
        if 0xD800 <= code < 0xE000:
            continue
        full = chr(code).lower()
        if full != chr(code):
            lower[code] = ord(full[0])
    return lower


def runs(lower):
    codes = sorted(lower)
    found = []
    i = 0
    while i < len(codes):
        first = codes[i]
        delta = lower[first] - first
        # The longest run from here at each step; the longer one is taken.
        best = (i, 1)
        for step in (1, 2):
            j = i
            while (j + 1 < len(codes) and codes[j + 1] == codes[j] + step
                   and lower[codes[j + 1]] - codes[j + 1] == delta):
                j += 1
            if j > best[0]:
                best = (j, step)
        last_index, step = best
        found.append((first, codes[last_index], delta, step))
        i = last_index + 1
    return found


def main():
    table = runs(mapping())
    out = sys.stdout
    out.write("// Unicode %s simple lower-case mapping, as runs {first, last, delta, step}: written by\n"
              % unicodedata.unidata_version)
    out.write("// tools/unicode/lower_case_table.py; do not edit.\n")
    for first, last, delta, step in table:
        out.write("{0x%04X, 0x%04X, %d, %d},\n" % (first, last, delta, step))


if __name__ == "__main__":
    main()
