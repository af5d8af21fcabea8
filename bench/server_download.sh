#!/usr/bin/env bash
# The reference server streams a large download from disk: wall time of curl
# fetching it over TLS against curl reading the same file locally (file://),
# and the server's peak memory against the file's size.
#   bench/server_download.sh [MEGABYTES]   (default 500)
set -euo pipefail
cd "$(dirname "$0")/.."
MB=${1:-500}
source bench/lib/reference_server.bash

"$BIN/vellmora-sample-documents" --fixture filler "$work/data/big.pdf" --megabytes "$MB" >/dev/null 2>&1
password=bench-$$-$RANDOM
write_bench_account "$password"
echo '{"documents":[{"id":1,"title":"Big","file":"big.pdf"}]}' >"$work/data/documents.json"

start_reference_server

token=$(bench_login "$password")
url=$("${curl_tls[@]}" -H "Authorization: Bearer $token" "$base/wp-json/api/documents/1" |
  sed -n 's/.*"download_url":"\([^"]*\)".*/\1/p')

size=$(stat -c %s "$work/data/big.pdf")
t0=$(date +%s.%N)
"${curl_tls[@]}" -o /dev/null "$url"
t1=$(date +%s.%N)
curl -s -o /dev/null "file://$work/data/big.pdf"
t2=$(date +%s.%N)
rss_kb=$(awk '/VmHWM/ {print $2}' "/proc/$server_pid/status")

awk -v s="$size" -v a="$t0" -v b="$t1" -v c="$t2" -v r="$rss_kb" 'BEGIN {
  tls = b - a; local = c - b;
  printf "download %.0f MB: server over TLS %.2f s (%.0f MB/s), curl file:// %.2f s, ratio %.1fx\n",
         s / 1048576, tls, s / 1048576 / tls, local, tls / local;
  printf "server peak memory %.1f MB = %.3f of the file size\n", r / 1024, r * 1024 / s;
}'
