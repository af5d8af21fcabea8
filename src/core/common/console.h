#pragma once
#include <QString>
#include <functional>

namespace vl {

// Plain diagnostic lines on standard output, no levels. Everything the
// application prints goes through here so tests can capture it (for example to
// prove that no secret is ever printed).
void consoleLine(const QString& line);

// Replaces where lines go; an empty function restores standard output.
// Returns the previous sink.
using ConsoleSink = std::function<void(const QString&)>;
ConsoleSink setConsoleSink(ConsoleSink sink);

// ANSI colour around a value in a console line ("\033[33m" ... "\033[0m").
QString yellow(const QString& value);

} // namespace vl
