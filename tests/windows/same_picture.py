#!/usr/bin/env python3
"""Compares a window capture with a picture of the headless host.

    same_picture.py CAPTURE.gray WIDTH HEIGHT EXPECTED.pbm [--below-status-line]

CAPTURE.gray is the whole window, 8-bit grey; it must show the 640 x 480
picture at a whole scale, crisp black and white. With --below-status-line
text row 1 (the status line, whose countdown runs on) is left out. Exit 0
when every pixel compared matches; otherwise says what differs and exits 1.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
from pictures import HEIGHT, WIDTH, read_capture, report_difference  # noqa: E402


def read_pbm(path):
    data = open(path, "rb").read()
    header = b"P4\n640 480\n"
    if not data.startswith(header) or len(data) != len(header) + WIDTH * HEIGHT // 8:
        sys.exit(f"{path} is not a 640 x 480 PBM picture")
    bits = bytearray()
    for byte in data[len(header) :]:
        bits += bytes((~byte >> (7 - b)) & 1 for b in range(8))  # PBM's 1 is black
    return bits


def main(argv):
    if len(argv) not in (4, 5):
        sys.exit(__doc__)
    bits, problem = read_capture(argv[0], int(argv[1]), int(argv[2]))
    if bits is None:
        print(problem)
        return 1
    wanted = read_pbm(argv[3])
    first = WIDTH * 16 if argv[4:] == ["--below-status-line"] else 0
    return report_difference(bits, wanted, "the picture", 3, first, show_wanted=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
