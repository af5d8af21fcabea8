/*
 * Turns a command's words into Args, checked against what that command accepts, and turns failures
 * into messages and exit codes. parseArgs runs first. value, layersOf and layersOption then read
 * from the Args and throw UsageError or InputError. runCommand wraps the whole command and catches
 * both.
 */
#include "cli/command_args.h"

#include "core/common/app_exception.h"
#include "core/pdf/pdf_layers.h"

#include <cstdio>

namespace vl::cli {

QString Args::value(const QString& name) const {
    auto it = values.find(name);
    // A missing required option fails here, so each caller gets the same "NAME is required"
    // message with no check of its own.
    if (it == values.end()) throw UsageError{name + QStringLiteral(" is required")};
    return it->second;
}

Args parseArgs(const QStringList& list, const CommandOptions& accepted) {
    Args args;
    // An empty list gives an empty command rather than an error.
    args.command = list.value(0);
    for (qsizetype i = 1; i < list.size(); ++i) {
        const QString& a = list[i];
        // Value options are tested before flags, so a word in both lists is read as a value
        // option.
        if (accepted.values.contains(a)) {
            if (i + 1 >= list.size()) throw UsageError{a + QStringLiteral(" needs a value")};
            if (args.values.count(a)) throw UsageError{a + QStringLiteral(" is given twice")};
            // The next word is always taken as the value, even one starting with '-'. For example,
            // "--rotate -90" gives -90.
            args.values[a] = list[++i];
        } else if (accepted.flags.contains(a)) {
            args.flags[a] = true;
        } else if (a.startsWith(u'-') && a.size() > 1) {
            throw UsageError{QStringLiteral("unknown option ") + a};
        } else if (args.file.isEmpty()) {
            args.file = a;
        } else {
            throw UsageError{QStringLiteral("unexpected argument ") + a};
        }
    }
    using File = CommandOptions::File;
    // Optional passes either way; the command checks FILE itself later.
    if (accepted.file == File::Required && args.file.isEmpty()) throw UsageError{QStringLiteral("FILE is required")};
    if (accepted.file == File::None && !args.file.isEmpty())
        throw UsageError{QStringLiteral("unexpected argument ") + args.file};
    return args;
}

DocumentLayers layersOf(const QString& file) {
    DocumentLayers layers;
    try {
        layers = readLayersFromFile(file);
    } catch (const std::exception& e) {
        throw InputError{failureText(e)};
    }
    if (layers.state == DocumentLayers::State::Unreadable) throw InputError{QString::fromUtf8(kLayersUnreadableText)};
    return layers;
}

PrintLayers layersOption(const Args& args) {
    // The file is read only when --layers is given.
    if (!args.has(QStringLiteral("--layers"))) return {};
    const DocumentLayers layers = layersOf(args.file);
    if (!layers.hasLayers()) throw UsageError{QStringLiteral("--layers: the document has no layers")};
    QStringList names = args.value(QStringLiteral("--layers")).split(u',');
    for (QString& name : names) name = name.trimmed();
    // Blank names are dropped after trimming, so "a, ,b" becomes [a, b].
    names.removeAll(QString());
    QStringList unknown;
    const LayerChoice choice = layers.choiceFromNames(names, &unknown);
    if (!unknown.isEmpty()) throw UsageError{QStringLiteral("--layers: no layer named ") + unknown.join(u", ")};
    return PrintLayers{layers, choice};
}

int runCommand(const std::function<int()>& command, const char* usage) {
    try {
        return command();
    } catch (const UsageError& e) {
        // The usage text already ends in a newline, so none follows it.
        std::fprintf(stderr, "error: %s\n%s", qPrintable(e.message), usage);
        return 2;
    } catch (const InputError& e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(QString(e.message).remove(QStringLiteral("Exception: "))));
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(failureText(e).remove(QStringLiteral("Exception: "))));
        return 1;
    }
}

} // namespace vl::cli
