#include "core/services/document_list_decoder.h"
#include "core/common/app_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <vector>

namespace vl {

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

qsizetype skipSpace(const QByteArray& s, qsizetype i) {
    while (i < s.size() && isJsonSpace(s.at(i))) ++i;
    return i;
}

// One past the JSON value that starts at i, found by strings and nesting only
// (the value itself is checked by the parser later); -1 when it does not end.
qsizetype valueEnd(const QByteArray& s, qsizetype i) {
    int depth = 0;
    bool inString = false;
    for (; i < s.size(); ++i) {
        const char c = s.at(i);
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') {
                inString = false;
                if (depth == 0) return i + 1;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) return i; // a number or literal ends at its container's end
            if (--depth == 0) return i + 1;
        } else if (depth == 0 && (c == ',' || c == ':' || isJsonSpace(c))) {
            return i;
        }
    }
    return depth == 0 && !inString ? i : -1;
}

// The list read part by part: the answer's members and each entry of
// "documents" are parsed on their own, so the parsed form of the whole answer
// (about twice its size) never exists next to the records. nullopt when the
// answer is not a plain object with a list of objects, or any part does not
// parse: the whole answer is then parsed at once, which gives the precise
// message.
//
// The structure is checked first, front to back; then the entries are read
// from the last to the first and the bytes behind them are given back as they
// go, so the answer's bytes and its records never exist whole side by side.
// What remains of the bytes always holds every entry not yet read, so the
// whole-answer parse of a broken entry still sees everything up to it and
// reports the same first fault (nothing before it has been given back).
std::optional<QList<Document>> decodeByParts(QByteArray& s) {
    auto parses = [](const QByteArray& value) {
        QJsonParseError err{};
        const bool array = QJsonDocument::fromJson(QByteArray('[' + value + ']'), &err).isArray();
        return array && err.error == QJsonParseError::NoError;
    };
    qsizetype i = skipSpace(s, 0);
    if (i >= s.size() || s.at(i) != '{') return std::nullopt;
    i = skipSpace(s, i + 1);
    qsizetype listBegin = -1, listEnd = -1;
    if (i < s.size() && s.at(i) == '}') {
        i = i + 1;
    } else {
        for (;;) {
            if (i >= s.size() || s.at(i) != '"') return std::nullopt;
            const qsizetype keyEnd = valueEnd(s, i);
            if (keyEnd < 0) return std::nullopt;
            const QByteArray key = s.mid(i + 1, keyEnd - i - 2);
            if (key.contains('\\')) return std::nullopt; // an escaped key: leave it to the parser
            i = skipSpace(s, keyEnd);
            if (i >= s.size() || s.at(i) != ':') return std::nullopt;
            i = skipSpace(s, i + 1);
            const qsizetype end = valueEnd(s, i);
            if (end < 0 || end == i) return std::nullopt;
            if (key == "documents") {
                if (listBegin >= 0) return std::nullopt; // named twice: the parser decides
                listBegin = i;
                listEnd = end;
            } else if (!parses(s.mid(i, end - i))) {
                return std::nullopt;
            }
            i = skipSpace(s, end);
            if (i < s.size() && s.at(i) == ',') {
                i = skipSpace(s, i + 1);
                continue;
            }
            if (i < s.size() && s.at(i) == '}') {
                ++i;
                break;
            }
            return std::nullopt;
        }
    }
    if (skipSpace(s, i) != s.size()) return std::nullopt;
    if (listBegin < 0) return QList<Document>(); // no list: no documents
    if (s.at(listBegin) != '[') return std::nullopt; // null or another type: the parser decides

    // Where each entry lies (begin, end), found by strings and nesting only.
    std::vector<std::pair<qsizetype, qsizetype>> entries;
    i = skipSpace(s, listBegin + 1);
    if (i < listEnd - 1) {
        for (;;) {
            if (i >= listEnd || s.at(i) != '{') return std::nullopt;
            const qsizetype end = valueEnd(s, i);
            if (end < 0 || end > listEnd) return std::nullopt;
            entries.emplace_back(i, end);
            i = skipSpace(s, end);
            if (i < listEnd && s.at(i) == ',') {
                i = skipSpace(s, i + 1);
                continue;
            }
            if (i == listEnd - 1 && s.at(i) == ']') break;
            return std::nullopt;
        }
    } else if (s.at(i) != ']') {
        return std::nullopt;
    }

    // Giving bytes back in place needs the only reference to them (a shared
    // array would be copied instead); shrinking a large block returns its pages.
    constexpr qsizetype kReleaseStep = qsizetype(1) << 20;
    const bool release = s.isDetached();
    QList<Document> documents(qsizetype(entries.size()));
    for (auto k = qsizetype(entries.size()); k-- > 0;) {
        const auto [begin, end] = entries[size_t(k)];
        QJsonParseError err{};
        const QJsonDocument entry =
            QJsonDocument::fromJson(QByteArray::fromRawData(s.constData() + begin, end - begin), &err);
        if (err.error != QJsonParseError::NoError || !entry.isObject()) return std::nullopt;
        documents[k] = Document::fromJson(entry.object());
        if (release && s.size() - begin > kReleaseStep) {
            s.truncate(begin);
            s.squeeze();
        }
    }
    return documents;
}

} // namespace

DecodedList decodeDocumentList(ApiResponse answer) {
    DecodedList out;
    try {
        {
            QByteArray bytes = HttpTransport::utf8Body(answer.rawBody, answer.contentType);
            answer.rawBody = QByteArray();
            if (std::optional<QList<Document>> parts = decodeByParts(bytes)) {
                out.documents = std::move(*parts);
                return out;
            }
            answer.rawBody = std::move(bytes); // UTF-8 now: read as such below
            answer.contentType = QStringLiteral("application/json");
        }
        QJsonValue list;
        {
            const QJsonObject object = answer.jsonObject();
            answer.rawBody = QByteArray(); // the bytes go before the records are made
            list = object.value(QLatin1String("documents"));
        }
        if (list.isUndefined() || list.isNull()) return out;
        if (!list.isArray())
            throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Unexpected answer from the server: \"documents\" is not a list")});
        QJsonArray items = list.toArray();
        list = QJsonValue();
        out.documents.reserve(items.size());
        for (const QJsonValue& item : std::as_const(items)) {
            if (!item.isObject())
                throw AppException(ShownText{QT_TRANSLATE_NOOP("vl::Message", "Unexpected answer from the server: an entry of \"documents\" is not an object")});
            out.documents.append(Document::fromJson(item.toObject()));
        }
    } catch (const AppException& e) {
        out.documents.clear();
        out.failure = e.message();
    }
    return out;
}

} // namespace vl
