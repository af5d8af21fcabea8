/*
 * Reads PDFs whole into memory and writes them through QSaveFile. readPdfBytes and KeptPdf::open
 * turn a failed read or parse into a PdfOpenError of the matching kind, and KeptPdf keeps the
 * bytes beside the QPDF that reads from them. savePdfAtomically streams QPDFWriter's output into a
 * QSaveFile through SaveFilePipeline and commits only when every write went through.
 */
#include "core/pdf/pdf_file.h"

#include "core/common/app_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFWriter.hh>

namespace vl {
namespace {

// Ends qpdf's output pipeline (no next stage) in a QSaveFile. A short write is only remembered,
// not thrown; savePdfAtomically checks failed() after the writer finishes.
class SaveFilePipeline : public Pipeline {
public:
    explicit SaveFilePipeline(QSaveFile& file) : Pipeline("save file", nullptr), _file(file) {}
    void write(unsigned char const* data, size_t len) override {
        if (_file.write(reinterpret_cast<const char*>(data), qint64(len)) != qint64(len)) _failed = true;
    }
    // Nothing to flush: the QSaveFile is committed by savePdfAtomically.
    void finish() override {}
    bool failed() const { return _failed; }

private:
    QSaveFile& _file;
    bool _failed = false;
};

} // namespace

QByteArray readPdfBytes(const QString& path) {
    QFile file(path);
    // A lambda, so errorString is read when the failure happens, for the open and for the read
    // alike.
    auto failed = [&] {
        return PdfOpenError(PdfOpenError::Kind::Read, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()),
                            file.errorString());
    };
    if (!file.open(QIODevice::ReadOnly)) throw failed();
    QByteArray bytes = file.readAll();
    // readAll reports no failure itself; an error left on the file means the bytes may be partial.
    if (file.error() != QFileDevice::NoError) throw failed();
    return bytes;
}

std::shared_ptr<KeptPdf> KeptPdf::open(const QString& path) {
    auto kept = std::shared_ptr<KeptPdf>(new KeptPdf);
    kept->_path = path;
    kept->_bytes = readPdfBytes(path);
    kept->_pdf.setSuppressWarnings(true);
    try {
        const QByteArray name = QFileInfo(path).fileName().toUtf8();
        kept->_pdf.processMemoryFile(name.constData(), kept->_bytes.constData(), size_t(kept->_bytes.size()));
    } catch (const std::exception& e) {
        const QString reason = QString::fromUtf8(e.what());
        throw PdfOpenError(PdfOpenError::Kind::Parse,
                           QStringLiteral("%1 is not a readable PDF document: %2").arg(path, reason), reason);
    }
    return kept;
}

void savePdfAtomically(QPDF& pdf, const QString& path, const PdfSaveOptions& options) {
    // The folder is created first so that a missing documents folder does not make the open fail.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppException(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    SaveFilePipeline pipeline(file);
    try {
        QPDFWriter writer(pdf);
        writer.setOutputPipeline(&pipeline);
        if (!options.minimumVersion.empty()) writer.setMinimumPDFVersion(options.minimumVersion);
        // Streams already compressed are copied as they are; new ones are compressed.
        if (options.preserveStreams) writer.setDecodeLevel(qpdf_dl_none);
        writer.write();
    } catch (const std::exception& e) {
        throw AppException(QStringLiteral("PDF error: %1").arg(QString::fromUtf8(e.what())));
    }
    // After a failed write, commit is never called; a QSaveFile destroyed uncommitted, here or
    // after an exception above, discards its temporary and leaves any existing file as it was.
    if (pipeline.failed() || !file.commit())
        throw AppException(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace vl
