#!/usr/bin/env python3
"""Writes declarations.bin from declarations.tsv: the data window's 38 window
commands and 21 record commands as 642-byte member records (little-endian;
texts in code page 1252, zero-padded): id 2, name 41, alias 41, parameters
256, count 2, flags 1, zero 1, result type 41, description 257."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def field(text, size):
    data = text.encode("cp1252")
    assert len(data) < size, text
    return data + b"\0" * (size - len(data))


def record(row):
    ident, name, alias, parameters, count, result, description = row
    data = (struct.pack("<H", int(ident)) + field(name, 41) + field(alias, 41) + field(parameters, 256) +
            struct.pack("<HBB", int(count), 0, 0) + field(result, 41) + field(description, 257))
    assert len(data) == 642
    return data


def main():
    with open(os.path.join(HERE, "declarations.tsv"), encoding="utf-8") as source:
        rows = [line.rstrip("\n").split("\t") for line in source if line.strip() and not line.startswith("#")]
    with open(os.path.join(HERE, "declarations.bin"), "wb") as target:
        for row in rows:
            target.write(record(row))


if __name__ == "__main__":
    main()
