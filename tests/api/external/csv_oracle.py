"""Python's csv module as the oracle of the separated-text tests.

  csv_oracle.py read FILE ENCODING       prints the rows of FILE (";" and '"')
  csv_oracle.py write FILE QUOTING ROWS  writes ROWS with csv.writer (QUOTING:
                                         minimal or all) in code page 1252
Rows travel as hex: a line (or an argument item) per row, values in hex of
their UTF-8 bytes separated by blanks (commas in arguments), "-" when empty.
"""
import csv
import sys


def hex_of(value):
    return value.encode("utf-8").hex() if value else "-"


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "read":
        with open(path, newline="", encoding=sys.argv[3]) as f:
            for row in csv.reader(f, delimiter=";", quotechar='"'):
                print(" ".join(hex_of(v) for v in row))
    elif command == "write":
        quoting = {"minimal": csv.QUOTE_MINIMAL, "all": csv.QUOTE_ALL}[sys.argv[3]]
        rows = [[bytes.fromhex(v).decode("utf-8") if v != "-" else "" for v in item.split(",")]
                for item in sys.argv[4:]]
        with open(path, "w", newline="", encoding="cp1252") as f:
            csv.writer(f, delimiter=";", quotechar='"', quoting=quoting).writerows(rows)


main()
