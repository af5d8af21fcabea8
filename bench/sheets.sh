#!/usr/bin/env bash
# Sheets that carry only their own content: all the Letter tiles of the heavy A0 page (120,000 curves;
# bench_viewer_open makes it) against the whole page, in one run on one machine, rounds alternating.
#  1. Raster time at 300 dpi of every sheet against the whole page once, by Ghostscript (`gs`) and by
#     poppler (`pdftoppm`), output thrown away (target: ratio <= 1.3 for each).
#  2. Output size against the page as `qpdf --empty --pages` copies it (target: ratio <= 1.5).
#  3. Composition (read, lay out, cut, write) against that qpdf copy (target: ratio <= 1.5).
# BEFORE=1 also composes and rasterises the sheets as they were made before (each drawing the whole
# page's form, clipped): slow, pdftoppm alone takes minutes for them.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${VL_BIN_DIR:-$ROOT/build/bin}
ROUNDS=${ROUNDS:-3}
DPI=${DPI:-300}
BEFORE=${BEFORE:-0}
W=$(mktemp -d /tmp/vlbench-XXXXXX)
trap 'rm -rf "$W"' EXIT
ms() { date +%s%N; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
timed_ms() { local t0 t1; t0=$(ms); "$@" >/dev/null 2>&1; t1=$(ms); echo $(((t1 - t0) / 1000000)); }
gs_raster() { gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r"$DPI" -o /dev/null "$1"; }
poppler_raster() { pdftoppm -r "$DPI" "$1" >/dev/null; }

"$BIN/bench_viewer_open" --make-heavy-a0 "$W/a0.pdf"
echo "load: $(uptime | sed 's/.*load average: //')"

declare -A sum
add() { sum[$1]=$(( ${sum[$1]:-0} + $2 )); }
for ((r = 1; r <= ROUNDS; r++)); do
  q=$(timed_ms qpdf --empty --pages "$W/a0.pdf" 1 -- "$W/page.pdf"); add qpdf "$q"
  out=$("$BIN/bench_tiles" compose "$W/a0.pdf" "$W/sheets.pdf" 1 all)
  c=$(echo "$out" | field ms_per_run); c=${c%.*}; add compose "$c"; sheets=$(echo "$out" | field sheets)
  [ "$BEFORE" = 1 ] && { b=$("$BIN/bench_tiles" compose "$W/a0.pdf" "$W/before.pdf" 1 all whole | field ms_per_run); add compose_before "${b%.*}"; }
  g_page=$(timed_ms gs_raster "$W/page.pdf"); add gs_page "$g_page"
  g_sheets=$(timed_ms gs_raster "$W/sheets.pdf"); add gs_sheets "$g_sheets"
  [ "$BEFORE" = 1 ] && add gs_before "$(timed_ms gs_raster "$W/before.pdf")"
  p_page=$(timed_ms poppler_raster "$W/page.pdf"); add pdftoppm_page "$p_page"
  p_sheets=$(timed_ms poppler_raster "$W/sheets.pdf"); add pdftoppm_sheets "$p_sheets"
  [ "$BEFORE" = 1 ] && add pdftoppm_before "$(timed_ms poppler_raster "$W/before.pdf")"
  echo "round $r: qpdf ${q} ms, compose ${c} ms; gs page ${g_page} ms, sheets ${g_sheets} ms; pdftoppm page ${p_page} ms, sheets ${p_sheets} ms; load $(cut -d' ' -f1 /proc/loadavg)"
done
page_b=$(stat -c %s "$W/page.pdf"); sheets_b=$(stat -c %s "$W/sheets.pdf")
echo "== ${sheets} Letter sheets of the heavy A0 page, ${ROUNDS} rounds, ${DPI} dpi"
echo "gs raster ratio (sheets / page) $(ratio "${sum[gs_sheets]}" "${sum[gs_page]}") (target <= 1.3)"
echo "pdftoppm raster ratio (sheets / page) $(ratio "${sum[pdftoppm_sheets]}" "${sum[pdftoppm_page]}") (target <= 1.3)"
echo "size ${sheets_b} bytes against the page's ${page_b}: ratio $(ratio "$sheets_b" "$page_b") (target <= 1.5)"
echo "composition ratio (ours / qpdf page copy) $(ratio "${sum[compose]}" "${sum[qpdf]}") (target <= 1.5)"
if [ "$BEFORE" = 1 ]; then
  echo "before: size $(stat -c %s "$W/before.pdf") bytes; gs ratio $(ratio "${sum[gs_before]}" "${sum[gs_page]}"); pdftoppm ratio $(ratio "${sum[pdftoppm_before]}" "${sum[pdftoppm_page]}"); composition ratio $(ratio "${sum[compose_before]}" "${sum[qpdf]}")"
fi
echo "load: $(uptime | sed 's/.*load average: //')"
