#!/usr/bin/env python3
"""Builds services/font8x16.cpp, the game's 8 x 16 glyphs in PC code page 437
order. Spleen 8x16 (Debian package fonts-spleen) gives every glyph it has;
Terminus Bold 8x16 (xfonts-terminus), whose strokes are as heavy as Spleen's,
gives the ones Spleen lacks (most control pictures, some Greek letters and
maths signs) and the box drawing pieces, which Spleen draws with single lines
only. Codes 0, 32 and 255 stay blank; any other code that neither font
has is an error, so no character can show as a gap.

    tools/make_font.py [--output CPP]   write the table
    tools/make_font.py --show TEXT      print glyphs as text art
"""

import argparse
import collections
import gzip
import pathlib
import struct
import sys
import textwrap

Font = collections.namedtuple("Font", "name path credit")
SPLEEN = Font(
    "Spleen",
    "/usr/share/consolefonts/spleen-8x16.psfu.gz",
    "Spleen 8x16 (spleen-8x16.psfu.gz, Debian's fonts-spleen), Copyright (c)\n"
    "//   2018-2020 Frederic Cambus, BSD-2-Clause licence",
)
TERMINUS = Font(
    "Terminus",
    "/usr/share/fonts/X11/misc/ter-u16b_unicode.pcf.gz",
    "Terminus Font Bold 8x16 (ter-u16b_unicode.pcf.gz, Debian's\n"
    "//   xfonts-terminus), Copyright (C) 2019 Dimitar Toshkov Zhekov, SIL Open\n"
    "//   Font License 1.1",
)
ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_OUTPUT = ROOT / "services" / "font8x16.cpp"

WIDTH = 8
HEIGHT = 16

# The PC shows pictures for the control codes; Python's cp437 codec does not.
CONTROL_PICTURES = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
HOUSE = "⌂"
ALWAYS_BLANK = (0, 32, 255)
# Spleen draws the double lines of box drawing as single ones, and its single
# lines are thinner than Terminus' double ones: the whole block comes from
# Terminus, so that every piece is its own and all of them join.
BOX_DRAWING = range(179, 219)


def cp437_code_points():
    """The Unicode character of every code 0 to 255 as a PC draws it."""
    chars = list(bytes(range(256)).decode("cp437"))
    chars[:32] = CONTROL_PICTURES
    chars[127] = HOUSE
    return [ord(c) for c in chars]


def read_psf(path):
    """Returns (glyphs, code point -> glyph index) of a PSF1 or PSF2 font."""
    data = gzip.open(path).read() if str(path).endswith(".gz") else pathlib.Path(path).read_bytes()
    if data[:2] == b"\x36\x04":
        mode, size = data[2], data[3]
        count = 512 if mode & 0x01 else 256
        header = 4
        has_table = bool(mode & 0x06)
        width = 8
    elif data[:4] == b"\x72\xb5\x4a\x86":
        _, header, flags, count, size, height, width = struct.unpack_from("<7I", data, 4)
        has_table = bool(flags & 0x01)
        if height != HEIGHT:
            raise SystemExit(f"{path}: glyphs are {height} rows high, not {HEIGHT}")
    else:
        raise SystemExit(f"{path}: not a PSF font")
    if width != WIDTH or size != HEIGHT:
        raise SystemExit(f"{path}: glyphs are not {WIDTH} x {HEIGHT}")
    if not has_table:
        raise SystemExit(f"{path}: the font has no Unicode table")
    glyphs = [data[header + i * size : header + (i + 1) * size] for i in range(count)]
    table = data[header + count * size :]
    return glyphs, (parse_psf1_table if data[:2] == b"\x36\x04" else parse_psf2_table)(table, count)


