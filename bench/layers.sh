#!/usr/bin/env bash
# Layers against qpdf and pdftoppm, in one run on one machine, on the layered
# sample pattern (5 sizes and the cutting lines; Letter pages and an A0 sheet).
#  1. The A0 sheet with only size M: hidden layers removed and the page written
#     alone, against `qpdf --empty --pages in.pdf 3 --` copying it (target: <= 2x).
#  2. The viewer on page 1: from a click on a layer to the page drawn again
#     (target: <= 300 ms), beside pdftoppm drawing that page at screen resolution.
set -euo pipefail
RUNS=${RUNS:-10}
source "$(dirname "$0")/lib/peer_timing.bash"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

"$BIN/vellmora-sample-documents" --fixture layered "$W/layered.pdf" >/dev/null

echo "== A0 sheet, size M only ($RUNS runs)"
o=$("$BIN/bench_layers" filter "$W/layered.pdf" 3 "$W/a0-m.pdf" "$RUNS" | field ms_per_run)
q=$(avg_ms qpdf --empty --pages "$W/layered.pdf" 3 -- "$W/a0-copy.pdf")
echo "filter ${o} ms; qpdf copy ${q} ms; ratio $(ratio "$o" "$q") (target <= 2)"

echo "== layer toggle to redrawn page, page 1 ($RUNS runs)"
t=$("$BIN/bench_layers" toggle "$W/layered.pdf" "$RUNS" ${VL_LAYERS_SCREENSHOT:+--screenshot "$VL_LAYERS_SCREENSHOT"})
p=$(avg_ms pdftoppm -r 96 -f 1 -l 1 -png "$W/layered.pdf" "$W/p")
echo "toggle $(echo "$t" | field ms_per_run) ms (worst $(echo "$t" | field max_ms) ms, target <= 300); pdftoppm page 1 at 96 dpi ${p} ms; ratio $(ratio "$(echo "$t" | field ms_per_run)" "$p")"
