#pragma once
#include <QCoroTask>
#include <QString>

class QWidget;

namespace vl {

// Text for support e-mails: version, system, Qt, screens, printers and the last lines of the log file. It
// holds only what the console shows (never a token, password or download address). Slow parts (printer
// list, reading the log) run off the UI thread.
QCoro::Task<QString> collectDiagnostics(int logLines = 200);

// Puts the diagnostics on the clipboard and says so over `context`.
QCoro::Task<> copyDiagnostics(QWidget* context);

} // namespace vl
