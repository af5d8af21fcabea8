#!/usr/bin/env bash
# ApiService against the reference server over TLS: 50 concurrent requests that
# all meet one expired token (one renewal) against the same 50 with a valid
# token, and the client's time per request against curl on the same endpoint.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=build/bin
DEMO=build/demo
[ -s "$DEMO/ca.pem" ] || { echo "run ./run bench (it creates $DEMO/ca.pem first)"; exit 1; }

work=$(mktemp -d)
server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/data"
export VL_BENCH_PASSWORD=bench-$$-$RANDOM
cat >"$work/data/accounts.json" <<JSON
{"accounts":[{"email":"bench@vellmora.test","password":"$VL_BENCH_PASSWORD","device_limit":0}]}
JSON
printf '%%PDF-1.4\n%%%%EOF\n' >"$work/data/a.pdf"
{
  printf '{"documents":['
  for i in $(seq 1 20); do
    [ "$i" -gt 1 ] && printf ','
    printf '{"id":%d,"title":"Pattern %d","created_at":"2024-01-01 10:00:00","updated_at":"2024-05-01 10:00:00","description":"Bench entry","file":"a.pdf"}' "$i" "$i"
  done
  printf ']}\n'
} >"$work/data/documents.json"

"$BIN/vellmora-reference-server" --quiet --listen 127.0.0.1:0 --data "$work/data" \
  --cert "$DEMO/server.pem" --key "$DEMO/server.key" >"$work/out" &
server_pid=$!
for _ in $(seq 50); do grep -q listening "$work/out" 2>/dev/null && break; sleep 0.1; done
base=$(sed -n 's/^listening on //p' "$work/out")

"$BIN/bench_api_renewal" "$base" "$DEMO/ca.pem" bench@vellmora.test
