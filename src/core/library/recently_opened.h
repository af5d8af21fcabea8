#pragma once
#include <QHash>
#include <QString>

namespace vl {

// When each document was last opened in this application, for the library's
// "Recently opened" order. A small JSON file in the data folder
// ({"opened": {"<id>": <ms since the epoch>}}), readable by its owner only and
// replaced in one rename. The newest kKept entries are kept.
class RecentlyOpened {
public:
    static constexpr int kKept = 500;

    // "recently_opened.json" in the application's data folder.
    static QString path();
    // Tests and benchmarks use their own file.
    static void setPath(QString path);

    // Blocking (call on a worker). A missing or unreadable file is an empty record.
    static QHash<QString, qint64> load(const QString& file);
    // Blocking (call on a worker); false when the file could not be written.
    static bool save(const QString& file, QHash<QString, qint64> opened);
};

} // namespace vl
