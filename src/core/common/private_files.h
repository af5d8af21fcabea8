#pragma once
#include <QFileDevice>
#include <QString>
#include <QStringList>

namespace vl {

// The customer's data (the cached list of purchases, the outbox, downloads,
// print copies, thumbnails, settings, the log) is readable by the customer only:
// files 600, folders the application makes 700.
inline constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Everything this process creates from now on is for its user only (umask 077),
// so no writer can forget it. Called first thing at start.
void restrictNewFilesToUser();

// Makes the folder (and its missing parents) with mode 700; an existing folder
// is left as it is. False when it could not be made.
bool makePrivateFolder(const QString& path);

// Sets a file to 600 (a folder to 700) when it is more open; false on failure.
bool makePrivate(const QString& path);

// Corrects every file and folder under each root (the roots included) that is
// readable, writable or enterable by others to 600 / 700. Symbolic links are
// not followed. Blocking: run before the window or on a worker. Returns how many
// entries were corrected.
int correctPrivatePermissions(const QStringList& roots);

// The application's own places: its data, cache and log folders, the documents
// folder, the settings file and, when it is the application's own, the settings' folder.
QStringList privateDataPlaces(const QString& settingsFile);

} // namespace vl
