# Every SVG the comparison wrote parses as XML; lists them with their root element.
import glob, xml.dom.minidom
for f in sorted(glob.glob('*.svg')):
    print(f, xml.dom.minidom.parse(f).documentElement.tagName)
