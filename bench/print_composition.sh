#!/usr/bin/env bash
# Print composition and submission against qpdf, in one run on one machine.
#  1. Pages 7-16 of a 400-page document: time and size against `qpdf --empty --pages in.pdf 7-16 --`
#     (targets: time ratio <= 1.2, size ratio <= 1.05).
#  2. An 8 x 10 in area cut from an A0 sheet of heavy vector content and placed on Letter: time
#     against a plain `qpdf in.pdf out.pdf` copy of the same file; paper file size against the source.
#  3. From the print call to the job accepted by a private CUPS for that sheet, and the size of what
#     the printer received against the paper file (vector: about the same).
set -euo pipefail
RUNS=${RUNS:-10}
source "$(dirname "$0")/lib/peer_timing.bash"
chmod 755 "$W"
BENCH=$BIN/bench_print_composition
HARNESS="$ROOT/tests/support/cups_harness.sh"
cleanup() { CUPS_HARNESS_DIR=$W/cups CUPSD_PORT=${CP:-0} IPP_PORT=${IP:-0} bash "$HARNESS" stop >/dev/null 2>&1 || true; rm -rf "$W"; }
trap cleanup EXIT

"$BENCH" make-doc "$W/doc400.pdf" 400
"$BENCH" make-a0 "$W/a0.pdf"
mkdir -p "$W/out"

echo "== selected pages 7-16 of 400 ($RUNS runs)"
ours=$("$BENCH" selected "$W/doc400.pdf" "$W/out" "$RUNS")
q_ms=$(avg_ms qpdf --empty --pages "$W/doc400.pdf" 7-16 -- "$W/q_sel.pdf")
o_ms=$(echo "$ours" | field ms_per_run); o_b=$(echo "$ours" | field bytes); q_b=$(stat -c %s "$W/q_sel.pdf")
echo "ours ${o_ms} ms, ${o_b} bytes; qpdf ${q_ms} ms, ${q_b} bytes"
echo "selected-pages time ratio $(ratio "$o_ms" "$q_ms") (target <= 1.2), size ratio $(ratio "$o_b" "$q_b") (target <= 1.05)"

echo "== crop 8x10 in from A0 and place on Letter ($RUNS runs)"
ours=$("$BENCH" crop-place "$W/a0.pdf" "$W/out" "$RUNS")
q_ms=$(avg_ms qpdf "$W/a0.pdf" "$W/q_copy.pdf")
o_ms=$(echo "$ours" | field ms_per_run); paper=$(echo "$ours" | field path); p_b=$(echo "$ours" | field bytes)
s_b=$(stat -c %s "$W/a0.pdf")
echo "ours ${o_ms} ms; qpdf copy ${q_ms} ms; paper file ${p_b} bytes, source ${s_b} bytes"
echo "crop-place time ratio vs qpdf copy $(ratio "$o_ms" "$q_ms"), paper/source size ratio $(ratio "$p_b" "$s_b")"

echo "== print the paper file through a private CUPS"
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
CP=$(free_port); IP=$(free_port); mkdir -p "$W/cups"; chmod 755 "$W/cups"
CUPS_HARNESS_DIR=$W/cups CUPSD_PORT=$CP IPP_PORT=$IP bash "$HARNESS" start >/dev/null
printed=$(CUPS_SERVER=127.0.0.1:$CP "$BENCH" print Laser_400 "$paper")
for ((i = 0; i < 600; i++)); do [ -s "$W/cups/capture/000001.env" ] && break; sleep 0.05; done
r_b=$(stat -c %s "$W/cups/capture/000001.doc")
echo "print call to job accepted: $(echo "$printed" | field ms) ms; printer received ${r_b} bytes for a ${p_b}-byte paper file"
echo "received/paper size ratio $(ratio "$r_b" "$p_b") (vector: about 1; a raster would be many times larger)"
