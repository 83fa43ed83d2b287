#!/usr/bin/env python3
"""The window test's game folder and the pictures the game must show on it.

    pictures.py fixture FOLDER [--no-sprites]
        writes LEV.INI, the level and (unless told not to) the five sprites
    pictures.py check SCENE CAPTURE.gray WIDTH HEIGHT FOLDER
        exit 0 when the capture (8-bit grey, the whole window) shows SCENE at
        a whole scale; otherwise says what differs and exits 1

Scenes: intermission, start (the first frames: both craft on the start cell),
apart (player 1 on the start cell, player 2 somewhere else), paused, won (the
flag taken, the win line on row 2), victory.

Every expected picture is drawn here from the fixture's own files and the
font table of services/font8x16.cpp, by the screen rules of the game: text
cells are opaque 8 x 16 glyphs, tiles are the sprite files' pictures.
"""

import os
import re
import sys

WIDTH, HEIGHT = 640, 480
HERE = os.path.dirname(os.path.abspath(__file__))
FONT_SOURCE = os.path.join(HERE, "..", "..", "services", "font8x16.cpp")

LEVEL_LIST_NAME = "Erste.lev"  # as LEV.INI names it and the intermission shows it
LEVEL_FILE = "erste.LEV"  # on disk: names match whatever their case
START = (15, 9)
FLAG = (14, 9)  # Left sets dx -3: one frame takes the centre from (300, 180) into this cell
STONE, FLAG_KIND, POINT, PAD, START_KIND = 1, 2, 3, 4, 5
SPRITE_FILES = ["Obj.spr", "Stein.spr", "Fahne.spr", "Point.spr", "Land.spr"]

STATUS_PREFIX = "Pelmarokvendist Quendrafel     Objects: "
WIN_LINE = "Gewonnen: Quendrafel"


# ---------------------------------------------------------------- fixture


def level_cells():
    cells = {START: START_KIND, FLAG: FLAG_KIND}
    for column in range(1, 31):
        # Row 1 lies partly under text row 2, where the win line covers it.
        cells[(column, 1)] = [STONE, POINT, PAD, 0][column % 4]
        if column % 2 == 0 and 2 <= column <= 29:
            cells[(column, 18)] = POINT
    for row in range(2, 19):
        cells[(1, row)] = STONE
        cells[(30, row)] = STONE
    # Neighbours of the flag: taking it blanks 21 x 21 pixels, the top pixel
    # row of the stone below and the top-left pixel of the pad beside that.
    cells[(14, 10)] = STONE
    cells[(15, 10)] = PAD
    cells[(13, 9)] = POINT
    # Values that mean nothing draw nothing: a digit, a line break, 255, 6.
    cells.update({(5, 5): 48, (6, 6): 13, (7, 7): 255, (8, 8): 6})
    return cells


