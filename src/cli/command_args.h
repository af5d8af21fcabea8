#pragma once
// The command line of vellmora-pattern's commands, read one way for all of
// them: `COMMAND [FILE] --name value ... --flag ...`, with the same messages
// for the same mistakes whatever the command. A wrong argument throws
// UsageError (exit code 2); input that cannot be read or output that cannot be
// written throws InputError (exit code 1).

#include "core/common/app_exception.h"
#include "core/pdf/print_layers.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace vl::cli {

struct UsageError {
    QString message;
};
struct InputError {
    QString message;
};

struct Args {
    QString command;
    QString file;
    std::map<QString, QString> values;
    std::map<QString, bool> flags;

    bool has(const QString& name) const { return values.count(name) > 0; }
    // The option's value; "NAME is required" when it was not given.
    QString value(const QString& name) const;
    bool flag(const QString& name) const { return flags.count(name) > 0; }
};

// What a command accepts: options taking a value, flags, and whether it names a
// FILE (Optional: the command decides later, once it knows which form it is).
struct CommandOptions {
    enum class File { Required, None, Optional };
    QStringList values;
    QStringList flags;
    File file = File::Required;
};

// `list` starts with the command's name. An option given twice, one without
// its value, an unknown option or a second FILE is refused.
Args parseArgs(const QStringList& list, const CommandOptions& accepted);

// The document's layers; InputError when they cannot be read.
DocumentLayers layersOf(const QString& file);

// --layers NAME,NAME: only those layers of FILE are shown (the others' content
// is taken out); without the option, nothing chosen: everything shows.
PrintLayers layersOption(const Args& args);

// Runs `step`; whatever fails in it is input that cannot be read or output
// that cannot be written.
template <typename Step>
auto asInputFailure(Step&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const std::exception& e) {
        throw InputError{failureText(e)};
    }
}

// Runs a command and returns its exit code. A failure is written to stderr as
// "error: MESSAGE": a UsageError followed by `usage`, exit code 2; anything
// else exit code 1.
int runCommand(const std::function<int()>& command, const char* usage);

} // namespace vl::cli
