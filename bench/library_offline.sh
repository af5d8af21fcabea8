#!/usr/bin/env bash
# The library shown offline from the last list kept on disk, against the online
# load of the same 1,000-document list from the reference server on loopback
# (TLS), both measured in one process from the screen's creation to its grid.
#   bench/library_offline.sh [DOCUMENTS]   (default 1000)
# Target: offline at most 1.2 times the online time.
set -euo pipefail
cd "$(dirname "$0")/.."
N=${1:-1000}
source bench/lib/reference_server.bash

password=bench-$$-$RANDOM
write_bench_account "$password"
printf '%%PDF-1.4\n' >"$work/data/doc.pdf"
{
  printf '{"documents":['
  for i in $(seq 1 "$N"); do
    [ "$i" -gt 1 ] && printf ','
    printf '{"id":%d,"title":"Pattern %05d","updated_at":"2024-05-01 10:00:00","description":"A pattern","file":"doc.pdf"}' "$i" "$i"
  done
  printf ']}\n'
} >"$work/data/documents.json"
start_reference_server
token=$(bench_login "$password")

mkdir -p "$work/app"
read -r online offline < <(QT_QPA_PLATFORM=offscreen "$BIN/bench_library_offline" "$base" "$DEMO/ca.pem" "$token" "$work/app" 7 2>/dev/null)
printf '%-10s %12s %12s %16s\n' documents "online ms" "offline ms" "offline/online"
awk -v n="$N" -v a="$online" -v b="$offline" 'BEGIN { printf "%-10d %12.2f %12.2f %16.2f\n", n, a, b, b / a }'
echo "(medians of 7 rounds; target: offline/online at most 1.2)"
