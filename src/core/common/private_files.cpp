/*
 * Keeps the user's data private on a POSIX system. restrictNewFilesToUser sets the process umask
 * for everything created later. makePrivateFolder creates missing folders. makePrivate narrows the
 * mode of one existing entry, found with lstat and changed with chmod. correctPrivatePermissions
 * walks each root and applies makePrivate to entries open to group or others. privateDataPlaces
 * lists the roots that walk is meant for.
 */
#include "core/common/private_files.h"
#include "core/common/log_file.h"
#include "core/utils/path_utils.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/types.h>

namespace vl {

// The umask is process-wide and covers all threads: a create asking for 0666 gets 0600, and a
// mkdir asking for 0777 gets 0700.
void restrictNewFilesToUser() { ::umask(077); }

bool makePrivateFolder(const QString& path) {
    // An existing folder returns true without its mode being checked or changed.
    if (QFileInfo(path).isDir()) return true;
    if (!QDir().mkpath(path)) return false;
    // Only the last folder gets 700. Parents made by mkpath keep whatever the umask allowed.
    return QFile::setPermissions(path, kPrivateFolder);
}

bool makePrivate(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat examines a symbolic link itself, not its target.
    if (::lstat(native.constData(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) return true; // links themselves carry no rights; their targets are not ours
    // A folder keeps its owner bits and gets full owner rights; group, other and special bits go,
    // so 0755 and 0500 both become 0700. A file keeps only owner read and write, so 0644 and 0755
    // become 0600, while 0400 stays 0400.
    const mode_t wanted = S_ISDIR(st.st_mode) ? (st.st_mode & 0700) | 0700 : (st.st_mode & 0600);
    // Masked with 07777 so leftover setuid, setgid or sticky bits also trigger a chmod.
    if ((st.st_mode & 07777) == wanted) return true;
    return ::chmod(native.constData(), wanted) == 0;
}

int correctPrivatePermissions(const QStringList& roots) {
    int corrected = 0;
    auto fix = [&corrected](const QString& path) {
        const QByteArray native = QFile::encodeName(path);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode)) return;
        // Entries with no group or other bits are not touched or counted, so the result counts
        // only real corrections.
        if ((st.st_mode & 077) == 0) return;
        if (makePrivate(path)) ++corrected;
    };
    for (const QString& root : roots) {
        // Empty roots are skipped, which covers standard locations that came back empty.
        if (root.isEmpty() || !QFileInfo::exists(root)) continue;
        fix(root);
        // Hidden and System entries are included so dot files and special files are corrected too.
        // Without FollowSymlinks the walk does not enter linked folders.
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) fix(it.next());
    }
    return corrected;
}

QStringList privateDataPlaces(const QString& settingsFile) {
    // The log folder is the parent of the default log path.
    QStringList places{QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                       QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
                       QFileInfo(LogFile::defaultPath()).absolutePath(), getAppDocumentsDirectory()};
    if (!settingsFile.isEmpty()) {
        places << settingsFile;
        // The settings' folder only when it is named after the application's
        // organisation: never the user's whole configuration folder.
        const QFileInfo folder(QFileInfo(settingsFile).absolutePath());
        // Example: for a settings file ".../Org/app.conf", the folder ".../Org" is added only when
        // the organisation name is exactly "Org".
        if (!QCoreApplication::organizationName().isEmpty() && folder.fileName() == QCoreApplication::organizationName())
            places << folder.absoluteFilePath();
    }
    return places;
}

} // namespace vl
