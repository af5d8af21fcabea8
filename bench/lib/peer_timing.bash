# Shared by the benchmarks that time our programs against a peer program (qpdf,
# mutool, pdftoppm) in the same run (sourced, not run; ./run bench runs only
# bench/*.sh). Expects RUNS to be set; sets ROOT, BIN (VL_BIN_DIR, else the
# build's bin folder) and W, a scratch folder removed on exit (a script with
# more to clean up sets its own trap and removes "$W" there).

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BIN=${VL_BIN_DIR:-$ROOT/build/bin}
W=$(mktemp -d /tmp/vlbench-XXXXXX)
trap 'rm -rf "$W"' EXIT

# Now, in nanoseconds.
ms() { date +%s%N; }
# The value of NAME=value in a program's output line: ... | field NAME
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }
# A / B to three decimals: ratio A B
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# The average milliseconds of a command over RUNS runs: avg_ms COMMAND ARGS...
# Exit code 3 (qpdf: done, with warnings) counts as done.
avg_ms() {
  local t0 t1 i; t0=$(ms); for ((i = 0; i < RUNS; i++)); do "$@" >/dev/null 2>&1 || [ $? -eq 3 ]; done; t1=$(ms)
  awk -v d=$((t1 - t0)) -v n="$RUNS" 'BEGIN { printf "%.3f", d / n / 1e6 }'; }
# Our time (ms_per_run in our program's output OURS) against `mutool draw -r 96`
# of the first page of FILE, and their ratio with its target:
#   mutool_page_ratio "preview" "$ours" FILE 0.5
mutool_page_ratio() {
  local o_ms m_ms
  m_ms=$(avg_ms mutool draw -q -r 96 -o "$W/page.png" "$3" 1)
  o_ms=$(echo "$2" | field ms_per_run)
  echo "ours ${o_ms} ms; mutool draw 96 dpi ${m_ms} ms"
  echo "$1 time ratio $(ratio "$o_ms" "$m_ms") (target <= $4)"
}
