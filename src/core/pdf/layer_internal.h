#pragma once
// Shared by the parts of the layers code (catalogue, choice rules, content
// filter, view copy); not for use elsewhere.

#include <QHash>
#include <QPair>

#include <qpdf/QPDFObjectHandle.hh>

namespace vl::layers_detail {

using Key = QPair<int, int>;

inline Key keyOf(QPDFObjectHandle h) { return {h.getObjectID(), h.getGeneration()}; }

// Bound against hostile files: /VE expression depth.
inline constexpr int kMaxExpressionDepth = 32;

} // namespace vl::layers_detail
