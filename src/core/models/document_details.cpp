/*
 * Converts a document's download details between the server's JSON object and DocumentDetails,
 * field by field. Only valid_until is parsed into a date, and it is written back as ISO 8601 or
 * null.
 */
#include "core/models/document_details.h"
#include "core/models/json_read.h"

namespace vl {

namespace {
qint64 detailsSize(const QJsonValue& v) {
    // Only an integer or a string is read. Any other type gives 0, unlike Document's size, which
    // turns other values into text first.
    if (jsonIsInteger(v)) return v.toInteger();
    if (v.isString()) return parseDecimalInt(v.toString()).value_or(0);
    return 0;
}
} // namespace

DocumentDetails DocumentDetails::fromJson(const QJsonObject& json) {
    DocumentDetails d;
    d.id = jsonText(json.value(QLatin1String("id")));
    d.downloadUrl = jsonText(json.value(QLatin1String("download_url")));
    const QJsonValue valid = json.value(QLatin1String("valid_until"));
    // An empty or non-string valid_until leaves the date unset.
    if (valid.isString() && !valid.toString().isEmpty()) d.validUntil = parseIso8601(valid.toString());
    d.fileName = jsonText(json.value(QLatin1String("file_name")));
    d.sizeBytes = detailsSize(json.value(QLatin1String("size_bytes")));
    d.mimeType = jsonText(json.value(QLatin1String("mime_type")));
    return d;
}

JsonFields DocumentDetails::toJson() const {
    return JsonFields{
        {QStringLiteral("id"), id},
        {QStringLiteral("download_url"), downloadUrl},
        {QStringLiteral("valid_until"), validUntil ? QVariant(formatIso8601(*validUntil)) : QVariant()},
        {QStringLiteral("file_name"), fileName},
        {QStringLiteral("size_bytes"), sizeBytes},
        {QStringLiteral("mime_type"), mimeType},
    };
}

} // namespace vl
