# Every text of a chart lies inside the page (its extent estimated from the
# font size, Verdana being about 0.62 of the size wide per character), and
# no rectangle (a plot background) is drawn after a text that it covers.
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
rects = []
texts = []
order = 0


def walk(node, font):
    global order
    for child in node.childNodes:
        if child.nodeType != child.ELEMENT_NODE:
            continue
        f = float(child.getAttribute("font-size") or font)
        order += 1
        if child.tagName == "rect":
            x, y = float(child.getAttribute("x")), float(child.getAttribute("y"))
            rects.append((order, x, y, x + float(child.getAttribute("width")), y + float(child.getAttribute("height"))))
        elif child.tagName == "text":
            text = "".join(t.data for t in child.childNodes if t.nodeType == t.TEXT_NODE)
            x, y = float(child.getAttribute("x")), float(child.getAttribute("y"))
            n = float(child.getAttribute("textLength") or len(text) * f * 0.62)
            start = x - n if child.getAttribute("text-anchor") == "end" else x
            if "rotate(-90" in child.getAttribute("transform"):
                # Turned up: the text runs from y upwards, its letters left of x.
                box = (x - 0.8 * f, y - n - start + x, x + 0.2 * f, y - start + x)
            else:
                box = (start, y - 0.8 * f, start + n, y + 0.2 * f)
            texts.append((order, text, box))
            if box[0] < 0 or box[1] < 0 or box[2] > W or box[3] > H:
                bad.append("outside the page: %r at %s" % (text, ["%.0f" % v for v in box]))
        walk(child, f)


walk(svg, 26)
for o, text, (x1, y1, x2, y2) in texts:
    for ro, rx1, ry1, rx2, ry2 in rects:
        if ro > o and x1 < rx2 and rx1 < x2 and y1 < ry2 and ry1 < y2:
            bad.append("under a background: %r" % text)
print(sys.argv[1], "%d texts" % len(texts), "inside the page, above the backgrounds" if not bad else "")
for b in bad:
    print(" ", b)
