# Reads a picture as XML and checks that every number in it is finite.
import re
import sys
import xml.dom.minidom

text = open(sys.argv[1]).read()
xml.dom.minidom.parseString(text)
bad = re.findall(r'"[^"]*(?:nan|inf)[^"]*"', text)
if bad:
    print("not finite:", bad)
    sys.exit(1)
print(sys.argv[1], "well-formed, finite")
