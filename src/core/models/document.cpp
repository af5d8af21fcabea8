/*
 * Converts one entry of the server's list between its JSON object and Document, one snake_case key
 * per field. Text and number conversion is left to json_read's helpers.
 */
#include "core/models/document.h"
#include "core/models/json_read.h"

namespace vl {

namespace {
qint64 documentSize(const QJsonValue& v) {
    // A null or missing size is 0 without a text parse. An integer is kept as it is; any other
    // value is turned into text and parsed as a decimal integer, falling back to 0.
    if (v.isNull() || v.isUndefined()) return 0;
    if (jsonIsInteger(v)) return v.toInteger();
    return parseDecimalInt(jsonText(v)).value_or(0);
}
} // namespace

Document Document::fromJson(const QJsonObject& json) {
    Document d;
    d.id = jsonText(json.value(QLatin1String("id")));
    d.title = jsonText(json.value(QLatin1String("title")));
    d.createdAt = jsonText(json.value(QLatin1String("created_at")));
    d.updatedAt = jsonText(json.value(QLatin1String("updated_at")));
    d.sizeBytes = documentSize(json.value(QLatin1String("size_bytes")));
    d.description = jsonText(json.value(QLatin1String("description")));
    d.imageUrl = jsonText(json.value(QLatin1String("image_url")));
    return d;
}

JsonFields Document::toJson() const {
    return JsonFields{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("created_at"), createdAt},
        {QStringLiteral("updated_at"), updatedAt},
        {QStringLiteral("size_bytes"), sizeBytes},
        {QStringLiteral("description"), description},
        {QStringLiteral("image_url"), imageUrl},
    };
}

} // namespace vl
