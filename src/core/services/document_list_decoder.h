#pragma once
#include "core/models/document.h"
#include "core/services/http_transport.h"

#include <QList>
#include <QString>
#include <optional>

namespace vl {

// The document list answer read into records, meant for a worker: a list of
// 160,000 documents is some 50 MB of JSON, whose parsing would otherwise stop
// the window for seconds. Failures travel back as text and are thrown on the
// caller's side.
struct DecodedList {
    QList<Document> documents;
    std::optional<QString> failure;
};

// Takes the answer by value and gives its bytes back while it reads (the
// caller moves it in, so the bytes have no second owner).
DecodedList decodeDocumentList(ApiResponse answer);

} // namespace vl
