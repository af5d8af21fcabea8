#pragma once
#include <QString>

namespace vl {

// Shortest exact decimal form of a real with at least one decimal: 612.0, 8.5,
// 0.1. Locale-independent (safe for PDF content and log lines).
QString formatReal(double value);

// Fixed number of decimals, locale-independent ("8.50").
QString formatFixed(double value, int decimals);

} // namespace vl
