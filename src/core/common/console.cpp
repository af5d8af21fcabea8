/*
 * Sends each console line to the log file and then to either a replaceable sink or standard
 * output. It also builds the English and translated failure texts from exceptions, filling the
 * %1…%9 placeholders of ShownText.
 */
#include "core/common/console.h"
#include "core/common/app_exception.h"
#include "core/common/log_file.h"

#include <QCoreApplication>

#include <cstdio>

namespace vl {
namespace {
// A function-local static, so the sink exists on first use whatever order other files' statics
// start in.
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
    // Written as UTF-8 bytes with an explicit flush, so each line appears at once even when output
    // is piped.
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

namespace {
// %1 … %9 filled in one pass, so an argument that contains "%2" stays as it is.
QString fill(const QString& pattern, const QStringList& args) {
    QString out;
    out.reserve(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // Only '%' followed by a digit 1–9 whose index exists in args is replaced; "%0", "%%", a
        // trailing '%' or "%3" with two args stay literal. Example: "%1 of %2" with {"a%2","b"}
        // gives "a%2 of b".
        if (c == QLatin1Char('%') && i + 1 < pattern.size() && pattern.at(i + 1) >= QLatin1Char('1') &&
            pattern.at(i + 1) <= QLatin1Char('9')) {
            const int n = pattern.at(i + 1).unicode() - '1';
            if (n < args.size()) {
                out += args.at(n);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}
} // namespace

QString ShownText::english() const { return fill(QString::fromUtf8(source), args); }
QString ShownText::translated() const {
    return fill(QCoreApplication::translate("vl::Message", source), args);
}

QString shownFailureMessage(const std::exception& e) {
    if (auto* app = dynamic_cast<const AppException*>(&e)) return app->shownMessage();
    return QString::fromUtf8(e.what());
}

QString shownFailureText(const std::exception& e) {
    return QCoreApplication::translate("vl::Message", "Exception: ") + shownFailureMessage(e);
}

} // namespace vl
