#pragma once
// The tiled preview for screen readers: the preview is a group named "Sheets"
// whose children are its sheets, each a check box named by its label and
// whether it is printed ("B3, on"), checked when it is, focused when the
// keyboard is on it; pressing one switches it, as Space does.

namespace vl {

class TilePreviewView;

// Registers the preview's accessible interface (once per process).
void installTilePreviewAccessibility();
// The preview's sheets were laid out again: their names and states changed.
void tileSheetsChanged(TilePreviewView* view);
// The keyboard moved to another sheet, or the preview took the focus.
void tileSheetFocused(TilePreviewView* view);

} // namespace vl
