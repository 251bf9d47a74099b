#!/usr/bin/env python3
"""Writes global-records.bin from global-records.tsv: the 42 procedures of
":LmxGlobal" as 642-byte member records, laid out as the data window's
declarations are (../controller/make_declarations.py)."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "controller"))
from make_declarations import record  # noqa: E402


def main():
    with open(os.path.join(HERE, "global-records.tsv"), encoding="utf-8") as source:
        rows = [line.rstrip("\n").split("\t") for line in source if line.strip() and not line.startswith("#")]
    with open(os.path.join(HERE, "global-records.bin"), "wb") as target:
        for row in rows:
            target.write(record(row))


if __name__ == "__main__":
    main()
