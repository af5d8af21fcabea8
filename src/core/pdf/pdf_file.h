#pragma once
// Opening a PDF over bytes kept in memory, and saving one atomically: the one
// place the layers code, the print plan and the bookmarks reader do both.

#include "core/common/app_exception.h"

#include <QByteArray>
#include <QString>

#include <qpdf/QPDF.hh>

#include <memory>
#include <string>

namespace vl {

// Why a PDF could not be opened: the file could not be read, or its bytes are not
// a PDF qpdf can parse. The message names the file; `reason` is the cause alone,
// for callers that word it their own way.
class PdfOpenError : public AppException {
public:
    enum class Kind { Read, Parse };
    PdfOpenError(Kind kind, QString message, QString reason)
        : AppException(std::move(message)), kind(kind), reason(std::move(reason)) {}
    Kind kind;
    QString reason;
};

// A parsed PDF and the bytes it reads from; the bytes live as long as the parser
// (qpdf reads a memory file lazily, long after opening).
class KeptPdf {
public:
    // Reads `path` whole and parses it. Throws PdfOpenError
    // ("Cannot read PATH: why", "PATH is not a readable PDF document: why").
    static std::shared_ptr<KeptPdf> open(const QString& path);

    QPDF& pdf() { return _pdf; }
    const QString& path() const { return _path; }

private:
    KeptPdf() = default;
    QString _path;
    QByteArray _bytes;
    QPDF _pdf;
};

// Reads the file whole; throws PdfOpenError ("Cannot read PATH: why").
QByteArray readPdfBytes(const QString& path);

struct PdfSaveOptions {
    // The output's PDF version is at least this one (an empty document starts at 1.3).
    std::string minimumVersion;
    // Stream bytes copied as they are (no decoding, no recompression): for copies
    // that change objects, not content, of large documents.
    bool preserveStreams = false;
};

// Writes `pdf` to `path` through a QSaveFile: readers never see half a file and a
// failure leaves the old one. Streams the writer's output (no in-memory copy of
// the whole document). Throws AppException ("Cannot write PATH: why", "PDF error: why").
void savePdfAtomically(QPDF& pdf, const QString& path, const PdfSaveOptions& options = {});

} // namespace vl