def parse_psf1_table(table, count):
    # Per glyph: 16-bit code points, then 0xFFFE and sequences (skipped), then 0xFFFF.
    index = {}
    glyph, in_sequences = 0, False
    for (value,) in struct.iter_unpack("<H", table[: len(table) // 2 * 2]):
        if glyph >= count:
            break
        if value == 0xFFFF:
            glyph, in_sequences = glyph + 1, False
        elif value == 0xFFFE:
            in_sequences = True
        elif not in_sequences:
            index.setdefault(value, glyph)
    return index


def parse_psf2_table(table, count):
    # Per glyph: UTF-8 characters, then 0xFE and sequences (skipped), then 0xFF.
    index = {}
    for glyph, entry in enumerate(table.split(b"\xff")[:count]):
        singles = entry.split(b"\xfe")[0]
        for c in singles.decode("utf-8"):
            index.setdefault(ord(c), glyph)
    return index


# PCF table types and format bits (X11's bitmap font file).
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8
PCF_ACCELERATORS = 1 << 1
PCF_COMPRESSED_METRICS = 0x100
PCF_BYTE_MSB_FIRST = 1 << 2
PCF_BIT_MSB_FIRST = 1 << 3
NO_GLYPH = 0xFFFF


def read_pcf(path):
    """Returns (glyphs as 16 rows of bytes, code point -> glyph index) of a PCF font."""
    data = gzip.open(path).read() if str(path).endswith(".gz") else pathlib.Path(path).read_bytes()
    if data[:4] != b"\x01fcp":
        raise SystemExit(f"{path}: not a PCF font")
    (count,) = struct.unpack_from("<I", data, 4)
    offsets = {}
    for i in range(count):
        kind, _, _, offset = struct.unpack_from("<4I", data, 8 + 16 * i)
        offsets[kind] = offset

    def table(kind):
        if kind not in offsets:
            raise SystemExit(f"{path}: no table {kind}")
        (fmt,) = struct.unpack_from("<I", data, offsets[kind])
        return fmt, offsets[kind] + 4, ">" if fmt & PCF_BYTE_MSB_FIRST else "<"

    fmt, at, order = table(PCF_METRICS)
    metrics = []  # (left bearing, right bearing, ascent, descent) per glyph
    if fmt & PCF_COMPRESSED_METRICS:
        (n,) = struct.unpack_from(order + "H", data, at)
        for i in range(n):
            left, right, _, ascent, descent = (b - 0x80 for b in data[at + 2 + 5 * i : at + 7 + 5 * i])
            metrics.append((left, right, ascent, descent))
    else:
        (n,) = struct.unpack_from(order + "I", data, at)
        for i in range(n):
            left, right, _, ascent, descent, _ = struct.unpack_from(order + "5hH", data, at + 4 + 12 * i)
            metrics.append((left, right, ascent, descent))

    fmt, at, order = table(PCF_BITMAPS)
    if not fmt & PCF_BIT_MSB_FIRST or (fmt >> 4) & 3:
        raise SystemExit(f"{path}: only fonts stored leftmost pixel first, in bytes, are read")
    (n,) = struct.unpack_from(order + "I", data, at)
    starts = struct.unpack_from(order + f"{n}I", data, at + 4)
    sizes = struct.unpack_from(order + "4I", data, at + 4 + 4 * n)
    bitmaps = data[at + 4 + 4 * n + 16 :][: sizes[fmt & 3]]
    pad = 1 << (fmt & 3)

    fmt, at, order = table(PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in offsets else PCF_ACCELERATORS)
    font_ascent, font_descent = struct.unpack_from(order + "2i", data, at + 8)
    if font_ascent + font_descent != HEIGHT:
        raise SystemExit(f"{path}: glyphs are {font_ascent + font_descent} rows high, not {HEIGHT}")

    glyphs = []
    for (left, right, ascent, descent), start in zip(metrics, starts):
        width = right - left
        stride = ((width + 7) // 8 + pad - 1) // pad * pad
        rows = bytearray(HEIGHT)
        for y in range(ascent + descent):
            row = int.from_bytes(bitmaps[start + y * stride : start + y * stride + (width + 7) // 8], "big")
            row >>= (width + 7) // 8 * 8 - width  # the row's pixels, rightmost in bit 0
            cell_row = font_ascent - ascent + y
            if 0 <= cell_row < HEIGHT and 0 <= left and right <= WIDTH:
                rows[cell_row] = row << (WIDTH - right)
            elif width and row:
                raise SystemExit(f"{path}: a glyph reaches outside the {WIDTH} x {HEIGHT} cell")
        glyphs.append(bytes(rows))

    fmt, at, order = table(PCF_BDF_ENCODINGS)
    first_col, last_col, first_row, last_row, _ = struct.unpack_from(order + "5h", data, at)
    columns = last_col - first_col + 1
    entries = struct.unpack_from(order + f"{columns * (last_row - first_row + 1)}H", data, at + 10)
    index = {}
    for k, glyph in enumerate(entries):
        if glyph != NO_GLYPH:
            index[(first_row + k // columns) * 256 + first_col + k % columns] = glyph
    return glyphs, index


def build_table():
    """The 256 glyphs, and for each code the font it came from (None: blank)."""
    glyphs, index = read_psf(SPLEEN.path)
    fill_glyphs, fill_index = read_pcf(TERMINUS.path)
    table, sources, missing = [], [], []
    for code, point in enumerate(cp437_code_points()):
        if code in ALWAYS_BLANK:
            table.append(bytes(HEIGHT))
            sources.append(None)
        elif point in index and code not in BOX_DRAWING:
            table.append(glyphs[index[point]])
            sources.append(SPLEEN)
        elif point in fill_index:
            table.append(fill_glyphs[fill_index[point]])
            sources.append(TERMINUS)
        else:
            missing.append(code)
    if missing:
        raise SystemExit(f"neither font has a glyph for the codes {ranges(missing)}")
    return table, sources


def ranges(codes):
    """1, 2, 5, 6, 7, 9 -> "1, 2, 5-7, 9": runs of three or more as a range."""
    runs = []
    for code in codes:
        if runs and runs[-1][1] == code - 1:
            runs[-1][1] = code
        else:
            runs.append([code, code])
    parts = []
    for first, last in runs:
        if last - first >= 2:
            parts.append(f"{first}-{last}")
        else:
            parts.extend(str(c) for c in range(first, last + 1))
    return ", ".join(parts)


def render_cpp(table, sources):
    filled = [code for code, source in enumerate(sources) if source is TERMINUS and code not in BOX_DRAWING]
    lines = [
        "// Generated by tools/make_font.py; regenerate rather than edit. The glyphs",
        "// come from two fonts, whose licences are in services/FONT-LICENSE:",
        f"// - {SPLEEN.credit}: every code not named below.",
        f"// - {TERMINUS.credit}: the box drawing pieces (179-218)",
        "//   and the codes Spleen lacks,",
        *textwrap.wrap(ranges(filled) + ".", width=76, initial_indent="//   ", subsequent_indent="//   "),
        "// Codes 0, 32 and 255 are blank.",
        '#include "services/font.hpp"',
        "",
        "namespace quendrafel {",
        "",
        "// One glyph a line reads better than wrapped rows.",
        "// clang-format off",
        "const std::array<std::array<std::uint8_t, 16>, 256> kFont8x16{{",
    ]
    points = cp437_code_points()
    for code, (glyph, source) in enumerate(zip(table, sources)):
        name = "blank" if source is None else f"U+{points[code]:04X} {source.name}"
        rows = ", ".join(f"0x{b:02X}" for b in glyph)
        lines.append(f"    {{{rows}}},  // {code} {name}")
    lines += ["}};", "// clang-format on", "", "}  // namespace quendrafel", ""]
    return "\n".join(lines)


def show(table, text):
    code_of = {point: code for code, point in enumerate(cp437_code_points())}
    codes = [code_of.get(ord(c), ord("?")) for c in text]
    for row in range(HEIGHT):
        print("  ".join("".join("#" if table[c][row] & (0x80 >> x) else "." for x in range(WIDTH)) for c in codes))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--output", default=str(DEFAULT_OUTPUT))
    parser.add_argument("--show", metavar="TEXT", help="print the glyphs of TEXT instead of writing")
    args = parser.parse_args()
    table, sources = build_table()
    if args.show is not None:
        show(table, args.show)
        return 0
    pathlib.Path(args.output).write_text(render_cpp(table, sources), encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
