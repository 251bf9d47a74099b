#!/bin/sh
# The B-tree comparison at ten million keys: each process runs the 10M lines
# once (a repetition takes many minutes per store), three processes give the
# median. With a fourth argument "1M" the million-key lines run the same way,
# for the growth from 1M to 10M keys.
#
# SQLite (context, not a goal) is left out: it takes the longest.
#
# Use: bench/btree-10m.sh <nvx_bench> <output folder> [1M]
# Prints per line the medians of ours and LMDB (ns per key) and LMDB's time
# over ours, with the load average before each process.
set -eu
bench=$1
out=$2
keys=10000000
[ "${3:-}" = 1M ] && keys=1000000
mkdir -p "$out"
for run in 1 2 3; do
  echo "run $run, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
  NVX_BENCH_REPETITIONS=1 NVX_BENCH_WITHOUT_SQLITE=1 "$bench" --benchmark_filter="BM_BTree/key_bytes:[0-9]+/keys:$keys/" \
    --benchmark_out="$out/btree-$keys-$run.json" --benchmark_out_format=json >/dev/null
done
python3 - "$out" "$keys" <<'EOF'
import json, statistics, sys
out, keys = sys.argv[1], sys.argv[2]
lines = {}
for run in (1, 2, 3):
    for b in json.load(open(f"{out}/btree-{keys}-{run}.json"))["benchmarks"]:
        lines.setdefault(b["run_name"], []).append(b)
for name, runs in sorted(lines.items()):
    print(name)
    for op in ("insert", "lookup", "scan"):
        med = lambda c: statistics.median(r[c] for r in runs)
        print(f"  {op:6}  ours {med(op + '_ours_ns'):8.0f} ns  lmdb {med(op + '_lmdb_ns'):8.0f} ns"
              f"  lmdb/ours {med(op + '_vs_lmdb'):.2f}  (runs: "
              + ", ".join(f"{r[op + '_vs_lmdb']:.2f}" for r in runs) + ")")
EOF
