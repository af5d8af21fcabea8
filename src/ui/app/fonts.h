#pragma once

namespace vl {
// Registers the bundled "Montserrat" faces (300-700) once; true when all loaded.
bool loadAppFonts();
} // namespace vl
