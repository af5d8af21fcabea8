/*
 * Keeps each print hook in a function-local static, so all callers share one slot that
 * installPrintScreenHooks assigns.
 */
#include "ui/app/print_hooks.h"

namespace vl {

OpenPrintPreviewPage& openPrintPreviewPage() {
    static OpenPrintPreviewPage hook;
    return hook;
}

OpenPrintPreviewMultiplePage& openPrintPreviewMultiplePage() {
    static OpenPrintPreviewMultiplePage hook;
    return hook;
}

OpenPrintTiledPage& openPrintTiledPage() {
    static OpenPrintTiledPage hook;
    return hook;
}

} // namespace vl
