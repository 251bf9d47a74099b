#!/usr/bin/env python3
"""Writes html_entities_reference.txt: for every entity name that the word
index's decoder has a rule for, the code point that Python's html.entities
(the HTML 4 table, name2codepoint) gives it, or "-" where HTML 4 has no such
name. The word-index tests compare the decoder against it.

Names: a letter A-Z or a-z followed by uml, ring, slash, tilde, acute, grave or
circ; two letters followed by lig for the pairs HTML 4 knows and AE, ae, sz;
and copy, amp, quot, lt, gt, reg, trade, nbsp.
"""
import html.entities
import string

FAMILIES = ["uml", "ring", "slash", "tilde", "acute", "grave", "circ"]
NAMED = ["copy", "amp", "quot", "lt", "gt", "reg", "trade", "nbsp"]


def names():
    for suffix in FAMILIES:
        for letter in string.ascii_letters:
            yield letter + suffix
    ligatures = {n for n in html.entities.name2codepoint if len(n) == 5 and n.endswith("lig")}
    yield from sorted(ligatures | {"AElig", "aelig", "szlig"})
    yield from NAMED


def main():
    lines = ["# entity-name code-point-in-HTML-4 (- for none)"]
    for name in names():
        code = html.entities.name2codepoint.get(name)
        lines.append(f"{name} {code if code is not None else '-'}")
    with open("html_entities_reference.txt", "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