def level_bytes(cells):
    return bytes(cells.get((1 + k // 18, 1 + k % 18), 0) for k in range(540))


def sprite_bytes(name):
    """Recognisable pictures, byte k being pixel (k div 20, k mod 20)."""
    pixel = {
        "Obj.spr": lambda x, y: x in (0, 19) or y in (0, 19) or x == y,
        "Stein.spr": lambda x, y: (x // 4 + y // 4) % 2 == 0,
        "Fahne.spr": lambda x, y: (x == 3 and 2 <= y <= 18) or (4 <= x <= 14 and 2 <= y <= 8),
        "Point.spr": lambda x, y: (x - 9.5) ** 2 + (y - 9.5) ** 2 <= 30,
        "Land.spr": lambda x, y: y >= 16 or x == 0,
    }[name]
    data = bytes(pixel(k // 20, k % 20) for k in range(400))
    if name == "Obj.spr":
        return bytes(ord("0") + b for b in data)  # only the lowest bit counts
    if name == "Land.spr":
        return data[:300]  # columns 15 to 19 come out solid
    return data


def make_fixture(folder, with_sprites):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "LEV.INI"), "wb") as f:
        f.write(LEVEL_LIST_NAME.encode() + b"\r\n")
    with open(os.path.join(folder, LEVEL_FILE), "wb") as f:
        f.write(level_bytes(level_cells()))
    if with_sprites:
        for name in SPRITE_FILES:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(sprite_bytes(name))


# ---------------------------------------------------------------- drawing


def load_font():
    glyphs = {}
    pattern = re.compile(r"^\s*\{((?:0x[0-9A-Fa-f]{2},\s*){15}0x[0-9A-Fa-f]{2})\},\s*//\s*(\d+)\b")
    with open(FONT_SOURCE, encoding="utf-8") as f:
        for line in f:
            m = pattern.match(line)
            if m:
                glyphs[int(m.group(2))] = bytes(int(v, 16) for v in m.group(1).split(","))
    if sorted(glyphs) != list(range(256)):
        sys.exit(f"could not read 256 glyphs from {FONT_SOURCE}")
    return glyphs


FONT = load_font()


class Screen:
    def __init__(self):
        self.px = bytearray(WIDTH * HEIGHT)  # 0 or 1

    def set(self, x, y, v):
        self.px[y * WIDTH + x] = v

    def get(self, x, y):
        return self.px[y * WIDTH + x]

    def text(self, row, column, text):
        for i, ch in enumerate(text):
            glyph = FONT[ord(ch)]
            left, top = 8 * (column - 1 + i), 16 * (row - 1)
            for r in range(16):
                for b in range(8):
                    self.set(left + b, top + r, (glyph[r] >> (7 - b)) & 1)

    def image(self, left, top, picture, xor):
        for (x, y), v in picture.items():
            self.set(left + x, top + y, (self.get(left + x, top + y) ^ v) if xor else v)

    def box(self, x1, y1, x2, y2, v):
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                self.set(x, y, v)


def find_file(folder, name):
    """The folder's file of that name in any case, as the game looks it up."""
    matches = sorted(e for e in os.listdir(folder) if e.upper() == name.upper())
    return os.path.join(folder, matches[0]) if matches else None


def sprite_picture(folder, name):
    path = find_file(folder, name)
    data = open(path, "rb").read() if path else b""  # a missing file is created empty
    return {(k // 20, k % 20): (data[k] if k < len(data) else -1) & 1 for k in range(400)}


def sprites(folder):
    craft, stone, flag, point, pad = (sprite_picture(folder, n) for n in SPRITE_FILES)
    marked = dict(craft)
    for x in range(6, 13):
        for y in range(7, 13):
            marked[(x, y)] = 1
    return {"craft": craft, "marked": marked, STONE: stone, FLAG_KIND: flag, POINT: point, PAD: pad}


def playfield(folder, images):
    screen = Screen()
    data = open(find_file(folder, LEVEL_FILE), "rb").read()
    for k in range(540):
        kind = data[k] if k < len(data) else -1
        if kind in (STONE, FLAG_KIND, POINT, PAD):
            screen.image(20 * (1 + k // 18), 20 * (1 + k % 18), images[kind], xor=True)
    return screen


def number_text(value):
    return f"{'-' if value < 0 else ' '}{abs(value)}"


def status_line(objects, countdown):
    return STATUS_PREFIX + number_text(objects) + " " + number_text(countdown) + " " * 8


def intermission_rows(level, name, points, lives):
    rows = ["Travunelkossbrand Quendrafel for two players"]

    def labelled(label, value):
        p = len(label)
        return label + " " * (14 - p % 14) + number_text(value) + " "  # print zone, then printNumber

    rows.append(labelled("Level: ", level))
    rows.append(name)
    for player in (1, 2):
        rows.append(labelled(f"Punkte Spieler {player}: ", points))
        rows.append(labelled(f"Leben Spieler {player}: ", lives))
    return rows


# ---------------------------------------------------------------- reading the window

READABLE = {}
for code in list(range(32, 127)) + list(range(256)):
    READABLE.setdefault(FONT[code], chr(code) if 32 <= code < 127 else "\ufffd")


def text_row(bits, row):
    """What text row `row` of a 640 x 480 picture reads as, by exact glyphs."""
    out = []
    for column in range(80):
        cell = bytes(
            sum(bits[(16 * (row - 1) + r) * WIDTH + 8 * column + b] << (7 - b) for b in range(8)) for r in range(16)
        )
        out.append(READABLE.get(cell, "?"))
    return "".join(out)


def read_capture(path, width, height):
    """The window's picture at one pixel per game pixel, or a reason why not."""
    data = open(path, "rb").read()
    if len(data) != width * height:
        return None, f"capture holds {len(data)} bytes, expected {width * height}"
    scale = width // WIDTH
    if scale < 1 or width != WIDTH * scale or height != HEIGHT * scale:
        return None, f"window is {width} x {height}, not 640 x 480 at a whole scale"
    if data.translate(None, b"\x00\xff"):
        return None, "the window shows grey: not a crisp black and white picture"
    bits = bytearray()
    for y in range(HEIGHT):
        row = data[y * scale * width : (y * scale + 1) * width]
        for d in range(1, scale):
            if data[(y * scale + d) * width : (y * scale + d + 1) * width] != row:
                return None, f"pixel row {y} is not {scale} window rows alike"
        first = row[0::scale]
        for d in range(1, scale):
            if row[d::scale] != first:
                return None, f"pixel row {y} is not {scale} window columns alike"
        bits += first.translate(bytes([1 if v == 255 else 0 for v in range(256)]))
    return bits, None


# ---------------------------------------------------------------- scenes


def countdown_on(bits, objects):
    """The countdown of the status line the window shows, if the line is right."""
    line = text_row(bits, 1)
    m = re.fullmatch(re.escape(STATUS_PREFIX + number_text(objects) + " ") + r" ([1-9][0-9]{0,3}) {8} *", line)
    if not m or not 1 <= int(m.group(1)) <= 2999:
        return None
    return int(m.group(1))


def expected(scene, folder, bits):
    images = sprites(folder)
    if scene == "intermission":
        screen = Screen()
        for row, text in enumerate(intermission_rows(1, LEVEL_LIST_NAME, 0, 3), start=1):
            screen.text(row, 1, text)
        return screen, None
    if scene == "victory":
        screen = Screen()
        for i in range(1, 31):
            for j in range(1, 19):
                screen.image(20 * i, 20 * j, images["craft"], xor=True)
        screen.text(1, 1, "Cool: Quendrafel for two players wurde geschafft!!!!")
        screen.text(2, 1, "*" * 12)
        return screen, None

    screen = playfield(folder, images)
    # Even when won: the last frame's status line was printed before its cell
    # effects took the flag.
    objects = 1
    countdown = countdown_on(bits, objects)
    if countdown is None:
        return None, f"row 1 reads {text_row(bits, 1).rstrip()!r}, not a status line with {objects} objects"
    screen.text(1, 1, status_line(objects, countdown))
    if scene == "start":
        # Both craft on the start cell's corner; player 2's, drawn last, covers player 1's.
        screen.image(START[0] * 20 - 10, START[1] * 20 - 10, images["marked"], xor=False)
    elif scene == "won":
        screen.box(FLAG[0] * 20, FLAG[1] * 20, FLAG[0] * 20 + 20, FLAG[1] * 20 + 20, 0)
        screen.text(2, 1, WIN_LINE)
    elif scene == "apart":
        # Player 1's craft on the start cell's corner, player 2's anywhere else.
        start_left, start_top = START[0] * 20 - 10, START[1] * 20 - 10
        screen.image(start_left, start_top, images["craft"], xor=False)
        place = find_image(bits, screen, images["marked"])
        if place is None or place == (start_left, start_top):
            return None, "player 1's craft is not alone on the start, or player 2's is not drawn whole elsewhere"
        screen.image(place[0], place[1], images["marked"], xor=False)
    elif scene != "paused":  # paused: the bare playfield, no craft
        sys.exit(f"unknown scene {scene}")
    return screen, None


def find_image(bits, screen, picture):
    """Where the capture differs from the screen only by the 20 x 20 picture
    drawn over it: its top-left corner, or None."""
    wrong = [i for i in range(WIDTH * HEIGHT) if bits[i] != screen.px[i]]
    if not wrong:
        return None
    xs = [i % WIDTH for i in wrong]
    ys = [i // WIDTH for i in wrong]
    for top in range(max(ys) - 19, min(ys) + 1):
        for left in range(max(xs) - 19, min(xs) + 1):
            if left < 0 or top < 0 or left + 20 > WIDTH or top + 20 > HEIGHT:
                continue
            if all(bits[(top + y) * WIDTH + left + x] == v for (x, y), v in picture.items()):
                return left, top
    return None


def report_difference(bits, wanted, what, rows, first=0, show_wanted=False):
    """0 when the capture's pixels from index first on are the wanted ones;
    otherwise prints how many differ, where, and what text rows 1 to rows
    read (beside what they should read, with show_wanted), and gives 1."""
    wrong = [i for i in range(first, WIDTH * HEIGHT) if bits[i] != wanted[i]]
    if not wrong:
        return 0
    xs = [i % WIDTH for i in wrong]
    ys = [i // WIDTH for i in wrong]
    print(f"{len(wrong)} pixels differ from {what}, within x {min(xs)}..{max(xs)}, y {min(ys)}..{max(ys)}")
    for row in range(1, rows + 1):
        line = f"  text row {row} reads {text_row(bits, row).rstrip()!r}"
        if show_wanted:
            line += f", should read {text_row(wanted, row).rstrip()!r}"
        print(line)
    return 1


def check(scene, capture, width, height, folder):
    bits, problem = read_capture(capture, width, height)
    if bits is None:
        print(problem)
        return 1
    screen, problem = expected(scene, folder, bits)
    if screen is None:
        print(problem)
        return 1
    return report_difference(bits, screen.px, f"the {scene} picture", 7)


def main(argv):
    if len(argv) >= 2 and argv[0] == "fixture":
        make_fixture(argv[1], "--no-sprites" not in argv[2:])
        return 0
    if len(argv) == 6 and argv[0] == "check":
        return check(argv[1], argv[2], int(argv[3]), int(argv[4]), argv[5])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
