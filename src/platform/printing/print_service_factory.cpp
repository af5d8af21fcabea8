/*
 * Chooses the print service at compile time: QPrinterPrintService on Windows, CupsPrintService
 * elsewhere; the caller owns the returned object.
 */
#include "platform/printing/print_service_factory.h"

#include "platform/printing/qprinter_print_service.h"

#include <QtGlobal>

#if !defined(Q_OS_WIN)
#include "platform/printing/cups_print_service.h"
#endif

namespace vl {

std::unique_ptr<PrintService> createPlatformPrintService() {
#if defined(Q_OS_WIN)
    return std::make_unique<QPrinterPrintService>();
#else
    return std::make_unique<CupsPrintService>();
#endif
}

} // namespace vl
