#!/usr/bin/env python3
"""Reference values for the date, number and rounding built-ins, from Python's
datetime, calendar, math and decimal. Usage: builtin_oracle.py OUTPUT_FILE

Lines (numbers in Python's float.hex where exactness matters):
  D year month day ordinal iso_week iso_weekday   every day 1900-2100, and the
                                                  first and last days of years 1 and 9999
  L year leap                                     every year 1-9999
  M function argument result|ERR                  math on a table of inputs
  R text decimals result                          decimal ROUND_HALF_UP of the 15-digit text
  E text result                                   round() (halves to even)
"""
import calendar
import datetime
import decimal
import math
import sys

ERR = "ERR"


def days(first, last):
    for ordinal in range(first.toordinal(), last.toordinal() + 1):
        yield datetime.date.fromordinal(ordinal)


def date_lines():
    spans = [
        (datetime.date(1, 1, 1), datetime.date(2, 1, 10)),
        (datetime.date(1900, 1, 1), datetime.date(2100, 12, 31)),
        (datetime.date(9998, 12, 20), datetime.date(9999, 12, 31)),
    ]
    for first, last in spans:
        for d in days(first, last):
            week = d.isocalendar()
            yield f"D {d.year} {d.month} {d.day} {d.toordinal()} {week[1]} {week[2]}"
    for year in range(1, 10000):
        yield f"L {year} {int(calendar.isleap(year))}"


ARGUMENTS = [0.0, 0.5, -0.5, 1.0, -1.0, 2.0, 2.5, -2.5, 2.7, -2.7, 3.5, 10.0, 0.1, 1e-300, 1e-5, 123.456,
             -123.456, 709.0, 710.0, -745.0, 1e15, 1e30, -1e30, 9.2233720368547e18, -9.2233720368547e18,
             math.pi, -math.pi / 2, 1e300, -1e-300]


def guarded(function):
    def run(x):
        try:
            result = function(x)
        except (ValueError, OverflowError):
            return ERR
        return ERR if isinstance(result, float) and not math.isfinite(result) else result
    return run


def int_part(x):
    whole = math.trunc(x)
    if not -2**63 <= whole < 2**63:
        raise OverflowError
    return whole


FUNCTIONS = {
    "Abs": math.fabs, "Frac": lambda x: math.modf(x)[0], "Sin": math.sin, "Cos": math.cos,
    "Log": lambda x: math.log(x) if x > 0 else math.log(-1.0), "Exp": math.exp, "Sqrt": math.sqrt,
    "Arctan": math.atan, "Ceil": lambda x: float(math.ceil(x)), "Floor": lambda x: float(math.floor(x)),
    "Int": int_part,
}


def math_lines():
    for name, function in FUNCTIONS.items():
        run = guarded(function)
        for x in ARGUMENTS:
            result = run(x)
            shown = result if result == ERR or isinstance(result, int) else float(result).hex()
            yield f"M {name} {float(x).hex()} {shown}"


ROUNDED = ["2.5", "3.5", "-2.5", "0.5", "1.5", "-0.5", "2.675", "2.345", "1.005", "-1.005", "0.125", "0.375",
           "123.4549", "99.995", "-99.995", "7.45", "0.0449", "1234567.891", "0.1", "5"]


def rounding_lines():
    for text in ROUNDED:
        x = float(text)
        digits = decimal.Decimal("%.15g" % x)
        for places in (0, 1, 2, 3):
            quantum = decimal.Decimal(1).scaleb(-places)
            yield f"R {text} {places} {float(digits.quantize(quantum, rounding=decimal.ROUND_HALF_UP)).hex()}"
        yield f"E {text} {round(x)}"


def main():
    with open(sys.argv[1], "w", encoding="ascii") as out:
        for lines in (date_lines(), math_lines(), rounding_lines()):
            for line in lines:
                out.write(line + "\n")


if __name__ == "__main__":
    main()
