# Reads a chart file as XML and prints what it holds: the faces with their
# colours, the symbols by shape and colour, the lines by style, and the texts.
# Coordinates that are not finite numbers are reported.
import collections
import math
import sys
import xml.dom.minidom

doc = xml.dom.minidom.parse(sys.argv[1])
svg = doc.documentElement
print("page", svg.getAttribute("width"), "x", svg.getAttribute("height"))
counts = collections.Counter()
for node in svg.getElementsByTagName("*"):
    for a in ("x", "y", "x1", "y1", "x2", "y2", "cx", "cy"):
        v = node.getAttribute(a)
        if v and not math.isfinite(float(v)):
            print("not finite:", node.toxml())
    if node.tagName == "polygon":
        counts["face " + node.getAttribute("fill")] += 1
    elif node.tagName == "rect":
        kind = "diamond" if node.getAttribute("transform") else "square"
        counts[kind + " " + node.getAttribute("style").split(";")[0]] += 1
    elif node.tagName == "circle":
        counts["circle " + node.getAttribute("fill")] += 1
    elif node.tagName == "line":
        counts["line " + node.getAttribute("stroke") + " " + node.getAttribute("stroke-width")] += 1
    elif node.tagName == "text":
        counts["text " + node.firstChild.data] += 1
for k in sorted(counts):
    print(" ", k, counts[k])
