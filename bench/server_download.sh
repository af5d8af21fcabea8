#!/usr/bin/env bash
# The reference server streams a large download from disk: wall time of curl
# fetching it over TLS against curl reading the same file locally (file://),
# and the server's peak memory against the file's size.
#   bench/server_download.sh [MEGABYTES]   (default 500)
set -euo pipefail
cd "$(dirname "$0")/.."
MB=${1:-500}
BIN=build/bin
DEMO=build/demo
[ -s "$DEMO/ca.pem" ] || { echo "run ./run bench (it creates $DEMO/ca.pem first)"; exit 1; }

work=$(mktemp -d)
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/data"
"$BIN/vellmora-sample-documents" --fixture filler "$work/data/big.pdf" --megabytes "$MB" >/dev/null 2>&1
password=bench-$$-$RANDOM
cat >"$work/data/accounts.json" <<EOF
{"accounts":[{"email":"bench@vellmora.test","password":"$password","device_limit":0}]}
EOF
echo '{"documents":[{"id":1,"title":"Big","file":"big.pdf"}]}' >"$work/data/documents.json"

"$BIN/vellmora-reference-server" --quiet --listen 127.0.0.1:0 --data "$work/data" \
  --cert "$DEMO/server.pem" --key "$DEMO/server.key" >"$work/out" &
server_pid=$!
for _ in $(seq 50); do grep -q listening "$work/out" 2>/dev/null && break; sleep 0.1; done
base=$(sed -n 's/^listening on //p' "$work/out")

curl_tls=(curl -s --cacert "$DEMO/ca.pem")
token=$("${curl_tls[@]}" -H 'Content-Type: application/json' \
  -d "{\"username\":\"bench@vellmora.test\",\"password\":\"$password\",\"device_id\":\"bench\"}" \
  "$base/wp-json/api/login" | sed -n 's/.*"access_token":"\([^"]*\)".*/\1/p')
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
