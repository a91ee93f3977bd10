# Reads the picture as XML and checks that every text starts on the page;
# with node coordinates (x and y of node 0, of node 1, ...) also checks that
# each node's branch starts where they say.
import sys
import xml.dom.minidom

doc = xml.dom.minidom.parse(sys.argv[1])
for t in doc.getElementsByTagName("text"):
    if float(t.getAttribute("x")) < 0:
        print("text left of the page:", t.toxml())
        sys.exit(1)
values = [float(v) for v in sys.argv[2:]]
starts = {(float(l.getAttribute("x1")), float(l.getAttribute("y1"))) for l in doc.getElementsByTagName("line")
          if l.getAttribute("y1") == l.getAttribute("y2")}
for node in range(len(values) // 2):
    where = (values[2 * node], values[2 * node + 1])
    if where not in starts:
        print("node", node, "at", where, "has no branch there")
        sys.exit(1)
print("well-formed" + (", %d nodes in place" % (len(values) // 2) if values else ""))
