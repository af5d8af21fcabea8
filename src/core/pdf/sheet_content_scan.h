#pragma once
// The lexical pieces of content streams for the sheet content reader
// (sheet_content.h); not for use elsewhere.

#include <string>
#include <string_view>

namespace vl::sheet_detail {

inline bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

inline bool isDelimiter(char c) {
    switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return true;
    default:
        return false;
    }
}

// A PDF number: sign, digits, at most one point; nothing else.
bool parseNumber(std::string_view s, double& out);

// The operators the reader tells apart.
enum class Op {
    m, l, c, v, y, re, h, W, Wstar, S, s, f, F, fstar, B, Bstar, b, bstar, n, q, Q, cm, w, J, j, M, gs, BT, ET, Td, TD, Tm, Tstar, Tf, Tc, Tw, Tz, TL, Ts, Tr, Tj, TJ, quote, doubleQuote, Do, BI, ID,
    Other
};

// Every other operator is Op::Other.
Op opOf(std::string_view word);

// A literal string starting at `pos` (on its opening parenthesis), decoded
// into `out`; `pos` ends past its closing one. False when it never closes.
bool readLiteralString(const std::string& content, size_t& pos, std::string& out);
// The same for a hexadecimal string (`pos` on its '<').
bool readHexString(const std::string& content, size_t& pos, std::string& out);

} // namespace vl::sheet_detail
