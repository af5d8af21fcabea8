#pragma once
#include <QCoroTask>
#include <QString>
#include <optional>

namespace vl {

// The application's own version and build number.
struct PackageInfo {
    QString version;
    QString buildNumber;

    // Reads the version information (from the build settings unless a test
    // installed other values).
    static QCoro::Task<PackageInfo> load();
    static PackageInfo current();
    static void setOverride(std::optional<PackageInfo> info);
};

} // namespace vl
