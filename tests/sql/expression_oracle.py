#!/usr/bin/env python3
"""Reference results of SQL expressions and conditions from sqlite3.

Generates rows and random expressions of the part of the dialect that
standard SQL shares (arithmetic, comparisons, LIKE with ESCAPE, IN, BETWEEN,
CASE, SUBSTRING, TRIM, UPPER, LOWER, CHAR_LENGTH, aggregates over groups),
evaluates them with sqlite3 and writes one line per case. Each expression
comes in the tests' tree notation (tests/sql/support/SqlTreeBuilder.h) and
in sqlite's SQL. Usage: expression_oracle.py <output file>.

Lines (tab-separated):
  row <g> <i> <j> <r> <s> <t>          one row of table Daten; \\N is NULL
  cond <notation> <truths>             per row: 1 true, 0 false, 2 undecided
  value <notation> <v1> <v2> ...       per row: N, i:<int>, r:<real>, s:<text>
  group <notation> <v0> <v1> ...       per group g = 0, 1, 2, 3 (a group may be empty)
"""

import random
import sqlite3
import sys

SEED = 20240526
ROWS = 48
GROUPS = 4
CONDITIONS = 400
VALUES = 250
AGGREGATES = 60

rnd = random.Random(SEED)

MIXED = "aAbBcC1_% x"   # S: any case, LIKE's wildcards, a blank
LOWER = "abc12"         # T: lower case and digits (orders alike with and without case)


def maybe(value, p_null=0.15):
    return None if rnd.random() < p_null else value


def make_rows():
    rows = []
    for _ in range(ROWS):
        rows.append((
            rnd.randrange(GROUPS - 1),  # group 3 stays empty
            maybe(rnd.randint(-6, 9)),
            maybe(rnd.randint(-3, 3)),
            maybe(rnd.randint(-8, 12) / 2),
            maybe("".join(rnd.choice(MIXED) for _ in range(rnd.randint(0, 5)))),
            maybe("".join(rnd.choice(LOWER) for _ in range(rnd.randint(1, 4)))),
        ))
    return rows


