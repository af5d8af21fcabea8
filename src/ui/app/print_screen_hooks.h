#pragma once

namespace vl {

// Fills the two print hooks so that they push the print screens on the
// navigation stack of the calling screen.
void installPrintScreenHooks();

} // namespace vl
