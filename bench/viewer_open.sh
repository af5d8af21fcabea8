#!/usr/bin/env bash
# The viewer against pdftoppm and mutool on the same page of the same file:
# time to the first visible page, time to a ready bookmark tree, the longest
# event-loop stall while opening (memory: viewer_memory.sh);
# then the multiple-pages print screen on a heavy page (150,000 curves): the
# longest stall while a new range is typed and while the screen is closed.
# Each figure is the best of three runs; the peers' times include their
# process start, the viewer's start at the request to open the document.
# Targets: booklet first page <= 0.6x the faster peer (cold and warm); on the
# heavy A0 sheet the first screenful <= 0.25x, its sharp tiles <= 0.4x and a
# screen to the right <= 0.2x of mutool's whole page at 96 dpi;
# searching a word through the 400-page booklet <= 1.5x pdftotext of it.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/viewer_documents.bash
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
echo "ratio = viewer / faster of pdftoppm and mutool (booklet target <= 0.60); page 200 is asked for as soon as the document is open"

# The heavy A0 sheet in a 1280 x 820 window at 100 %: what the window shows
# against mutool drawing the whole sheet.
mu=$(echo "${peer[heavy-a0.pdf:1]}" | cut -d' ' -f2)
c=() s=() r=()
for run in 1 2 3; do
  out=$("$BIN/bench_viewer_open" "$WORK/heavy-a0.pdf" --warm --scroll-right 2>/dev/null)
  c+=("$(echo "$out" | field firstContentMs)")
  s+=("$(echo "$out" | field firstPageMs)")
  r+=("$(echo "$out" | field scrollRightMs)")
done
cb=$(printf '%s\n' "${c[@]}" | best) sb=$(printf '%s\n' "${s[@]}" | best) rb=$(printf '%s\n' "${r[@]}" | best)
python3 - "$mu" "$cb" "$sb" "$rb" <<'PY'
import sys
mu, c, s, r = (int(v) for v in sys.argv[1:])
print(f"heavy A0 (warm), mutool whole page {mu} ms: first screenful {c} ms ({c/mu:.2f}x, target <= 0.25), "
      f"sharp tiles in view {s} ms ({s/mu:.2f}x, target <= 0.40), a screen to the right {r} ms ({r/mu:.2f}x, target <= 0.20)")
PY

# Search: every match of a word through the 400-page booklet, against
# pdftotext extracting the whole booklet.
# "All matches" is the count final (every match and its page known, the page
# in view highlighted); the rectangles of matches on other pages follow and are
# reported as well.
pt=() sm=() sb=()
for run in 1 2 3; do
  pt+=("$(ms pdftotext "$WORK/booklet.pdf" "$WORK/booklet.txt")")
  out=$("$BIN/bench_viewer_open" "$WORK/booklet.pdf" --warm --search Topstitch 2>/dev/null)
  sm+=("$(echo "$out" | field searchMs)")
  sb+=("$(echo "$out" | field searchBoxesMs)")
  hits=$(echo "$out" | field searchHits)
  stall=$(echo "$out" | field searchStallMs)
done
ptb=$(printf '%s\n' "${pt[@]}" | best) smb=$(printf '%s\n' "${sm[@]}" | best) sbb=$(printf '%s\n' "${sb[@]}" | best)
python3 -c "print(f'search of a word through 400 pages: all matches {$smb} ms ($hits matches, longest stall {$stall} ms), pdftotext {$ptb} ms, ratio {$smb / max($ptb, 1):.2f} (target <= 1.50); every match placed on its page {$sbb} ms, ratio {$sbb / max($ptb, 1):.2f}')"

# The multiple-pages print screen: its preview of the heavy page is being drawn
# when "3" is typed into To; the new preview is made and drawn; the screen is
# closed, once idle and once while the heavy page is being drawn.
# Targets: the new range's first page pictured (coarse) within 0.3x pdftoppm
# drawing that page; no stall above 100 ms. Peer: pdftoppm drawing the same page
# (also the time the window would freeze if the page were drawn on the UI thread).
# Three rounds, pdftoppm and the screen alternating; the best of each.
pps=(); pics=(); outs=()
for round in 1 2 3; do
  pps+=("$(ms pdftoppm -r 96 -f 1 -l 1 -png "$WORK/heavy-letter.pdf" "$WORK/pp")")
  o=$("$BIN/bench_viewer_open" "$WORK/heavy-letter.pdf" --print-range 2>/dev/null | tail -1)
  outs+=("$o"); pics+=("$(echo "$o" | field firstPictureMs) $round")
done
pp=$(printf '%s\n' "${pps[@]}" | best)
out=${outs[$(( $(printf '%s\n' "${pics[@]}" | sort -n | head -1 | cut -d' ' -f2) - 1 ))]}
echo "(3 rounds; pdftoppm ${pps[*]} ms; first pictures ${pics[*]%% *} ms; load: $(uptime | sed 's/.*load average: //'))"
python3 - "$out" "$pp" <<'PY'
import json, sys
r = json.loads(sys.argv[1]); pp = int(sys.argv[2])
worst = max(r['typingStallMs'], r['closeStallMs'], r['closeWhileDrawingStallMs'])
print(f"multiple-pages preview, heavy page: new range's first page pictured in {r['firstPictureMs']} ms "
      f"({r['firstPictureMs'] / max(pp, 1):.2f}x pdftoppm, target <= 0.3), "
      f"drawn sharp in {r['newPreviewMs']} ms (pdftoppm {pp} ms); "
      f"longest stall typing {r['typingStallMs']} ms, closing {r['closeStallMs']} ms, "
      f"closing while drawing {r['closeWhileDrawingStallMs']} ms (UI thread busy {r['typingStallUiCpuMs']:.1f} ms "
      f"of the longest typing stall; target <= 100 ms; "
      f"stall / pdftoppm page time = {worst / max(pp, 1):.3f})")
PY
