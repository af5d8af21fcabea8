#!/usr/bin/env bash
# The projector mode's frames at 1920 x 1080, through a keystoned calibration of a 24 x 18 in mat.
#  1. Redraws with the page rendered once (moves of 1/8 in, turns, mirror, line weight 0..6) on the sample
#     patterns (the layered bodice's first page, a blouse sheet) and the heavy A0 sheet (target: every
#     redraw within one 60 Hz frame, 16.7 ms).
#     Beside them, QPainter's projective warp of the same raster (the peer: how frames were made before).
#  2. The same redraws in the real operator's view and projector window (bench_projector_window): from the
#     operator's action to the new frame on the projector, and the longest the UI thread was held.
#  3. The heavy A0 sheet's (120,000 curves; bench_viewer_open makes it) first projected frame against
#     `mutool draw -r 96` of the page (target: ratio <= 0.25).
set -euo pipefail
RUNS=${RUNS:-3}
source "$(dirname "$0")/lib/peer_timing.bash"

"$BIN/bench_viewer_open" --make-heavy-a0 "$W/a0.pdf"
"$BIN/vellmora-sample-documents" --fixture layered "$W/layered.pdf" >/dev/null
"$BIN/vellmora-sample-documents" --fixture blouse "$W/blouse.pdf" >/dev/null

for f in layered blouse a0; do
  echo "== redraws, $f ($RUNS runs of 28 frames)"
  out=$("$BIN/bench_projection" redraw "$W/$f.pdf" "$RUNS")
  echo "$out" | grep -v '^redraw '
  echo "$out" | grep '^redraw ' | awk '{ print "all kinds: " $2 " " $3 " (target worst <= 16.7 ms)" }'
  ours=$(echo "$out" | grep '^redraw_move ' | field ms_per_run)
  peer=$(echo "$out" | grep '^redraw_peer_painter_warp ' | field ms_per_run)
  echo "move redraw time ratio against the QPainter warp: $(ratio "$ours" "$peer")"
done

echo "== the operator's view and projector window, layered bodice, size M and cutting lines ($RUNS runs of 21 frames)"
QT_QPA_PLATFORM=offscreen VL_PROJECTOR_AREA=0,0,1920,1080 \
  "$BIN/bench_projector_window" "$W/layered.pdf" "$RUNS" --layers "M,Cutting lines"

echo "load: $(uptime)"
echo "== first projected frame of the heavy A0 sheet ($RUNS runs)"
ours=$("$BIN/bench_projection" first "$W/a0.pdf" "$RUNS")
mutool_page_ratio "first frame" "$ours" "$W/a0.pdf" 0.25
