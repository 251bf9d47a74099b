#!/usr/bin/env python3
"""Reference values for Round, from Python's decimal and round().
Usage: misc_oracle.py OUTPUT_FILE

Lines:
  O text places result   places 1-3: decimal ROUND_HALF_UP of the 15-digit
                         text (result in float.hex); places 0: round(), halves to even
"""
import decimal
import sys

NUMBERS = ["0", "0.5", "1.5", "2.5", "3.5", "-0.5", "-2.5", "-3.5", "2.25", "2.35", "1.005", "1.015",
           "-1.005", "0.125", "0.0625", "123.4565", "-123.4565", "99.995", "1e-7",
           "1234567.891", "-0.049", "0.05", "7.45", "-7.45", "1e15", "-1e15"]


def lines():
    for text in NUMBERS:
        x = float(text)
        yield f"O {text} 0 {round(x)}"
        digits = decimal.Decimal("%.15g" % x)
        for places in (1, 2, 3):
            quantum = decimal.Decimal(1).scaleb(-places)
            yield f"O {text} {places} {float(digits.quantize(quantum, rounding=decimal.ROUND_HALF_UP)).hex()}"


def main():
    with open(sys.argv[1], "w", encoding="ascii") as out:
        for line in lines():
            out.write(line + "\n")


if __name__ == "__main__":
    main()
