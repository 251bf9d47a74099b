#!/usr/bin/env python3
"""Writes utf8_replacement_reference.txt: how Python's UTF-8 decoder (with
errors="replace", one U+FFFD per maximal ill-formed subsequence as Unicode
recommends) decodes byte sequences, for the code-page tests.

The sequences are made of an alphabet of bytes at the edges of the UTF-8
ranges. The file holds
  - "alphabet" followed by the bytes, in hex;
  - one line "bytes<TAB>UTF-16 units" for every sequence of one or two bytes
    and for 1500 random sequences of three to eight bytes;
  - one line "hash <length> <first byte> <value>" for every sequence of three
    and of four bytes, grouped by their first byte: a 64-bit FNV-1a hash over
    the groups' sequences in alphabet order, of each result as a 16-bit
    little-endian unit count followed by the units, little-endian.
"""
import itertools
import random

ALPHABET = [0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
            0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF]
FNV_OFFSET = 0xCBF29CE484222325
FNV_PRIME = 0x100000001B3
MASK = (1 << 64) - 1


def units(data):
    encoded = bytes(data).decode("utf-8", errors="replace").encode("utf-16-le")
    return [encoded[i] | encoded[i + 1] << 8 for i in range(0, len(encoded), 2)]


def line(data):
    return " ".join("%02X" % b for b in data) + "\t" + " ".join("%04X" % u for u in units(data))


def group_hash(first, length):
    h = FNV_OFFSET
    for rest in itertools.product(ALPHABET, repeat=length - 1):
        result = units((first,) + rest)
        for b in [len(result) & 0xFF, len(result) >> 8] + [x for u in result for x in (u & 0xFF, u >> 8)]:
            h = ((h ^ b) * FNV_PRIME) & MASK
    return h


def main():
    lines = ["alphabet " + " ".join("%02X" % b for b in ALPHABET)]
    for length in (1, 2):
        lines += [line(data) for data in itertools.product(ALPHABET, repeat=length)]
    rng = random.Random(8)
    for _ in range(1500):
        lines.append(line([rng.choice(ALPHABET) for _ in range(rng.randint(3, 8))]))
    for length in (3, 4):
        lines += ["hash %d %02X %016X" % (length, first, group_hash(first, length)) for first in ALPHABET]
    with open("utf8_replacement_reference.txt", "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
