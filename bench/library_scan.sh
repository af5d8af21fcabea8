#!/usr/bin/env bash
# Library scan of 1,000, 10,000 and 100,000 documents against a folder of as
# many files, next to a bare listing of the same folder with `ls -f` in the
# same run. The scan must grow linearly: its ratio to `ls -f` stays flat.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median_ls() { # median wall time of `ls -f DIR` over 5 runs, in ms
  local dir=$1 i t0 t1
  for i in 1 2 3 4 5; do
    t0=$(date +%s%N); ls -f "$dir" >/dev/null; t1=$(date +%s%N)
    echo $(( (t1 - t0) / 1000 ))
  done | sort -n | sed -n 3p | awk '{printf "%.3f", $1 / 1000}'
}

printf '%-10s %12s %12s %8s %14s\n' documents "scan ms" "ls -f ms" ratio "scan us/doc"
for n in 1000 10000 100000; do
  dir=$work/docs-$n
  "$BIN/bench_library_scan" "$dir" "$n" 1 >/dev/null 2>&1 # create the files, warm the cache
  ls -f "$dir" >/dev/null
  scan=$("$BIN/bench_library_scan" "$dir" "$n" 5 2>/dev/null)
  ls_ms=$(median_ls "$dir")
  awk -v n="$n" -v s="$scan" -v l="$ls_ms" 'BEGIN { printf "%-10d %12.2f %12.2f %8.1f %14.3f\n", n, s, l, s / l, s * 1000 / n }'
done
