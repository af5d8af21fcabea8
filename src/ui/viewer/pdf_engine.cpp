/*
 * Draws a one-page PDF once, on a shared-pool worker, to warm up the PDF engine. The page is
 * written to a temporary file, loaded into a document object that is never deleted, and rendered
 * at a tiny size.
 */
#include "ui/viewer/pdf_engine.h"

#include <QImage>
#include <QPdfDocument>
#include <QTemporaryFile>
#include <QThreadPool>

#include <atomic>

namespace vl {
namespace {

// One small page of text in a standard font the file does not embed.
constexpr char kWarmUpPage[] = "%PDF-1.4\n"
                               "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                               "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                               "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72]"
                               " /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >> endobj\n"
                               "4 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
                               "5 0 obj << /Length 33 >> stream\n"
                               "BT /F1 12 Tf 4 30 Td (Aa1) Tj ET\n"
                               "endstream endobj\n"
                               "trailer << /Root 1 0 R /Size 6 >>\n"
                               "%%EOF\n";

} // namespace

void warmUpPdfEngine() {
    static std::atomic<bool> started{false};
    // exchange returns the old value, so only the first caller gets past this line, even when
    // calls come from several threads.
    if (started.exchange(true)) return;
    QThreadPool::globalInstance()->start([] {
        // Never deleted: while one document exists the engine stays loaded.
        auto* keeper = new QPdfDocument;
        keeper->moveToThread(nullptr);
        QTemporaryFile file;
        // The size minus one leaves the array's closing null out of the file. A short write gives
        // up without loading anything.
        if (!file.open() || file.write(kWarmUpPage, sizeof kWarmUpPage - 1) != qint64(sizeof kWarmUpPage - 1))
            return;
        // The engine reads the file by name, so the buffered bytes must reach the disk first.
        file.flush();
        // Rendering the page makes the engine draw its text, which is what loads the system's font
        // list. A 24×24 image keeps that step cheap.
        if (keeper->load(file.fileName()) == QPdfDocument::Error::None) keeper->render(0, QSize(24, 24));
        // Only the file is closed here. The keeper object stays alive, and the temporary file is
        // removed when the task ends.
        keeper->close();
    });
}

} // namespace vl