def quote_notation(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def quote_sql(text):
    return "'" + text.replace("'", "''") + "'"


# ---- value expressions: (notation, sql, kind) with kind in int, real, str

def int_literal():
    n = rnd.randint(-5, 9)
    return (str(n), f"({n})", "int")


def nonzero_int():
    n = rnd.choice([-3, -2, 2, 3, 4, 7])
    return (str(n), f"({n})", "int")


def gen_int(depth):
    choice = rnd.randrange(9 if depth > 0 else 3)
    if choice == 0:
        return int_literal()
    if choice in (1, 2):
        column = rnd.choice(["I", "J"])
        return (column, column.lower(), "int")
    a, b = gen_int(depth - 1), gen_int(depth - 1)
    if choice == 3:
        op = rnd.choice(["+", "-", "*"])
        return (f"({op} {a[0]} {b[0]})", f"({a[1]} {op} {b[1]})", "int")
    if choice == 4:
        d = nonzero_int()
        op = rnd.choice(["div", "mod"])
        return (f"({op} {a[0]} {d[0]})", f"({a[1]} {'/' if op == 'div' else '%'} {d[1]})", "int")
    if choice == 5:
        return (f"(neg {a[0]})", f"(-{a[1]})", "int")
    if choice == 6:
        s = gen_str(depth - 1)
        return (f"(CHAR_LENGTH {s[0]})", f"length({s[1]})", "int")
    if choice == 7:
        c = gen_cond(depth - 1)
        return (f"(case (when {c[0]} {a[0]}) (else {b[0]}))", f"(CASE WHEN {c[1]} THEN {a[1]} ELSE {b[1]} END)", "int")
    return (f"(expr {a[0]} + {b[0]} - 1)", f"({a[1]} + {b[1]} - 1)", "int")


def gen_real(depth):
    choice = rnd.randrange(6 if depth > 0 else 2)
    if choice == 0:
        x = rnd.randint(-8, 12) / 2
        return (str(abs(x)) if x >= 0 else f"(neg {abs(x)})", f"({x})", "real")
    if choice == 1:
        return ("R", "r", "real")
    if choice == 2:
        a, b = gen_int(depth - 1), gen_real(depth - 1)
        op = rnd.choice(["+", "-", "*"])
        return (f"({op} {a[0]} {b[0]})", f"({a[1]} {op} {b[1]})", "real")
    if choice == 3:
        a, d = gen_number(depth - 1), nonzero_int()
        return (f"(/ {a[0]} {d[0]})", f"(CAST({a[1]} AS REAL) / {d[1]})", "real")
    if choice == 4:
        a = gen_real(depth - 1)
        return (f"(neg {a[0]})", f"(-{a[1]})", "real")
    a, b = gen_real(depth - 1), gen_real(depth - 1)
    return (f"(+ {a[0]} {b[0]})", f"({a[1]} + {b[1]})", "real")


def gen_number(depth):
    return gen_int(depth) if rnd.random() < 0.5 else gen_real(depth)


def str_literal():
    text = "".join(rnd.choice(MIXED) for _ in range(rnd.randint(0, 3)))
    return (quote_notation(text), quote_sql(text), "str")


def gen_str(depth):
    choice = rnd.randrange(9 if depth > 0 else 3)
    if choice == 0:
        return str_literal()
    if choice in (1, 2):
        column = rnd.choice(["S", "T"])
        return (column, column.lower(), "str")
    a = gen_str(depth - 1)
    if choice == 3:
        b = gen_str(depth - 1)
        return (f"(+ {a[0]} {b[0]})", f"({a[1]} || {b[1]})", "str")
    if choice == 4:
        fn = rnd.choice(["UPPER", "LOWER"])
        return (f"({fn} {a[0]})", f"{fn.lower()}({a[1]})", "str")
    if choice == 5:
        if rnd.random() < 0.5:
            start = rnd.randint(1, 4)
            return (f"(SUBSTRING {a[0]} {start})", f"substr({a[1]}, {start})", "str")
        start, count = rnd.randint(0, 4), rnd.randint(0, 3)
        return (f"(SUBSTRING {a[0]} {start} {count})", f"substr({a[1]}, {start}, {count})", "str")
    if choice == 6:
        chars = rnd.choice(["a", " ", "a1", "%"])
        mode, fn = rnd.choice([("both", "trim"), ("leading", "ltrim"), ("trailing", "rtrim")])
        return (f"(TRIM {mode} {quote_notation(chars)} {a[0]})", f"{fn}({a[1]}, {quote_sql(chars)})", "str")
    if choice == 7:
        c, b = gen_cond(depth - 1), gen_str(depth - 1)
        return (f"(case (when {c[0]} {a[0]}) (else {b[0]}))", f"(CASE WHEN {c[1]} THEN {a[1]} ELSE {b[1]} END)", "str")
    b = gen_str(depth - 1)
    return (f"(case (when (isnull {a[0]}) {b[0]}) (else {a[0]}))", f"(CASE WHEN {a[1]} IS NULL THEN {b[1]} ELSE {a[1]} END)", "str")


def gen_value(depth, kind=None):
    kind = kind or rnd.choice(["int", "real", "str"])
    return {"int": gen_int, "real": gen_real, "str": gen_str}[kind](depth)


# ---- conditions: (notation, sql)

def like_pattern():
    pieces = []
    for _ in range(rnd.randint(1, 4)):
        pieces.append(rnd.choice(["%", "_", "a", "A", "b", "1", "!%", "!_", " "]))
    return "".join(pieces)


def gen_cond(depth):
    choice = rnd.randrange(10 if depth > 0 else 6)
    if choice == 0:
        kind = rnd.choice(["int", "real", "str", "num"])
        if kind == "num":
            a, b = gen_int(depth - 1), gen_real(depth - 1)
        else:
            a, b = gen_value(depth - 1, kind), gen_value(depth - 1, kind)
        op = rnd.choice(["=", "<>", "<", "<=", ">", ">="])
        return (f"({op} {a[0]} {b[0]})", f"({a[1]} {op} {b[1]})")
    if choice == 1:
        a = gen_value(depth - 1)
        which = rnd.choice(["isnull", "notnull"])
        return (f"({which} {a[0]})", f"({a[1]} IS {'NULL' if which == 'isnull' else 'NOT NULL'})")
    if choice == 2:
        a, lo, hi = gen_int(depth - 1), gen_int(0), gen_int(0)
        return (f"(between {a[0]} {lo[0]} {hi[0]})", f"({a[1]} BETWEEN {lo[1]} AND {hi[1]})")
    if choice == 3:
        a = gen_int(depth - 1)
        items = [rnd.choice([str(rnd.randint(-3, 6)), "null"]) for _ in range(rnd.randint(1, 4))]
        sql_items = ["NULL" if item == "null" else f"({item})" for item in items]
        return (f"(in {a[0]} {' '.join(items)})", f"({a[1]} IN ({', '.join(sql_items)}))")
    if choice in (4, 5):
        a, pattern = gen_str(depth - 1), like_pattern()
        if "!" in pattern:
            return (f"(like {a[0]} {quote_notation(pattern)} !)", f"({a[1]} LIKE {quote_sql(pattern)} ESCAPE '!')")
        return (f"(like {a[0]} {quote_notation(pattern)})", f"({a[1]} LIKE {quote_sql(pattern)})")
    if choice == 6:
        c = gen_cond(depth - 1)
        return (f"(not {c[0]})", f"(NOT {c[1]})")
    parts = [gen_cond(depth - 1) for _ in range(rnd.randint(2, 3))]
    op = "and" if choice in (7, 8) else "or"
    return (f"({op} {' '.join(p[0] for p in parts)})", "(" + f" {op.upper()} ".join(p[1] for p in parts) + ")")


# ---- aggregates over groups

def gen_aggregate():
    simple = [
        ("(COUNT *)", "COUNT(*)"), ("(COUNT I)", "COUNT(i)"), ("(COUNT S)", "COUNT(s)"),
        ("(SUM I)", "SUM(i)"), ("(SUM R)", "SUM(r)"), ("(AVG I)", "AVG(i)"), ("(AVG R)", "AVG(r)"),
        ("(MIN I)", "MIN(i)"), ("(MAX I)", "MAX(i)"), ("(MIN R)", "MIN(r)"), ("(MAX R)", "MAX(r)"),
        ("(MIN T)", "MIN(t)"), ("(MAX T)", "MAX(t)"),
    ]
    choice = rnd.randrange(4)
    if choice == 0:
        return rnd.choice(simple)
    if choice == 1:
        a = gen_int(1)
        fn = rnd.choice(["SUM", "MIN", "MAX", "COUNT", "AVG"])
        return (f"({fn} {a[0]})", f"{fn}({a[1]})")
    if choice == 2:
        (an, asql), (bn, bsql) = rnd.choice(simple[:7]), rnd.choice(simple[:4])
        return (f"(+ {an} {bn})", f"({asql} + {bsql})")
    (an, asql), (bn, bsql) = rnd.choice(simple[3:5]), rnd.choice(simple[:3])
    return (f"(case (when (> (COUNT *) 10) {an}) (else {bn}))", f"(CASE WHEN COUNT(*) > 10 THEN {asql} ELSE {bsql} END)")


# ---- output

def shown(value):
    if value is None:
        return "N"
    if isinstance(value, bool):
        return f"i:{int(value)}"
    if isinstance(value, int):
        return f"i:{value}"
    if isinstance(value, float):
        return f"r:{value!r}"
    return "s:" + value.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def main():
    out_path = sys.argv[1]
    rows = make_rows()
    db = sqlite3.connect(":memory:")
    db.execute("PRAGMA case_sensitive_like = ON")
    db.execute("CREATE TABLE daten (id INTEGER PRIMARY KEY, g INTEGER, i INTEGER, j INTEGER, r REAL, s TEXT, t TEXT)")
    db.executemany("INSERT INTO daten (g, i, j, r, s, t) VALUES (?, ?, ?, ?, ?, ?)", rows)
    lines = []
    for row in rows:
        lines.append("row\t" + "\t".join("\\N" if v is None else shown(v) for v in row))
    for _ in range(CONDITIONS):
        notation, sql = gen_cond(3)
        truths = db.execute(
            f"SELECT CASE WHEN {sql} THEN 1 WHEN NOT {sql} THEN 0 ELSE 2 END FROM daten ORDER BY id").fetchall()
        lines.append(f"cond\t{notation}\t" + "".join(str(t[0]) for t in truths))
    for _ in range(VALUES):
        notation, sql, _ = gen_value(3)
        values = db.execute(f"SELECT {sql} FROM daten ORDER BY id").fetchall()
        lines.append(f"value\t{notation}\t" + "\t".join(shown(v[0]) for v in values))
    for _ in range(AGGREGATES):
        notation, sql = gen_aggregate()
        found = dict(db.execute(f"SELECT g, {sql} FROM daten GROUP BY g").fetchall())
        empty = db.execute(f"SELECT {sql} FROM daten WHERE 0").fetchone()[0]
        lines.append(f"group\t{notation}\t" + "\t".join(shown(found.get(g, empty)) for g in range(GROUPS)))
    with open(out_path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
