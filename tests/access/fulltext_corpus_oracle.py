#!/usr/bin/env python3
"""Expected full-text search results over the German fortune texts.

Reads the fortune files of a folder (each regular file without ".dat", split at
lines holding only "%"), turns every text into code page 1252 ("?" for what it
cannot hold) and writes them with a set of search patterns and, per pattern,
the numbers of the records (1-based, in reading order) holding a matching word.

A word is a maximal run of characters that are none of the 34 separators;
words and patterns compare without case (a-z and the Latin-1 letters, ÿ), cut
to the keyword length; "*" in a pattern matches any run, "?" any one character.

Output (bytes): "records <n>\\n", then per record "<length>\\n<text>", then
"patterns <m>\\n" and per pattern "<pattern>\\t<numbers separated by blanks>\\n".
Without the corpus the file holds "absent\\n".
"""

import collections
import os
import re
import sys

SEPARATORS = bytes([32, 9, 10, 13, 176, 94, 33, 34, 167, 36, 37, 38, 47, 92, 40, 41, 91, 93, 123, 125,
                    61, 180, 96, 43, 45, 126, 39, 35, 44, 46, 59, 58, 64, 124])
KEYWORD_LENGTH = 40

_split = re.compile(b"[" + b"".join(re.escape(bytes([b])) for b in SEPARATORS) + b"]+")


def _upper_table():
    table = bytearray(range(256))
    for ch in list(range(ord("a"), ord("z") + 1)) + list(range(224, 247)) + list(range(248, 255)):
        table[ch] = ch - 32
    table[255] = 159  # ÿ -> Ÿ in code page 1252
    return bytes(table)


UPPER = _upper_table()


def fold(word):
    return word[:KEYWORD_LENGTH].translate(UPPER)


def read_records(folder):
    records = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.endswith(".dat") or os.path.islink(path) or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", errors="replace")
        for piece in re.split(r"(?m)^%\n", text + ("" if text.endswith("\n") else "\n")):
            piece = piece.rstrip("\n")
            if piece.strip():
                records.append(piece.encode("cp1252", errors="replace"))
    return records


def words_of(record):
    return {fold(w) for w in _split.split(record) if w}


def choose_patterns(records):
    frequency = collections.Counter()
    for record in records:
        frequency.update(w for w in _split.split(record) if w)
    plain = sorted(w for w in frequency if all(c >= 128 or chr(c).isalnum() for c in w))
    by_count = sorted(plain, key=lambda w: (-frequency[w], w))
    chosen = by_count[:25] + by_count[200:1200:50] + plain[::max(1, len(plain) // 40)]
    chosen += [w for w in plain if any(c in b"\xe4\xf6\xfc\xc4\xd6\xdc\xdf" for c in w)][::200]
    chosen += [w.swapcase() for w in by_count[:5]]  # case must not matter
    patterns = [w.decode("cp1252") for w in chosen]
    patterns += ["haus*", "Ge*", "*ung", "*haus*", "M?ller", "k?nn*", "Schön*", "grö*", "über*", "z*t",
                 "*", "x?", "Liebe*", "ä*", "*ß*"]
    return list(dict.fromkeys(patterns))


def matching(records_words, pattern):
    folded = fold(pattern.encode("cp1252"))
    regex = re.compile(b"".join(b".*" if c == 42 else b"." if c == 63 else re.escape(bytes([c]))
                                for c in folded) + b"\\Z", re.S)
    return [n for n, words in enumerate(records_words, 1) if any(regex.match(w) for w in words)]


def main():
    folder, out = sys.argv[1], sys.argv[2]
    if not os.path.isdir(folder):
        with open(out, "wb") as f:
            f.write(b"absent\n")
        return
    records = read_records(folder)
    records_words = [words_of(r) for r in records]
    with open(out, "wb") as f:
        f.write(b"records %d\n" % len(records))
        for record in records:
            f.write(b"%d\n" % len(record) + record)
        patterns = choose_patterns(records)
        f.write(b"patterns %d\n" % len(patterns))
        for pattern in patterns:
            numbers = matching(records_words, pattern)
            f.write(pattern.encode("cp1252") + b"\t" + b" ".join(b"%d" % n for n in numbers) + b"\n")


if __name__ == "__main__":
    main()
