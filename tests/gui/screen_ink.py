#!/usr/bin/env python3
"""Reads a screenshot for the window tests, in grey levels or in colour
(ImageMagick's convert turns it into a PGM or PPM image): where the main
window's text frame lies, the longest vertical stroke of ink in a rectangle,
how many pixels of a rectangle are not white, and how many are of a colour.
Coordinates are those of the screen; a rectangle is given by its left, top,
right and bottom edges, the last two excluded.

  screen_ink.py frame SHOT X Y WIDTH HEIGHT   the rows inside the text frame
                                              of the window at X, Y
  screen_ink.py stroke SHOT LEFT TOP RIGHT BOTTOM   the longest vertical run
                                              of dark pixels, in pixels
  screen_ink.py ink SHOT LEFT TOP RIGHT BOTTOM      the number of pixels that
                                              are not white
  screen_ink.py colour SHOT LEFT TOP RIGHT BOTTOM RED GREEN BLUE   the number
                                              of pixels of about that colour
"""
import subprocess
import sys

DARK = 100  # a pixel of a stroke: darker than one that a stroke covers by half
WHITE = 240  # lighter pixels count as the white of the view


def grey(shot, colour=False):
    kind = ["-depth", "8", "ppm:-"] if colour else ["-colorspace", "Gray", "-depth", "8", "pgm:-"]
    data = subprocess.run(["convert", shot] + kind, check=True, capture_output=True).stdout
    fields, at = [], 0
    while len(fields) < 4:  # P5 or P6, width, height, largest value
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:]
    if colour:
        return width, height, lambda x, y: tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3])
    return width, height, lambda x, y: pixels[y * width + x]


def frame(shot, x, y, w, h):
    _, _, px = grey(shot)
    # The frame's top and bottom borders are rows of one grey across the
    # window; the inside starts white.
    left, right = x + w * 3 // 10, x + w * 7 // 10
    def uniform(row):
        first = px(left, row)
        return all(px(c, row) == first for c in range(left, right)), first
    borders = []
    for row in range(y, y + h):
        same, value = uniform(row)
        if same and value != 255:
            borders.append((row, value))
    for i, (row, value) in enumerate(borders):
        below_same, below = uniform(row + 1)
        if below_same and below == 255:
            bottom = [r for r, v in borders[i + 1:] if v == value]
            if bottom:
                return row + 1, bottom[-1]
    raise SystemExit("no text frame found")


def stroke(shot, left, top, right, bottom):
    _, _, px = grey(shot)
    longest = 0
    for c in range(left, right):
        run = 0
        for r in range(top, bottom):
            run = run + 1 if px(c, r) < DARK else 0
            longest = max(longest, run)
    return longest


def ink(shot, left, top, right, bottom):
    _, _, px = grey(shot)
    return sum(1 for r in range(top, bottom) for c in range(left, right) if px(c, r) < WHITE)


def colour(shot, left, top, right, bottom, *rgb):
    _, _, px = grey(shot, colour=True)
    near = lambda p: all(abs(a - b) <= 30 for a, b in zip(p, rgb))
    return sum(1 for r in range(top, bottom) for c in range(left, right) if near(px(c, r)))


if __name__ == "__main__":
    what, shot, *numbers = sys.argv[1:]
    numbers = [int(n) for n in numbers]
    if what == "frame":
        print(*frame(shot, *numbers))
    elif what == "stroke":
        print(stroke(shot, *numbers))
    elif what == "ink":
        print(ink(shot, *numbers))
    elif what == "colour":
        print(colour(shot, *numbers))
    else:
        raise SystemExit("unknown request " + what)
