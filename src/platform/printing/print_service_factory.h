#pragma once
// The print service of this platform: CUPS on Linux and macOS, QPrinter on
// Windows. main keeps the returned object and installs it:
//   auto printing = createPlatformPrintService();
//   PrintService::setInstance(printing.get());

#include "core/printing/print_service.h"

#include <memory>

namespace vl {

std::unique_ptr<PrintService> createPlatformPrintService();

} // namespace vl
