#!/usr/bin/env python3
"""What the game's window shows as text, read with the window test's glyphs.

    screen_rows.py CAPTURE.gray WIDTH HEIGHT ROW...

prints each text row (1 to 30) on a line of its own, trailing blanks cut;
exits 1 when the capture is not a crisp picture of the game's screen.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
import pictures  # noqa: E402


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    bits, problem = pictures.read_capture(argv[0], int(argv[1]), int(argv[2]))
    if bits is None:
        print(problem, file=sys.stderr)
        return 1
    for row in argv[3:]:
        print(pictures.text_row(bits, int(row)).rstrip())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
