#pragma once
#include "core/common/json_fields.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vl {

// The download details of one document. Built from the decoded JSON object of
// the server's answer; never fails: a missing or oddly typed field gives its
// default.
//
//   DocumentDetails dd = DocumentDetails::fromJson(obj);
//   if (dd.downloadUrl.isEmpty()) { /* no download address */ }
//   if (dd.validUntil) { /* *dd.validUntil is the expiry instant */ }
struct DocumentDetails {
    QString id;
    QString downloadUrl; // empty: no download address. Never log it.
    std::optional<QDateTime> validUntil;
    QString fileName;
    qint64 sizeBytes = 0;
    QString mimeType;

    // Texts as in Document. "valid_until": only a non-empty text that parses as
    // ISO 8601 gives a date. "size_bytes": an integer as it is, a text parsed as
    // a decimal integer (0 when that fails), anything else 0.
    static DocumentDetails fromJson(const QJsonObject& json);
    // The keys "id", "download_url", "valid_until" (ISO 8601 or null),
    // "file_name", "size_bytes", "mime_type" in this order.
    JsonFields toJson() const;

    bool operator==(const DocumentDetails&) const = default;
};

} // namespace vl
