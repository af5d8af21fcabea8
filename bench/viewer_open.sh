#!/usr/bin/env bash
# The viewer against pdftoppm and mutool on the same page of the same file:
# time to the first visible page, time to a ready bookmark tree, the longest
# event-loop stall while opening, and memory while paging through 400 pages;
# then the multiple-pages print screen on a heavy page (150,000 curves): the
# longest stall while a new range is typed and while the screen is closed.
# Each figure is the best of three runs; the peers' times include their
# process start, the viewer's start at the request to open the document.
# Target: first page no slower than the faster of the two peers; memory flat
# and under 300 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
BIN=build/bin
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen

"$BIN/vellmora-sample-documents" --fixture booklet "$WORK/booklet.pdf" --pages 400 2>/dev/null
"$BIN/bench_viewer_open" --make-heavy-a0 "$WORK/heavy-a0.pdf"
"$BIN/bench_viewer_open" --make-heavy-letter "$WORK/heavy-letter.pdf"

ms() { # wall time of a command in milliseconds
  local start; start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  echo $(( ($(date +%s%N) - start) / 1000000 ))
}
best() { sort -n | head -1; }
field() { python3 -c "import json,sys; print(json.loads(sys.stdin.read().strip().splitlines()[-1])['$1'])"; }

# cold: a new process whose first screen is the viewer (fonts, images and the
#       PDF engine all loaded on the spot);
# warm: as a customer meets it, after the application's start-up and an earlier
#       screen (see bench_viewer_open --warm).
printf '%-14s %5s %5s %10s %10s %10s %7s %8s %9s\n' document page mode viewer_ms pdftoppm mutool ratio tree_ms stall_ms
declare -A peer
for item in "booklet.pdf 1 cold" "booklet.pdf 1 warm" "booklet.pdf 200 warm" "heavy-a0.pdf 1 cold" "heavy-a0.pdf 1 warm"; do
  set -- $item
  file=$WORK/$1 page=$2 mode=$3
  flag=(); [ "$mode" = warm ] && flag=(--warm)
  v=() t=() s=()
  for run in 1 2 3; do
    out=$("$BIN/bench_viewer_open" "$file" --page "$page" "${flag[@]}" 2>/dev/null)
    v+=("$(echo "$out" | field firstPageMs)")
    t+=("$(echo "$out" | field bookmarksMs)")
    s+=("$(echo "$out" | field maxStallMs)")
  done
  key="$1:$page"
  if [ -z "${peer[$key]:-}" ]; then
    p=() m=()
    for run in 1 2 3; do
      p+=("$(ms pdftoppm -r 96 -f "$page" -l "$page" -png "$file" "$WORK/pp")")
      m+=("$(ms mutool draw -q -r 96 -o "$WORK/mu.png" "$file" "$page")")
    done
    peer[$key]="$(printf '%s\n' "${p[@]}" | best) $(printf '%s\n' "${m[@]}" | best)"
  fi
  read -r pb mb <<<"${peer[$key]}"
  vb=$(printf '%s\n' "${v[@]}" | best) tb=$(printf '%s\n' "${t[@]}" | best) sb=$(printf '%s\n' "${s[@]}" | best)
  faster=$(( pb < mb ? pb : mb ))
  ratio=$(python3 -c "print(f'{$vb / max($faster, 1):.2f}')")
  printf '%-14s %5s %5s %10s %10s %10s %7s %8s %9s\n' "$1" "$page" "$mode" "$vb" "$pb" "$mb" "$ratio" "$tb" "$sb"
done
echo "ratio = viewer / faster of pdftoppm and mutool (target <= 1.00); page 200 is asked for as soon as the document is open"

out=$("$BIN/bench_viewer_open" "$WORK/booklet.pdf" --page-through 2>/dev/null | tail -1)
echo "paging through 400 pages: $out"
python3 - "$out" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
print(f"memory: RSS after page 1 {r['rssAt1Mb']} MB, 100 {r['rssAt100Mb']} MB, 400 {r['rssAt400Mb']} MB, "
      f"peak {r['peakMb']} MB (target: flat, under 300 MB)")
PY

# The multiple-pages print screen: its preview of the heavy page is being drawn
# when "3" is typed into To; the new preview is made and drawn; the screen is
# closed, once idle and once while the heavy page is being drawn.
# Target: no stall above 100 ms. Peer: pdftoppm drawing the same page (the
# time the window would freeze if the page were drawn on the UI thread).
pp=$( (for run in 1 2 3; do ms pdftoppm -r 96 -f 1 -l 1 -png "$WORK/heavy-letter.pdf" "$WORK/pp"; done) | best)
out=$("$BIN/bench_viewer_open" "$WORK/heavy-letter.pdf" --print-range 2>/dev/null | tail -1)
python3 - "$out" "$pp" <<'PY'
import json, sys
r = json.loads(sys.argv[1]); pp = int(sys.argv[2])
worst = max(r['typingStallMs'], r['closeStallMs'], r['closeWhileDrawingStallMs'])
print(f"multiple-pages preview, heavy page: new range drawn in {r['newPreviewMs']} ms (pdftoppm {pp} ms); "
      f"longest stall typing {r['typingStallMs']} ms, closing {r['closeStallMs']} ms, "
      f"closing while drawing {r['closeWhileDrawingStallMs']} ms (target <= 100 ms; "
      f"stall / pdftoppm page time = {worst / max(pp, 1):.3f})")
PY
