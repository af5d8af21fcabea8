#!/usr/bin/env bash
# ApiService against the reference server over TLS: 50 concurrent requests that
# all meet one expired token (one renewal) against the same 50 with a valid
# token, and the client's time per request against curl on the same endpoint.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/reference_server.bash

export VL_BENCH_PASSWORD=bench-$$-$RANDOM
write_bench_account "$VL_BENCH_PASSWORD"
printf '%%PDF-1.4\n%%%%EOF\n' >"$work/data/a.pdf"
{
  printf '{"documents":['
  for i in $(seq 1 20); do
    [ "$i" -gt 1 ] && printf ','
    printf '{"id":%d,"title":"Pattern %d","created_at":"2024-01-01 10:00:00","updated_at":"2024-05-01 10:00:00","description":"Bench entry","file":"a.pdf"}' "$i" "$i"
  done
  printf ']}\n'
} >"$work/data/documents.json"

start_reference_server

"$BIN/bench_api_renewal" "$base" "$DEMO/ca.pem" bench@vellmora.test
