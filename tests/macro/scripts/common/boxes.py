# Reads an SVG page of landmark boxes as XML and prints what each box holds:
# its label, then its elements counted by kind, with the extent of its frame.
# Given a label after the file, also prints the centres of that box's
# landmarks. Page coordinates that are not finite numbers are reported.
import math
import sys
import xml.dom.minidom

doc = xml.dom.minidom.parse(sys.argv[1])
svg = doc.documentElement
print("page", svg.getAttribute("width"), "x", svg.getAttribute("height"))
KINDS = [
    ("frame", "line", 'stroke-width="2" stroke="rgb(0,0,0)"'),
    ("bw-frame", "line", 'stroke-width="3" stroke="rgb(0,0,0)"'),
    ("back", "line", 'stroke-width="1" stroke="rgb(160,160,160)"'),
    ("grid", "line", 'stroke-width="1" stroke="rgb(0,0,0)"'),
    ("point", "circle", 'fill="red"'),
    ("bw-point", "circle", 'fill="black"'),
    ("grey", "circle", 'fill="gray"'),
    ("line", "line", 'stroke="rgb(255,0,0)"'),
    ("bw-line", "line", 'stroke-width="5" stroke="rgb(100,100,100)"'),
    ("dashed", "line", "stroke-dasharray"),
    ("apo", "line", 'stroke="rgb(0,0,255)"'),
    ("bw-apo", "line", 'stroke-width="3" stroke="rgb(160,160,160)"'),
    ("child", "line", 'stroke="rgb(0,255,0)"'),
    ("number", "text", 'font-size="8"'),
    ("number", "text", 'font-size="6"'),
]
boxes = []
for node in svg.getElementsByTagName("*"):
    text = node.toxml()
    for a in ("x", "y", "x1", "y1", "x2", "y2", "cx", "cy"):
        v = node.getAttribute(a)
        if v and not math.isfinite(float(v)):
            print("not finite:", text)
    if node.tagName == "text" and node.getAttribute("font-size") == "12":
        boxes.append((node.firstChild.data.strip(), {}, [], []))
        continue
    if not boxes:
        continue
    label, counts, frame, points = boxes[-1]
    for name, tag, mark in KINDS:
        if node.tagName == tag and mark in text:
            counts[name] = counts.get(name, 0) + 1
            if name.endswith("frame"):
                frame += [(float(node.getAttribute(a)), float(node.getAttribute(b))) for a, b in (("x1", "y1"), ("x2", "y2"))]
            if name.endswith("point"):
                points.append((node.getAttribute("cx"), node.getAttribute("cy")))
            break
names = []
for name, _, _ in KINDS:
    if name not in names:
        names.append(name)
for label, counts, frame, points in boxes:
    extent = ""
    if frame:
        xs = [p[0] for p in frame]
        ys = [p[1] for p in frame]
        extent = " (frame %gx%g)" % (max(xs) - min(xs), max(ys) - min(ys))
    print(label + ":", " ".join("%s %d" % (k, counts[k]) for k in names if k in counts) + extent)
    if label in sys.argv[2:]:
        print("  landmarks at", " ".join("%s,%s" % p for p in points))
