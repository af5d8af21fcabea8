#!/usr/bin/env bash
# Print composition and submission against qpdf, in one run on one machine.
#  1. Pages 7-16 of a 400-page document: time and size against `qpdf --empty --pages in.pdf 7-16 --`
#     (targets: time ratio <= 1.2, size ratio <= 1.05).
#  2. An 8 x 10 in area cut from an A0 sheet of heavy vector content and placed on Letter: time
#     against a plain `qpdf in.pdf out.pdf` copy of the same file; paper file size against the source.
#  3. From the print call to the job accepted by a private CUPS for that sheet, and the size of what
#     the printer received against the paper file (vector: about the same).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${VL_BIN_DIR:-$ROOT/build/bin}/bench_print_composition
RUNS=${RUNS:-10}
W=$(mktemp -d /tmp/vlbench-XXXXXX); chmod 755 "$W"
HARNESS="$ROOT/tests/support/cups_harness.sh"
cleanup() { CUPS_HARNESS_DIR=$W/cups CUPSD_PORT=${CP:-0} IPP_PORT=${IP:-0} bash "$HARNESS" stop >/dev/null 2>&1 || true; rm -rf "$W"; }
trap cleanup EXIT
ms() { date +%s%N; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
qpdf_ms() { # average ms of a qpdf command over RUNS runs
  local t0 t1 i; t0=$(ms); for ((i = 0; i < RUNS; i++)); do "$@" >/dev/null 2>&1 || [ $? -eq 3 ]; done; t1=$(ms)
  awk -v d=$((t1 - t0)) -v n="$RUNS" 'BEGIN { printf "%.3f", d / n / 1e6 }'; }

"$BIN" make-doc "$W/doc400.pdf" 400
"$BIN" make-a0 "$W/a0.pdf"
mkdir -p "$W/out"

echo "== selected pages 7-16 of 400 ($RUNS runs)"
ours=$("$BIN" selected "$W/doc400.pdf" "$W/out" "$RUNS")
q_ms=$(qpdf_ms qpdf --empty --pages "$W/doc400.pdf" 7-16 -- "$W/q_sel.pdf")
o_ms=$(echo "$ours" | field ms_per_run); o_b=$(echo "$ours" | field bytes); q_b=$(stat -c %s "$W/q_sel.pdf")
echo "ours ${o_ms} ms, ${o_b} bytes; qpdf ${q_ms} ms, ${q_b} bytes"
echo "selected-pages time ratio $(ratio "$o_ms" "$q_ms") (target <= 1.2), size ratio $(ratio "$o_b" "$q_b") (target <= 1.05)"

echo "== crop 8x10 in from A0 and place on Letter ($RUNS runs)"
ours=$("$BIN" crop-place "$W/a0.pdf" "$W/out" "$RUNS")
q_ms=$(qpdf_ms qpdf "$W/a0.pdf" "$W/q_copy.pdf")
o_ms=$(echo "$ours" | field ms_per_run); paper=$(echo "$ours" | field path); p_b=$(echo "$ours" | field bytes)
s_b=$(stat -c %s "$W/a0.pdf")
echo "ours ${o_ms} ms; qpdf copy ${q_ms} ms; paper file ${p_b} bytes, source ${s_b} bytes"
echo "crop-place time ratio vs qpdf copy $(ratio "$o_ms" "$q_ms"), paper/source size ratio $(ratio "$p_b" "$s_b")"

echo "== print the paper file through a private CUPS"
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
CP=$(free_port); IP=$(free_port); mkdir -p "$W/cups"; chmod 755 "$W/cups"
CUPS_HARNESS_DIR=$W/cups CUPSD_PORT=$CP IPP_PORT=$IP bash "$HARNESS" start >/dev/null
printed=$(CUPS_SERVER=127.0.0.1:$CP "$BIN" print Laser_400 "$paper")
for ((i = 0; i < 600; i++)); do [ -s "$W/cups/capture/000001.env" ] && break; sleep 0.05; done
r_b=$(stat -c %s "$W/cups/capture/000001.doc")
echo "print call to job accepted: $(echo "$printed" | field ms) ms; printer received ${r_b} bytes for a ${p_b}-byte paper file"
echo "received/paper size ratio $(ratio "$r_b" "$p_b") (vector: about 1; a raster would be many times larger)"
