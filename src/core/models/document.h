#pragma once
#include "core/common/json_fields.h"

#include <QJsonObject>
#include <QString>

namespace vl {

// One entry of the server's document list. Built from the decoded JSON object
// of the answer; never fails: a missing, null or oddly typed field gives its
// default ("" or 0).
//
//   Document d = Document::fromJson(item.toObject());
//   d.id, d.updatedAt  // texts exactly as the server sent them (numbers turned into text)
struct Document {
    QString id;
    QString title;
    QString createdAt; // server's text, not parsed
    QString updatedAt; // server's text, not parsed; names the local file version
    qint64 sizeBytes = 0;
    QString description;
    QString imageUrl;

    // "id", "title", "created_at", "updated_at", "description", "image_url":
    // the value as text. "size_bytes": an integer as it is; anything else as
    // text parsed as a decimal integer, 0 when that fails.
    static Document fromJson(const QJsonObject& json);
    // The keys "id", "title", "created_at", "updated_at", "size_bytes",
    // "description", "image_url" in this order.
    JsonFields toJson() const;

    bool operator==(const Document&) const = default;
};

} // namespace vl
