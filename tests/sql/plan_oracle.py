#!/usr/bin/env python3
"""Reference rows of joins over three tables from sqlite3.

Makes datasets of three small tables A, B, C (columns K and V, integers or
NULL) and random plans over them: two joins of the kinds cross, inner, left,
right and full with ON conditions, nested to the left ((A B) C) or to the
right (A (B C)), a WHERE condition or none, and index ranges on inner
tables where a join's equality allows one; and plans of a table-link model
(A.K = B.K, B.V = C.K) with inner or optional links. Writes, for each plan,
sqlite's rows as the record numbers of A, B and C (0 for none). Conditions
come in the tests' tree notation (tests/sql/support/SqlTreeBuilder.h) and in
sqlite's SQL. Usage: plan_oracle.py <output file>.

Lines (tab-separated):
  data <table> <k>:<v> ...                      the table's rows in record order; N is NULL
  join <shape> <kind1> <kind2> <ranges> <on1> <on1 sql> <on2> <on2 sql> <where> <where sql> <rows>
  link <kindB> <kindC> <where> <where sql> <rows>
where <shape> is L ((A B) C) or R (A (B C)), <ranges> lists the inner tables
given an index range from the outer row (e.g. "B=A.K,C=B.K", "-" for none),
and <rows> is "a.b.c;a.b.c;..." sorted, "-" when there is none.
"""

import random
import sqlite3
import sys

SEED = 4711
DATASETS = 12
JOINS_PER_DATASET = 180
LINKS_PER_DATASET = 12

rnd = random.Random(SEED)

KINDS = ["cross", "inner", "left", "right", "full"]
SQL_KIND = {"cross": "CROSS JOIN", "inner": "JOIN", "left": "LEFT JOIN", "right": "RIGHT JOIN", "full": "FULL JOIN"}

# ON conditions between the outer side (names on the left) and the inner table.
ON_AB = [("(= A.K B.K)", "a.k = b.k"), ("(< A.K B.K)", "a.k < b.k"),
         ("(and (= A.V B.K) (> B.V 0))", "a.v = b.k AND b.v > 0"),
         ("(or (= A.K B.K) (isnull B.V))", "a.k = b.k OR b.v IS NULL"),
         ("(<> A.V B.V)", "a.v <> b.v")]
ON_BC = [("(= B.K C.K)", "b.k = c.k"), ("(> C.K B.V)", "c.k > b.v"),
         ("(or (= B.V C.V) (= C.K 3))", "b.v = c.v OR c.k = 3")]
ON_AC = [("(= A.K C.K)", "a.k = c.k"), ("(and (= A.K C.K) (notnull B.K))", "a.k = c.k AND b.k IS NOT NULL")]
WHERES = [("", ""), ("", ""), ("", ""), ("(> A.V 2)", "a.v > 2"), ("(or (isnull C.V) (= A.K 1))", "c.v IS NULL OR a.k = 1"),
          ("(< B.V C.V)", "b.v < c.v"), ("(and (notnull A.K) (= C.K 2))", "a.k IS NOT NULL AND c.k = 2"),
          ("(isnull B.K)", "b.k IS NULL"), ("(not (between A.V 1 3))", "NOT (a.v BETWEEN 1 AND 3)"),
          ("(or (= B.K 2) (= C.K 1))", "b.k = 2 OR c.k = 1")]


def value(domain):
    return None if rnd.random() < 0.2 else rnd.choice(domain)


def make_table():
    return [(value([1, 2, 3]), value([0, 1, 2, 3, 4])) for _ in range(rnd.choice([0, 2, 3, 4, 5, 6, 7, 8]))]


def shown(v):
    return "N" if v is None else str(v)


def rows_of(db, sql):
    rows = db.execute(sql).fetchall()
    return ";".join(sorted(".".join(str(x or 0) for x in row) for row in rows)) or "-"


def where_sql(where):
    return f" WHERE {where}" if where else ""


def join_case(db):
    shape = rnd.choice("LR")
    kind1, kind2 = rnd.choice(KINDS), rnd.choice(KINDS)
    on1 = rnd.choice(ON_AB) if kind1 != "cross" else ("", "")
    if kind2 == "cross":
        on2 = ("", "")
    else:
        on2 = rnd.choice(ON_BC + (ON_AC if shape == "L" else []))
    where = rnd.choice(WHERES)
    ranges = []
    if rnd.random() < 0.5:
        if on1[0] == "(= A.K B.K)" and (shape == "L" or kind2 in ("inner", "left")):
            ranges.append("B=A.K")
        if on2[0] == "(= B.K C.K)":
            ranges.append("C=B.K")
        if on2[0] == "(= A.K C.K)":
            ranges.append("C=A.K")
    on1_sql = f" ON {on1[1]}" if on1[1] else ""
    on2_sql = f" ON {on2[1]}" if on2[1] else ""
    if shape == "L":
        source = f"a {SQL_KIND[kind1]} b{on1_sql} {SQL_KIND[kind2]} c{on2_sql}"
    else:
        source = f"a {SQL_KIND[kind1]} (b {SQL_KIND[kind2]} c{on2_sql}){on1_sql}"
    rows = rows_of(db, f"SELECT a.id, b.id, c.id FROM {source}{where_sql(where[1])}")
    return "\t".join(["join", shape, kind1, kind2, ",".join(ranges) or "-", on1[0] or "-", on1[1] or "-",
                      on2[0] or "-", on2[1] or "-", where[0] or "-", where[1] or "-", rows])


def link_case(db):
    kind_b, kind_c = rnd.choice(["inner", "left"]), rnd.choice(["inner", "left"])
    where = rnd.choice(WHERES)
    source = f"a {SQL_KIND[kind_b]} (b {SQL_KIND[kind_c]} c ON b.v = c.k) ON a.k = b.k"
    rows = rows_of(db, f"SELECT a.id, b.id, c.id FROM {source}{where_sql(where[1])}")
    return "\t".join(["link", kind_b, kind_c, where[0] or "-", where[1] or "-", rows])


def main():
    lines = []
    for _ in range(DATASETS):
        db = sqlite3.connect(":memory:")
        for table in "abc":
            rows = make_table()
            db.execute(f"CREATE TABLE {table} (id INTEGER PRIMARY KEY, k INTEGER, v INTEGER)")
            db.executemany(f"INSERT INTO {table} (k, v) VALUES (?, ?)", rows)
            lines.append("\t".join(["data", table.upper()] + [f"{shown(k)}:{shown(v)}" for k, v in rows]))
        lines.extend(join_case(db) for _ in range(JOINS_PER_DATASET))
        lines.extend(link_case(db) for _ in range(LINKS_PER_DATASET))
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
