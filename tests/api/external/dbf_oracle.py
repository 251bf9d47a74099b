"""dBase readers and writers of others as the oracles of the dBase tests.

  dbf_oracle.py read FILE      python3-dbfread reads FILE (and its memo file)
                               and prints a line of the fields (name, type,
                               length, decimals) and a line per record: its
                               deleted flag, then its values
  dbf_oracle.py write KIND FILE
                               python3-dbf writes FILE: KIND db3 (dBase III
                               with .dbt) or fp (FoxPro with .fpt, memo
                               blocks of 100 bytes), the rows of rows()
Items are hex of their UTF-8 text, "-" for none: numbers in the field's
decimals, dates as yyyy-mm-dd, logicals as True or False.
"""
import datetime
import sys


def hex_of(value):
    return str(value).encode("utf-8").hex() if value not in (None, "") else "-"


def text_of(field, value):
    if value is None:
        return None
    if field.type in "NF" and field.decimal_count:
        return f"{value:.{field.decimal_count}f}"
    if isinstance(value, datetime.date):
        return value.isoformat()
    return value


def read(path):
    import dbfread
    table = dbfread.DBF(path, encoding="cp1252", char_decode_errors="strict", load=True)
    print(" ".join(hex_of(item) for f in table.fields for item in (f.name, f.type, f.length, f.decimal_count)))
    for deleted, records in ((False, table.records), (True, table.deleted)):
        for record in records:
            print(" ".join([hex_of(deleted)] + [hex_of(text_of(f, record[f.name])) for f in table.fields]))


# What write() puts in: a memo over 64 KB, line ends, umlauts, a deleted record.
def rows():
    import dbf
    return [
        ("Müller", 3.25, 42, dbf.Date(2007, 12, 24), True, "Ä" * 70000),
        ("Blank", None, None, None, None, "two\r\nlines"),
        ("Gone", 1.0, 1, None, False, "deleted"),
        ("Last", -0.5, -7, dbf.Date(1999, 1, 2), False, ""),
    ]


def write(kind, path):
    import dbf
    specs = "NAME C(20); PRICE N(8,2); COUNT N(5,0); BORN D; OK L; NOTE M"
    options = {"memo_size": 100} if kind == "fp" else {}
    table = dbf.Table(path, specs, dbf_type=kind, codepage="cp1252", **options)
    table.open(dbf.READ_WRITE)
    for row in rows():
        table.append(row)
    dbf.delete(table[2])
    table.close()


if sys.argv[1] == "read":
    read(sys.argv[2])
else:
    write(sys.argv[2], sys.argv[3])
