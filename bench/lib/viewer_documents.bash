# Shared by the viewer benchmarks (sourced, not run): from the project's root,
# sets BIN and WORK (a scratch folder removed on exit), runs Qt offscreen, and
# makes the 400-page booklet ($WORK/booklet.pdf) and the heavy A0 sheet
# ($WORK/heavy-a0.pdf) the benchmarks page and scroll through.

BIN=build/bin
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen

"$BIN/vellmora-sample-documents" --fixture booklet "$WORK/booklet.pdf" --pages 400 2>/dev/null
"$BIN/bench_viewer_open" --make-heavy-a0 "$WORK/heavy-a0.pdf"
