#pragma once
#include <QString>
#include <variant>

namespace vl {

// A document asked for on the command line (or by a second start).
struct DocumentToOpen {
    QString path;       // canonical path of the file
    QString documentId; // from the version file name "<id>-<8 hex>.pdf", else "unknown"
};

// Only a PDF file directly in the documents folder is opened: the argument is outside input, and the
// viewer and its activity records are about the library's files. Links are followed first, so a link in
// the folder that leads elsewhere is refused too. Returns the document or the message to show.
std::variant<DocumentToOpen, QString> documentFromArgument(const QString& argument, const QString& documentsFolder,
                                                            const QString& workingDirectory);

} // namespace vl
