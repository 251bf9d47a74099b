#!/usr/bin/env python3
"""The byte layout of every fixed record of the engine interface, computed
with struct from the documented offset tables, independently of the C++
constants: one line per field, "Record Field Offset Size", and one line
"Record * 0 Size" per record."""
import struct
import sys

# Each record: its fields in order as (name, struct code); padding as (None, "Nx").
RECORDS = {
    "TNvxColumnInfoRec": [("SourceColumn", "h"), ("Name", "41s"), ("Attributes", "B"), ("Formula", "256s"),
                          ("Detail", "256s"), ("Type", "H"), (None, "2x"), ("Size", "i"), ("Offset", "h"),
                          ("FieldSize", "h")],
    "TNvxKeySpec": [("Primary", "B"), ("Name", "41s"), ("Columns", "256s")],
    "TNvxCheckSpec": [(None, "2x"), ("Name", "41s"), (None, "1x"), ("Condition", "512s")],
    "TNvxIntegrityRuleSpec": [("Name", "41s"), ("ParentTable", "45s"), ("ParentColumns", "256s"),
                              ("ChildColumns", "256s"), ("UpdateActionRead", "h"), ("UpdateAction", "h"),
                              ("DeleteAction", "h")],
    "TNvxTableSpec": [("Name", "256s"), ("Level", "h"), ("LanguageDriver", "4s"), ("Encryption", "B"),
                      (None, "1x"), ("Capacity", "i")],
    "TNvxTableInfoRec": [("RecordCount", "I"), ("ColumnCount", "h"), ("RecordSize", "h"), ("DataKb", "i"),
                         ("TotalKb", "i"), ("State", "B"), ("BlobIntact", "B"), (None, "2x")],
    "TNvxIndexInfoRec": [("Name", "144s"), ("KeyLength", "h"), ("Figure1", "h"), ("Figure2", "h"),
                         ("Capacity", "q"), ("Figure3", "i")],
    "TNvxFulltextIndexRec": [("Name", "41s"), ("Definition", "1024s"), ("Dictionary", "41s")],
    "TNvxFulltextSearchRec": [("KeywordColumn", "90s"), ("Tables", "512s"), ("SearchText", "512s"),
                              ("WordChars", "512s"), ("Further", "8s"), ("Value", "h")],
    "TNvxRelationSpec": [("Partner", "90s"), ("Column", "82s"), ("Columns", "512s"), ("FirstText", "512s"),
                         ("SecondText", "512s"), ("Flag", "B"), (None, "1x"), ("ExtraColumn", "82s"),
                         ("FirstNumber", "i"), ("SecondNumber", "i"), ("Options", "5s"), (None, "3x"),
                         ("Results", "12s")],
    "TNvxSessionSettings": [("HostText1", "257s"), ("PrivateDir", "128s"), (None, "3x"),
                            ("ConnectionNumber", "i"), ("ConnectionName", "41s"), ("HostText2", "257s")],
}


def main(output):
    lines = []
    for record, fields in RECORDS.items():
        layout = "<"
        for name, code in fields:
            if name is not None:
                lines.append(f"{record} {name} {struct.calcsize(layout)} {struct.calcsize('<' + code)}")
            layout += code
        lines.append(f"{record} * 0 {struct.calcsize(layout)}")
    with open(output, "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
