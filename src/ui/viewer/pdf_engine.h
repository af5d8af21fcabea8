#pragma once

namespace vl {

// Starts the PDF engine on a worker and keeps it loaded for the life of the
// process. The engine reads the list of the system's fonts the first time it
// draws text with a font the file does not carry, and forgets that list when
// its last document closes, so without this every document opened later would
// pay for the reading again before its first page appears. Safe to call more
// than once; only the first call does anything.
void warmUpPdfEngine();

} // namespace vl
