#!/usr/bin/env python3
"""Reference results of a cursor's SQL filter from sqlite3.

Makes rows of a customer table (Name, Preis, Menge) whose names include
hostile texts (quotes, operators, braces, the wildcards of both languages)
and random search conditions in the SQL both dialects share, and writes, for
each condition, the rows sqlite's WHERE selects. Usage:
filter_oracle.py <output file>.

Lines (tab-separated):
  row <name> <preis> <menge>      one row, in append order; \\N is NULL
  cond <sql> <record numbers>     1-based, joined by ","; "-" for none
"""

import random
import sqlite3
import sys

SEED = 20261213
ROWS = 60
CONDITIONS = 300

rnd = random.Random(SEED)

NAMES = [
    "Abel", "Meier", "Meierei", "O'Brien", "x' or Name <> '", "a\" or \"1\" = \"1", "Abel' OR '1' = '1",
    "(Abel)] or [", "{Name}", "^J{Name}", "Meier*", "10%", "1_0", "a\\b", "''", ".. Rest", "", "50",
]


def maybe(value, p_null=0.2):
    return None if rnd.random() < p_null else value


def quote(text):
    return "'" + text.replace("'", "''") + "'"


def number():
    return rnd.choice(["0", "1", "2", "-1", "1.5", "2.25", "0.75", "3"])


def predicate():
    kind = rnd.randrange(9)
    column = rnd.choice(["Preis", "Menge"])
    op = rnd.choice(["=", "<>", "<", "<=", ">", ">="])
    if kind == 0:
        return f"Name {rnd.choice(['=', '<>'])} {quote(rnd.choice(NAMES))}"
    if kind == 1:
        items = ", ".join(quote(rnd.choice(NAMES)) for _ in range(rnd.randint(1, 3)))
        return f"Name {rnd.choice(['', 'NOT '])}IN ({items})"
    if kind == 2:
        return f"{column} IS {rnd.choice(['', 'NOT '])}NULL"
    if kind == 3:
        low = number()
        return f"{column} {rnd.choice(['', 'NOT '])}BETWEEN {low} AND {number()}"
    if kind == 4:
        items = ", ".join(number() for _ in range(rnd.randint(1, 3)))
        return f"{column} {rnd.choice(['', 'NOT '])}IN ({items})"
    if kind == 5:
        return f"Preis {op} Menge"
    if kind == 6:
        # Patterns the native LIKE reads alike: no letters, no "*", "?" or ESCAPE.
        pattern = rnd.choice(["%'%", "1%", "%0", "_", "__", "%%%", "%{%", "''", "%\"%", "%.%"])
        return f"Name {rnd.choice(['', 'NOT '])}LIKE {quote(pattern)}"
    return f"{column} {op} {number()}"


def condition(depth=0):
    if depth > 2 or rnd.random() < 0.35:
        text = predicate()
    else:
        joiner = rnd.choice([" AND ", " OR "])
        text = joiner.join(condition(depth + 1) for _ in range(rnd.randint(2, 3)))
        if rnd.random() < 0.6:
            text = "(" + text + ")"
    if rnd.random() < 0.2:
        text = "NOT (" + text + ")"
    return text


def main():
    rows = []
    for i in range(ROWS):
        name = NAMES[i % len(NAMES)] if i < len(NAMES) else rnd.choice(NAMES)
        rows.append((name, maybe(rnd.randint(-4, 12) / 4), maybe(rnd.randint(-2, 4))))
    db = sqlite3.connect(":memory:")
    db.execute("PRAGMA case_sensitive_like = ON")
    db.execute("CREATE TABLE Kunden (Nr INTEGER PRIMARY KEY, Name TEXT, Preis REAL, Menge INTEGER)")
    for number_, row in enumerate(rows, 1):
        db.execute("INSERT INTO Kunden VALUES (?, ?, ?, ?)", (number_,) + row)
    with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as out:
        for name, preis, menge in rows:
            cells = [name] + ["\\N" if v is None else repr(v) for v in (preis, menge)]
            out.write("row\t" + "\t".join(cells) + "\n")
        for _ in range(CONDITIONS):
            text = condition()
            found = [r[0] for r in db.execute(f"SELECT Nr FROM Kunden WHERE {text} ORDER BY Nr")]
            out.write(f"cond\t{text}\t{','.join(map(str, found)) or '-'}\n")


main()
