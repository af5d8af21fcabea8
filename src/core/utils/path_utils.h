#pragma once
#include <QString>

namespace vl {

// Name of the folder under the user's Documents folder that holds downloaded
// documents and the working files of the viewer and print screens.
inline constexpr const char* kDocumentsFolderName = "vellmora_docs";

// The documents folder, created (with any missing parents) when it does not
// exist. Returns the absolute path, also when creating it failed: callers meet
// the failure when they use the folder.
QString getAppDocumentsDirectory();

// Replaces the documents folder (tests, benchmarks). An empty path restores the
// user's Documents folder joined with "vellmora_docs".
void setAppDocumentsDirectory(const QString& folder);

// The folder joined with the file name by the platform's path rules.
QString buildFilePath(const QString& folder, const QString& fileName);

// 32-bit FNV-1a over the text's UTF-16 code units (whole units, not bytes),
// written as eight lower-case hex digits.
QString _hashString(const QString& text);

// File name of one version of one document: id, "-", hash of updatedAt, ".pdf".
QString _expectedFileName(const QString& id, const QString& updatedAt);

// Whether the entry name is a version file of this document: exactly the id,
// "-", eight lower-case hex digits and ".pdf". Another document whose id begins
// with this one ("dress" and "dress-long-1a2b3c4d.pdf") never matches.
bool isVersionFileOf(const QString& name, const QString& id);
// The document id of a version file name, or an empty text when the name is
// not of that form.
QString versionFileId(const QString& name);

// Identifiers come from the server and become file names: only a single
// harmless path component is accepted. Rejected: empty, ".", "..", a leading
// ".", "/", "\", NUL and other control characters.
bool isSafeDocumentId(const QString& id);

// Text shown when an action needs a file for an identifier that is not safe.
inline constexpr const char* kInvalidDocumentIdMessage = QT_TRANSLATE_NOOP("vl::Message", "Invalid document identifier");

} // namespace vl
