/*
 * Supplies the version and build number from build constants, unless a test has installed other
 * values in a function-local optional. load simply wraps current.
 */
#include "core/common/package_info.h"
#include "build_config.h"

namespace vl {
namespace {
std::optional<PackageInfo>& overridden() {
    static std::optional<PackageInfo> o;
    return o;
}
} // namespace

PackageInfo PackageInfo::current() {
    if (overridden()) return *overridden();
    return {QString::fromUtf8(build::kAppVersion), QString::fromUtf8(build::kBuildNumber)};
}

QCoro::Task<PackageInfo> PackageInfo::load() { co_return current(); }

// Passing nullopt removes the override, and the build constants apply again.
void PackageInfo::setOverride(std::optional<PackageInfo> info) { overridden() = std::move(info); }

} // namespace vl
