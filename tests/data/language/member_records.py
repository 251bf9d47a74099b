#!/usr/bin/env python3
"""Writes member_records.bin: three host member declaration records of 642
bytes each, packed field by field with the struct module, for the tests of the
record reader.

Layout (little-endian): number u16 @0, name 41 @2, German name 41 @43,
parameter list 256 @84, minimum argument count u16 @340, flags u8 @342, one
unused byte, result type name 41 @344, description 257 @385. Texts are code
page 1252, zero-padded.
"""
import pathlib
import struct

RECORD = struct.Struct("<H41s41s256sHBx41s257s")
assert RECORD.size == 642

ROWS = [
    (7, "Rate", "Bewerten", "var Stars: Integer[]; Note: String", 1, 0x02, "Integer",
     "Bewertet mit Sternen; Größe ändern"),
    (8, "Owner", "Besitzer", "", 0, 0x01, "Kunde", ""),
    (9, "Link", "Verbinden", "Other: Kunde; Mode: Integer[2, 3]", 2, 0x03, "", "D" * 256),
]


def main():
    data = b"".join(
        RECORD.pack(number, name.encode("cp1252"), german.encode("cp1252"), params.encode("cp1252"),
                    count, flags, result.encode("cp1252"), description.encode("cp1252"))
        for number, name, german, params, count, flags, result, description in ROWS)
    pathlib.Path(__file__).with_name("member_records.bin").write_bytes(data)


if __name__ == "__main__":
    main()
