"""python3's xml.etree as the oracle of the XML data packet tests.

  xml_oracle.py FILE   prints a line of the FIELD attributes (attrname and
                       fieldtype, alternating), then a line per ROW with its
                       values in the FIELD order; each item in hex of its
                       UTF-8 bytes, "-" when empty.
"""
import sys
import xml.etree.ElementTree as ET


def hex_of(value):
    return value.encode("utf-8").hex() if value else "-"


root = ET.parse(sys.argv[1]).getroot()
fields = root.findall("./METADATA/FIELDS/FIELD")
names = [f.get("attrname") for f in fields]
print(" ".join(hex_of(v) for f in fields for v in (f.get("attrname"), f.get("fieldtype"))))
for row in root.findall("./ROWDATA/ROW"):
    print(" ".join(hex_of(row.get(name)) for name in names))
