#!/usr/bin/env python3
"""Draws the tool bar's icons (45 x 45), the recent files' tree mark and the
program's picture (of the banner and the about box) as PNG files into img/,
with nothing but the standard library. Run once from gui/resources/ when an
icon changes; the PNG files are kept in the tree."""
import math, struct, zlib, os

S = 4  # supersampling per pixel side


class Canvas:
    def __init__(self, size):
        self.n = size * S
        self.size = size
        self.px = [[(0, 0, 0, 0)] * self.n for _ in range(self.n)]

    def shade(self, inside, color):
        for y in range(self.n):
            row = self.px[y]
            for x in range(self.n):
                if inside((x + 0.5) / S, (y + 0.5) / S):
                    row[x] = color + (255,)

    def rect(self, x0, y0, x1, y1, color):
        self.shade(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, color)

    def line(self, x0, y0, x1, y1, width, color):
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy or 1e-9
        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
            return math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= width / 2
        self.shade(inside, color)

    def circle(self, cx, cy, r, color, ring=0):
        self.shade(lambda x, y: (ring == 0 or math.hypot(x - cx, y - cy) >= r - ring) and math.hypot(x - cx, y - cy) <= r, color)

    def polygon(self, pts, color):
        def inside(x, y):
            c = False
            for i in range(len(pts)):
                (ax, ay), (bx, by) = pts[i], pts[i - 1]
                if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                    c = not c
            return c
        self.shade(inside, color)

    def png(self, path):
        rows = []
        for y in range(self.size):
            row = bytearray([0])
            for x in range(self.size):
                acc = [0, 0, 0, 0]
                for sy in range(S):
                    for sx in range(S):
                        r, g, b, a = self.px[y * S + sy][x * S + sx]
                        acc[0] += r * a; acc[1] += g * a; acc[2] += b * a; acc[3] += a
                a = acc[3]
                row += bytes([acc[0] // a, acc[1] // a, acc[2] // a] if a else [0, 0, 0]) + bytes([a // (S * S)])
            rows.append(bytes(row))
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
        head = struct.pack(">IIBBBBB", self.size, self.size, 8, 6, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


BLACK, RED, GREEN, BLUE = (30, 30, 30), (200, 40, 40), (40, 150, 60), (40, 90, 190)
YELLOW, GREY, BROWN, WHITE = (230, 180, 40), (120, 120, 120), (140, 90, 40), (250, 250, 250)


def tree(c, color=BLACK, w=2.5, x0=8, x1=37, top=8, bottom=36):
    """A rooted tree of four leaves in the box."""
    xs = [x0 + i * (x1 - x0) / 3 for i in range(4)]
    a, b = ((xs[0] + xs[1]) / 2, top + 12), ((xs[2] + xs[3]) / 2, top + 12)
    root = ((a[0] + b[0]) / 2, bottom)
    for i, x in enumerate(xs):
        c.line(x, top, *(a if i < 2 else b), w, color)
    c.line(*a, *root, w, color)
    c.line(*b, *root, w, color)


def floppy(c, color):
    c.polygon([(6, 6), (33, 6), (39, 12), (39, 39), (6, 39)], color)
    c.rect(12, 6, 31, 16, WHITE)
    c.rect(11, 25, 34, 39, WHITE)


def letter_a(c, x, color):
    c.line(x, 36, x + 8, 9, 3, color)
    c.line(x + 8, 9, x + 16, 36, 3, color)
    c.line(x + 4, 26, x + 12, 26, 3, color)


def logo(c):
    """The program's picture (250 x 250): a rooted tree of six leaves, each
    leaf a coloured disc, drawn as the tree view draws trees."""
    leaves = [40, 74, 108, 142, 176, 210]
    tip = 200
    # Each node: its x and the rows of its children (a leaf by its index, a
    # node by its name); the rows of a node are the middle of its children's.
    nodes = {"ab": (150, [0, 1]), "ef": (170, [4, 5]), "def": (128, [3, "ef"]), "cdef": (95, [2, "def"]),
             "root": (55, ["ab", "cdef"])}
    def row(n):
        if isinstance(n, int):
            return leaves[n]
        rows = [row(k) for k in nodes[n][1]]
        return (min(rows) + max(rows)) / 2
    def x_of(n):
        return tip if isinstance(n, int) else nodes[n][0]
    w = 8
    for name, (x, kids) in nodes.items():
        ys = [row(k) for k in kids]
        c.line(x, min(ys), x, max(ys), w, BLACK)
        for k in kids:
            c.line(x, row(k), x_of(k), row(k), w, BLACK)
    c.line(22, row("root"), nodes["root"][0], row("root"), w, BLACK)
    for y, color in zip(leaves, (RED, YELLOW, GREEN, BLUE, BROWN, (130, 60, 160))):
        c.circle(tip + 14, y, 14, color)


def icons():
    out = {}
    def make(name, draw, size=45):
        c = Canvas(size); draw(c); out[name] = c
    make("OPENFILE.png", lambda c: (c.polygon([(4, 12), (17, 12), (20, 16), (40, 16), (40, 38), (4, 38)], BROWN),
                                    c.polygon([(8, 21), (44, 21), (38, 38), (4, 38)], YELLOW)))
    make("SAVEFILE.png", lambda c: (floppy(c, BLUE), c.line(15, 30, 30, 30, 2, BLACK), c.line(15, 35, 26, 35, 2, BLACK)))
    make("SAVETREE.png", lambda c: (floppy(c, GREEN), tree(c, BLACK, 2, 14, 31, 26, 38)))
    make("SEARCH.png", lambda c: (c.circle(18, 18, 12, BLUE, 4), c.line(27, 27, 40, 40, 6, BROWN)))
    make("JACKNIFE.png", lambda c: (tree(c, GREY, 2), [c.circle(x, y, 3, RED) for x, y in ((8, 8), (23, 20), (37, 8), (22.5, 36))]))
    make("BREMER.png", lambda c: (tree(c, BLACK, 2.5), c.rect(28, 24, 42, 36, YELLOW), c.line(31, 30, 39, 30, 2.5, BLACK)))
    make("treelength.png", lambda c: (tree(c, BLACK, 2.5, 8, 37, 4, 28), c.rect(4, 33, 41, 41, YELLOW),
                                      [c.line(x, 33, x, 37, 1.5, BLACK) for x in range(8, 41, 6)]))
    make("CONSENSE.png", lambda c: (tree(c, BLUE, 5), tree(c, WHITE, 1.5)))
    make("treefilter.png", lambda c: (c.polygon([(4, 6), (41, 6), (26, 24), (26, 40), (19, 36), (19, 24)], BLUE)))
    make("treeselect.png", lambda c: (tree(c, BLACK, 2.5, 4, 30), c.line(28, 30, 33, 38, 4, GREEN), c.line(33, 38, 43, 22, 4, GREEN)))
    make("drawtrees.png", lambda c: (tree(c, BLACK, 3), c.line(30, 40, 42, 28, 4, RED)))
    make("viewtrees.png", lambda c: (c.polygon([(2, 22.5), (12, 13), (33, 13), (43, 22.5), (33, 32), (12, 32)], WHITE),
                                     c.circle(22.5, 22.5, 8, BLUE), c.circle(22.5, 22.5, 3.5, BLACK),
                                     c.line(2, 22.5, 12, 13, 2, BLACK), c.line(12, 13, 33, 13, 2, BLACK), c.line(33, 13, 43, 22.5, 2, BLACK),
                                     c.line(2, 22.5, 12, 32, 2, BLACK), c.line(12, 32, 33, 32, 2, BLACK), c.line(33, 32, 43, 22.5, 2, BLACK)))
    make("cleartrees.png", lambda c: (tree(c, GREY, 2.5), c.line(8, 8, 37, 37, 5, RED), c.line(37, 8, 8, 37, 5, RED)))
    make("CLS.png", lambda c: (c.rect(4, 6, 41, 34, BLACK), c.rect(7, 9, 38, 31, WHITE), c.rect(18, 34, 27, 40, GREY),
                               c.line(13, 13, 32, 27, 4, RED), c.line(32, 13, 13, 27, 4, RED)))
    make("Naked.png", lambda c: (tree(c, BLACK, 1.5), [c.circle(x, y, 4, WHITE) for x, y in ((15.5, 20), (29.5, 20), (22.5, 36))],
                                 [c.circle(x, y, 4, BLACK, 1.5) for x, y in ((15.5, 20), (29.5, 20), (22.5, 36))]))
    make("locktrees.png", lambda c: (c.circle(22.5, 17, 10, GREY, 4), c.rect(8, 19, 37, 41, YELLOW), c.circle(22.5, 28, 3, BLACK),
                                     c.line(22.5, 28, 22.5, 36, 2.5, BLACK)))
    make("FONTRED.png", lambda c: (letter_a(c, 3, BLACK), c.line(28, 14, 42, 14, 4, RED)))
    make("FONTINC.png", lambda c: (letter_a(c, 3, BLACK), c.line(28, 14, 42, 14, 4, GREEN), c.line(35, 7, 35, 21, 4, GREEN)))
    make("PREVIOUS.png", lambda c: c.polygon([(4, 22.5), (22, 6), (22, 15), (41, 15), (41, 30), (22, 30), (22, 39)], BLUE))
    make("NEXT.png", lambda c: c.polygon([(41, 22.5), (23, 6), (23, 15), (4, 15), (4, 30), (23, 30), (23, 39)], BLUE))
    make("MINITREE.png", lambda c: tree(c, GREEN, 1.5, 2, 14, 2, 14), 16)
    make("ABOUT.png", logo, 250)
    return out


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    os.makedirs(os.path.join(here, "img"), exist_ok=True)
    for name, canvas in icons().items():
        canvas.png(os.path.join(here, "img", name))
