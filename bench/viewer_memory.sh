#!/usr/bin/env bash
# The viewer's memory: paging through the 400-page booklet (every page drawn
# before the next is asked for) and scrolling the whole heavy A0 sheet at 200 %
# screen by screen, in the real viewer screen (offscreen). Resident memory is
# read from the process itself (VmRSS along the way, VmHWM for the peak).
# Peer: mutool drawing the A0 sheet whole at 96 dpi, its peak memory from
# /usr/bin/time, for scale.
# Targets: paging, at most 150 MB resident on every page from the 50th on;
# scrolling the A0 sheet at 200 %, a peak of at most 300 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib/viewer_documents.bash
echo "load: $(uptime | sed 's/.*load average: //')"

out=$("$BIN/bench_viewer_open" "$WORK/booklet.pdf" --page-through 2>/dev/null | tail -1)
python3 - "$out" <<'PY'
import json, sys
r = json.loads(sys.argv[1])
print(f"paging through 400 pages: RSS after page 1 {r['rssAt1Mb']} MB, 50 {r['rssAt50Mb']} MB, "
      f"100 {r['rssAt100Mb']} MB, 200 {r['rssAt200Mb']} MB, 400 {r['rssAt400Mb']} MB; "
      f"highest from page 50 on {r['rssMaxFrom50Mb']} MB (target <= 150), peak {r['peakMb']} MB; "
      f"{r['msPerPage']:.0f} ms a page")
PY

/usr/bin/time -f '%M' -o "$WORK/mu.kb" mutool draw -q -r 96 -o "$WORK/mu.png" "$WORK/heavy-a0.pdf" 1 >/dev/null 2>&1
mu_kb=$(tail -1 "$WORK/mu.kb")
out=$("$BIN/bench_viewer_open" "$WORK/heavy-a0.pdf" --warm --scroll-through 2.0 2>/dev/null | tail -1)
python3 - "$out" "$mu_kb" <<'PY'
import json, sys
r = json.loads(sys.argv[1]); mu = int(sys.argv[2]) / 1024
print(f"scrolling the whole heavy A0 sheet at 200 % ({r['screens']} screens): RSS at the end {r['rssMb']} MB, "
      f"peak {r['peakMb']} MB (target <= 300), tiles kept {r['tileCacheMb']} MB; "
      f"mutool drawing it whole at 96 dpi: peak {mu:.0f} MB (ratio {r['peakMb'] / mu:.2f})")
PY
