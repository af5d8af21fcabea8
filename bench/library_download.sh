#!/usr/bin/env bash
# A large document download over TLS on loopback from the reference server:
# the application's download code against curl fetching the same address into
# the same folder, and the application's peak memory growth while it runs.
#   bench/library_download.sh [MEGABYTES]   (default 500)
# Targets: at least 0.95 of curl's throughput; memory growth under 32 MB,
# independent of the file's size.
set -euo pipefail
cd "$(dirname "$0")/.."
MB=${1:-500}
source bench/lib/reference_server.bash

mkdir -p "$work/docs"
head -c "$((MB * 1024 * 1024))" /dev/urandom >"$work/data/big.pdf"
password=bench-$$-$RANDOM
updated="2024-05-01 10:00:00"
write_bench_account "$password"
echo "{\"documents\":[{\"id\":1,\"title\":\"Big\",\"updated_at\":\"$updated\",\"file\":\"big.pdf\"}]}" >"$work/data/documents.json"

start_reference_server

token=$(bench_login "$password")

sync
printf '%-6s %10s %10s %10s %14s\n' round "curl s" "app s" "app/curl" "app mem +MB"
for round in 1 2 3; do
  # curl: the details, then the file into the same folder, flushed to disk like the application does.
  rm -f "$work/docs/"*
  t0=$(date +%s.%N)
  url=$("${curl_tls[@]}" -H "Authorization: Bearer $token" "$base/wp-json/api/documents/1" |
    sed -n 's/.*"download_url":"\([^"]*\)".*/\1/p')
  "${curl_tls[@]}" -o "$work/docs/curl.pdf" "$url"
  sync -d "$work/docs/curl.pdf"
  t1=$(date +%s.%N)
  rm -f "$work/docs/"*
  sync
  read -r app_s bytes mem_kb < <("$BIN/bench_library_download" "$base" "$DEMO/ca.pem" "$token" 1 "$updated" "$work/docs")
  [ "$bytes" -eq "$((MB * 1024 * 1024))" ] || { echo "wrong size: $bytes"; exit 1; }
  awk -v r="$round" -v a="$t0" -v b="$t1" -v app="$app_s" -v m="$mem_kb" 'BEGIN {
    curl = b - a; printf "%-6d %10.2f %10.2f %10.2f %14.1f\n", r, curl, app, curl / app, m / 1024 }'
  rm -f "$work/docs/"*
done
echo "(app/curl is the application's throughput as a fraction of curl's; 1.0 = as fast)"
