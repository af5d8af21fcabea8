/*
 * Fills the three print hooks with lambdas that find the navigation stack of the calling widget
 * and push a newly built print screen onto it. The hooks stay empty until installPrintScreenHooks
 * runs, so it must be called before any print action.
 */
#include "ui/app/print_screen_hooks.h"
#include "ui/app/navigation_stack.h"
#include "ui/app/print_hooks.h"
#include "ui/print_multiple/print_preview_multiple_page.h"
#include "ui/print_single/print_preview_page.h"
#include "ui/print_tiled/print_tiled_page.h"

namespace vl {

void installPrintScreenHooks() {
    openPrintPreviewPage() = [](QWidget* context, const QString& pdfPath, const QString& documentId,
                                const PrintLayers& layers) {
        // NavigationStack::of gives null when the context has no stack. The screen is built only
        // after that check, so a request without a stack creates nothing and is dropped.
        if (auto* stack = NavigationStack::of(context))
            stack->push(new PrintPreviewPage(pdfPath, documentId, layers));
    };
    openPrintPreviewMultiplePage() = [](QWidget* context, const QString& pdfPath, const QString& documentId,
                                        int page, const PrintLayers& layers) {
        if (auto* stack = NavigationStack::of(context))
            stack->push(new PrintPreviewMultiplePage(pdfPath, documentId, page, layers));
    };
    openPrintTiledPage() = [](QWidget* context, const QString& pdfPath, const QString& documentId, int page,
                              const PrintLayers& layers) {
        if (auto* stack = NavigationStack::of(context))
            stack->push(new PrintTiledPage(pdfPath, documentId, page, layers));
    };
}

} // namespace vl
