#pragma once

namespace vl {

// Size of a page as the user sees it, in inches: the visible area after the
// page's rotation, at its real size (one /UserUnit counts as that many points).
// Read it with readPageInfo()/getPdfInfo() from core/pdf/pdf_compose.h.
struct PageInfo {
    double width = 0.0;
    double height = 0.0;
};

} // namespace vl
