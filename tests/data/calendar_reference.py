#!/usr/bin/env python3
"""Writes calendar_reference.txt: the proleptic Gregorian calendar from
0001-01-01 to 9999-12-31 as seen by Python's datetime, for the date tests.

One line per century: first year, last year, day number of the first day, and
a 64-bit FNV-1a hash over every day of those years, in order, of the bytes
  day number (32-bit little-endian), month, day, weekday (0 = Monday), ISO week.
Day numbers count 1 January of year 0 as day 1: datetime's ordinal + 366.
"""
import datetime
import struct

FNV_OFFSET = 0xCBF29CE484222325
FNV_PRIME = 0x100000001B3
MASK = (1 << 64) - 1


def main():
    lines = ["# first-year last-year first-day-number fnv1a64(day number u32le, month, day, weekday, iso week)"]
    one_day = datetime.timedelta(days=1)
    for first in range(1, 10000, 100):
        last = min(first + 99, 9999)
        day = datetime.date(first, 1, 1)
        end = datetime.date(last, 12, 31)
        h = FNV_OFFSET
        while True:
            number = day.toordinal() + 366
            for b in struct.pack("<IBBBB", number, day.month, day.day, day.weekday(), day.isocalendar()[1]):
                h = ((h ^ b) * FNV_PRIME) & MASK
            if day == end:
                break
            day += one_day
        lines.append("%d %d %d %016x" % (first, last, datetime.date(first, 1, 1).toordinal() + 366, h))
    with open("calendar_reference.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
