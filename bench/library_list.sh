#!/usr/bin/env bash
# The library screen over a very large list: 160,000 documents (an answer of
# about 52 MB) from the reference server over TLS. Measures the longest stall of
# the event loop from opening the screen until the grid shows, the peak memory
# the screen added, as a ratio to the answer's size, and the console lines the
# scan wrote; next to the time curl takes to fetch the same answer. Then a
# search typed key by key over the whole list: each key until the grid shows
# its result, and the longest stall, next to grep over the same titles.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/reference_server.bash

COUNT=${VL_BENCH_LIST_COUNT:-160000}
export VL_BENCH_PASSWORD=bench-$$-$RANDOM
write_bench_account "$VL_BENCH_PASSWORD"
printf '%%PDF-1.4\n%%%%EOF\n' >"$work/data/a.pdf"
# Entries of about 325 bytes each (about 52 MB for 160,000), as in a real shop's list.
awk -v n="$COUNT" 'BEGIN {
  pad = "Pattern with seam allowances included, printed at true scale on A4 or Letter paper and assembled from the tiles by matching the marks at the edges of each sheet, then cut along the line."
  printf "{\"documents\":["
  for (i = 1; i <= n; i++) {
    if (i > 1) printf ","
    printf "{\"id\":\"%d\",\"title\":\"Pattern %d\",\"created_at\":\"2024-01-01 10:00:00\",\"updated_at\":\"2024-05-01 10:%02d:00\",\"description\":\"%s\",\"size_bytes\":%d,\"file\":\"a.pdf\"}", 100000 + i, (i * 7919) % n, i % 60, pad, 1000 + i
  }
  printf "]}\n"
}' >"$work/data/documents.json"

start_reference_server
token=$(bench_login "$VL_BENCH_PASSWORD")
t0=$(date +%s%N)
bytes=$("${curl_tls[@]}" -H "Authorization: Bearer $token" -o /dev/null -w '%{size_download}' "$base/wp-json/api/documents")
t1=$(date +%s%N)
curl_ms=$(( (t1 - t0) / 1000000 ))

# The peer of a search: grep finding the same words in the 160,000 titles.
awk -v n="$COUNT" 'BEGIN { for (i = 1; i <= n; i++) printf "Pattern %d\n", (i * 7919) % n }' >"$work/titles.txt"
t0=$(date +%s%N)
grep -ci 'pattern 1234' "$work/titles.txt" >/dev/null || true
t1=$(date +%s%N)
grep_ms=$(( (t1 - t0) / 1000000 ))

QT_QPA_PLATFORM=offscreen "$BIN/bench_library_list" "$base" "$DEMO/ca.pem" bench@vellmora.test "$bytes" "$curl_ms" "$grep_ms"
