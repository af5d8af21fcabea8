#pragma once
#include "core/models/document.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

namespace vl {

// File name of the document's current version (see path_utils).
QString _expectedFileName(const Document& document);

// Sorts by title, comparing UTF-16 code units: every upper-case Latin letter
// sorts before every lower-case one ("Zebra" before "apple"). Returns where
// each record of the sorted list stood before.
std::vector<int> sortDocumentsByTitle(QList<Document>& documents);

// What one scan found on disk, keyed by document id. Only true entries are
// stored; a missing entry reads as false.
struct LibraryScanResult {
    QList<Document> documents; // sorted by title
    std::vector<int> listedAt; // where each of them stood in the server's list
    QHash<QString, bool> downloaded; // the current version's file exists
    QHash<QString, bool> updateAvailable; // only an older version lies in the folder
};

// The on-disk part of the library scan: sorts the server's list and decides
// for each document whether its current file exists, only an older one does,
// or nothing. Writes the scan's console lines in sorted order. The folder is
// listed once (not once per document): a library of thousands of documents
// then costs one directory read. Identifiers that are not a safe file name
// have no file by definition and are reported as not downloaded.
//
// The console stays readable for large libraries: the per-document lines are
// written for the first kDetailedScanDocuments documents only, and every scan
// ends with one summary line. With `lines` the lines are collected there
// instead of written (the screen scans on a worker and writes them itself).
inline constexpr int kDetailedScanDocuments = 50;
LibraryScanResult classifyDocuments(QList<Document> documents, const QString& folder, QStringList* lines = nullptr);

} // namespace vl
