#!/usr/bin/env bash
# Tiled printing against qpdf and mutool, in one run on one machine, on an A0 sheet of heavy vector
# content (120,000 curves; bench_viewer_open makes it).
#  1. 20 Letter sheets composed (read, lay out, cut, write) against `qpdf --empty --pages a0.pdf 1 --`
#     copying that page (target: time ratio <= 1.5); output size against the copied page (target: ratio
#     <= 1.5: each sheet carries the page's objects that reach it, those near an edge on both sheets).
#     bench/sheets.sh measures what the cut saves the printer's rasteriser.
#  2. The tiled screen's preview against `mutool draw -r 96` of the page, alternating, 3 rounds: its
#     first (coarse) picture, and the sharp one with the grid and the empty sheets (target: ratio <= 0.4).
#  3. Empty-sheet detection of 20 sheets (target: <= 1000 ms; the page image is the preview's).
set -euo pipefail
RUNS=${RUNS:-5}
source "$(dirname "$0")/lib/peer_timing.bash"

"$BIN/bench_viewer_open" --make-heavy-a0 "$W/a0.pdf"

echo "== 20 Letter sheets of the heavy A0 page ($RUNS runs)"
ours=$("$BIN/bench_tiles" compose "$W/a0.pdf" "$W/tiles.pdf" "$RUNS")
q_ms=$(avg_ms qpdf --empty --pages "$W/a0.pdf" 1 -- "$W/page.pdf")
o_ms=$(echo "$ours" | field ms_per_run); o_b=$(echo "$ours" | field bytes); p_b=$(stat -c %s "$W/page.pdf")
echo "ours ${o_ms} ms for $(echo "$ours" | field sheets) sheets, ${o_b} bytes; qpdf page copy ${q_ms} ms, ${p_b} bytes"
echo "compose time ratio $(ratio "$o_ms" "$q_ms") (target <= 1.5)"
echo "size ratio to the page $(ratio "$o_b" "$p_b") (target <= 1.5)"

echo "== preview: first picture, then grid and empty sheets (3 rounds, alternating with mutool; load: $(uptime | sed 's/.*load average: //'))"
best_first=; best_all=; best_mu=
for round in 1 2 3; do
  ours=$("$BIN/bench_tiles" preview "$W/a0.pdf" 1)
  m_ms=$(RUNS=1 avg_ms mutool draw -q -r 96 -o "$W/page.png" "$W/a0.pdf" 1)
  f=$(echo "$ours" | field first_ms); o=$(echo "$ours" | field ms_per_run)
  echo "round $round: ours first picture ${f} ms, grid with empty sheets ${o} ms; mutool draw 96 dpi ${m_ms} ms"
  best_first=$(printf '%s\n' $best_first "$f" | sort -g | head -1)
  best_all=$(printf '%s\n' $best_all "$o" | sort -g | head -1)
  best_mu=$(printf '%s\n' $best_mu "$m_ms" | sort -g | head -1)
done
echo "first picture ratio $(ratio "$best_first" "$best_mu"); grid with empty sheets ratio $(ratio "$best_all" "$best_mu") (target <= 0.4; best of 3 each)"

echo "== empty-sheet detection of 20 sheets"
ours=$("$BIN/bench_tiles" ink "$W/a0.pdf" "$RUNS")
echo "detection $(echo "$ours" | field ms_per_run) ms for 20 sheets (target <= 1000 ms)"
