#include "core/common/console.h"
#include "core/common/app_exception.h"
#include "core/common/log_file.h"

#include <cstdio>

namespace vl {
namespace {
ConsoleSink& sink() {
    static ConsoleSink s;
    return s;
}
} // namespace

void consoleLine(const QString& line) {
    // The log file gets exactly what the console (or a test's capture) gets.
    if (LogFile* log = LogFile::instance()) log->write(line);
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

ConsoleSink setConsoleSink(ConsoleSink s) {
    ConsoleSink previous = std::move(sink());
    sink() = std::move(s);
    return previous;
}

QString yellow(const QString& value) { return QStringLiteral("\033[33m") + value + QStringLiteral("\033[0m"); }

QString failureText(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppException*>(&e)) return app->text();
    return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
}

} // namespace vl
