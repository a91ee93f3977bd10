# Checks that a chart or bar plot can be read: every text lies inside the
# page, no text overprints another, no rectangle (a plot background) is
# drawn after a text that it covers, no label (a text of stroke width 1)
# runs over the edge of a frame or a bar, and no point symbol whose centre
# lies in a frame reaches out of it. The extent of a text is estimated from
# its font size, Verdana being about 0.62 of the size wide per character.
import math
import os
import re
import shutil
import sys
import xml.dom.minidom

# The chart is kept for a look at it where the test run keeps its artifacts.
if os.environ.get("XOL_ARTIFACTS"):
    os.makedirs(os.environ["XOL_ARTIFACTS"], exist_ok=True)
    shutil.copy(sys.argv[1], os.environ["XOL_ARTIFACTS"])

doc = xml.dom.minidom.parse(sys.argv[1])
svg = doc.documentElement
W, H = float(svg.getAttribute("width")), float(svg.getAttribute("height"))
bad = []
rects = []  # (order, box): frames and bars
symbols = []  # (centre, box) of circles, squares and diamonds
texts = []  # (order, text, box, label)
order = 0


def number(node, name):
    return float(node.getAttribute(name))


def turned_box(x, y, w, h, transform):
    """The box of a rectangle turned by its rotate(a cx,cy), and its centre."""
    corners = [(x, y), (x + w, y), (x, y + h), (x + w, y + h)]
    found = re.search(r"rotate\(\s*([-\d.]+)[ ,]+([-\d.]+)[ ,]+([-\d.]+)", transform or "")
    if found:
        a, cx, cy = (float(v) for v in found.groups())
        c, s = math.cos(math.radians(a)), math.sin(math.radians(a))
        corners = [(cx + (px - cx) * c - (py - cy) * s, cy + (px - cx) * s + (py - cy) * c) for px, py in corners]
    xs, ys = [p[0] for p in corners], [p[1] for p in corners]
    return ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2), (min(xs), min(ys), max(xs), max(ys))


def walk(node, font):
    global order
    for child in node.childNodes:
        if child.nodeType != child.ELEMENT_NODE:
            continue
        f = float(child.getAttribute("font-size") or font)
        order += 1
        if child.tagName == "rect":
            x, y, w, h = (number(child, a) for a in ("x", "y", "width", "height"))
            centre, box = turned_box(x, y, w, h, child.getAttribute("transform"))
            # Squares and diamonds of points are square and small.
            if w == h and w < 60:
                symbols.append((centre, box))
            else:
                rects.append((order, box))
        elif child.tagName == "circle":
            cx, cy, r = (number(child, a) for a in ("cx", "cy", "r"))
            symbols.append(((cx, cy), (cx - r, cy - r, cx + r, cy + r)))
        elif child.tagName == "text":
            text = "".join(t.data for t in child.childNodes if t.nodeType == t.TEXT_NODE).strip()
            x, y = number(child, "x"), number(child, "y")
            n = float(child.getAttribute("textLength") or len(text) * f * 0.62)
            start = x - n if child.getAttribute("text-anchor") == "end" else x
            if "rotate(-90" in child.getAttribute("transform"):
                # Turned up: the text runs from y upwards, its letters left of x.
                box = (x - 0.8 * f, y - n - start + x, x + 0.2 * f, y - start + x)
            else:
                box = (start, y - 0.8 * f, start + n, y + 0.2 * f)
            texts.append((order, text, box, child.getAttribute("stroke-width") == "1"))
            if box[0] < 0 or box[1] < 0 or box[2] > W or box[3] > H:
                bad.append("outside the page: %r at %s" % (text, ["%.0f" % v for v in box]))
        walk(child, f)


def meet(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def holds(outer, inner):
    return outer[0] <= inner[0] and outer[1] <= inner[1] and inner[2] <= outer[2] and inner[3] <= outer[3]


walk(svg, 26)
for i, (o, text, box, label) in enumerate(texts):
    for ro, rbox in rects:
        if ro > o and meet(box, rbox):
            bad.append("under a background: %r" % text)
        elif label and meet(box, rbox) and not holds(rbox, box):
            bad.append("over the edge of a frame or bar: %r" % text)
    for _, other, obox, _ in texts[i + 1:]:
        if text and other and meet(box, obox):
            bad.append("text over text: %r and %r" % (text, other))
for (cx, cy), box in symbols:
    for _, frame in rects:
        if frame[0] <= cx <= frame[2] and frame[1] <= cy <= frame[3] and not holds(frame, box):
            bad.append("point half outside its frame at %.0f,%.0f" % (cx, cy))
            break
print(sys.argv[1], "%d texts" % len(texts), "can be read" if not bad else "")
for b in bad:
    print(" ", b)
