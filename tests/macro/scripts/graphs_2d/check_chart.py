# Reads a chart as XML and checks that every number in it is finite and
# (unless "any" follows the file name) that each point symbol stands where
# its data place it. The chart of the script: cells of 300 x 200 pixels,
# separator 20, two columns and two rows. The ranges fill each cell's frame
# less an inset of the reach of its largest symbol: squares of size 4 and
# their outline in cell 0 0, joining lines 3 wide in cell 1 0, circles of
# radius 7 in cell 0 1.
import math
import re
import sys
import xml.dom.minidom

text = open(sys.argv[1]).read()
doc = xml.dom.minidom.parseString(text)
bad = re.findall(r'"[^"]*(?:nan|inf)[^"]*"', text)
if bad:
    print("not finite:", bad)
    sys.exit(1)

if len(sys.argv) > 2 and sys.argv[2] == "any":
    print("well-formed, finite")
    sys.exit(0)

W, H, sep = 300, 200, 20
x = [-2, -1, 0, 1, 2, 3]
y = [4, 1, 0, 1, 4, 9]


inset = {(0, 0): 5, (1, 0): 2, (0, 1): 7}


def place(col, row, xmin, xmax, ymin, ymax, px, py):
    m = inset[(col, row)]
    left = sep + (W + 2 * sep) * col + 15 + m
    top = sep + (H + 2 * sep) * row + m
    return ((px - xmin) * (W - 2 * m) / (xmax - xmin) + left, (ymax - py) * (H - 2 * m) / (ymax - ymin) + top)


rects = [(float(r.getAttribute("x")), float(r.getAttribute("y")), r.getAttribute("width"), r.getAttribute("transform"))
         for r in doc.getElementsByTagName("rect")]
circles = [(float(c.getAttribute("cx")), float(c.getAttribute("cy")), c.getAttribute("r"), c.getAttribute("fill"))
           for c in doc.getElementsByTagName("circle")]
lines = [tuple(float(l.getAttribute(a)) for a in ("x1", "y1", "x2", "y2")) for l in doc.getElementsByTagName("line")]


def near(a, b):
    return abs(a[0] - b[0]) < 0.01 and abs(a[1] - b[1]) < 0.01


# Cell 0 0: squares of size 4 have their corner 4 up and left of the point.
for i in range(6):
    cx, cy = place(0, 0, -2, 3, 0, 9, x[i], y[i])
    if not any(near((rx, ry), (cx - 4, cy - 4)) and w == "8" and not t for rx, ry, w, t in rects):
        print("cell 0 0: no square for point", i)
        sys.exit(1)
# Cell 1 0: each joining line starts at its point.
for i in range(5):
    start = place(1, 0, -2, 3, 0, 9, x[i], y[i])
    if not any(near(l[:2], start) for l in lines):
        print("cell 1 0: no line from point", i)
        sys.exit(1)
# Cell 0 1: point 0 a red circle of radius 2, point 1 a green square, point 2 a
# diamond turned about the point itself, point 3 a black circle.
p = [place(0, 1, -2, 3, 0, 9, x[i], y[i]) for i in range(6)]
checks = [
    any(near(c[:2], p[0]) and c[2] == "2" and c[3] == "rgb(255,0,0)" for c in circles),
    any(near((rx, ry), (p[1][0] - 3, p[1][1] - 3)) and w == "6" and not t for rx, ry, w, t in rects),
    any(near((rx, ry), (p[2][0] - 4, p[2][1] - 4)) and t == "rotate(45 %.3f,%.3f)" % p[2] for rx, ry, w, t in rects),
    any(near(c[:2], p[3]) and c[2] == "5" and c[3] == "rgb(0,0,0)" for c in circles),
]
if not all(checks):
    print("cell 0 1: symbols", checks)
    sys.exit(1)
print("well-formed, finite, points in place")
