/*
 * Keeps the process-wide service in an atomic pointer, so setInstance() and instance() may run on
 * different threads; the base readPrintableMargins always reports none.
 */
#include "core/printing/print_service.h"

#include <atomic>

namespace vl {
namespace {
std::atomic<PrintService*> g_service{nullptr};
}

PrintService* PrintService::instance() {
    return g_service.load();
}
void PrintService::setInstance(PrintService* service) {
    g_service.store(service);
}

} // namespace vl

namespace vl {

// The default for services that cannot read media margins; callers then fall back to their own
// margins.
QCoro::Task<std::optional<PrintableMargins>> PrintService::readPrintableMargins(QString, double, double) {
    co_return std::nullopt;
}

} // namespace vl
