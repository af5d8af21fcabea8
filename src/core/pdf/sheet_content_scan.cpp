/*
 * Hand-written lexing for content streams: parsing numbers, looking up operators, and decoding
 * literal and hexadecimal strings, all directly on the raw bytes. Each string reader advances a
 * position owned by the caller and reports failure instead of throwing, so the content reader can
 * fall back to keeping the content whole. Only operators that matter for bounds get their own Op
 * value.
 */
#include "core/pdf/sheet_content_scan.h"

namespace vl::sheet_detail {

// For example, "-1.25" gives value 1, then 1.2 with scale 0.01, then 1.25, negated to -1.25. "1."
// and ".5" are numbers. A lone sign, a lone point, a second point or an exponent fail the whole
// word.
bool parseNumber(std::string_view s, double& out) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    double value = 0, scale = 0;
    bool digits = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            // scale stays 0 until the point; after it, each digit adds its place value and the
            // place shrinks tenfold.
            if (scale == 0) value = value * 10 + (c - '0');
            else {
                value += (c - '0') * scale;
                scale /= 10;
            }
        } else if (c == '.' && scale == 0) {
            scale = 0.1;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    out = negative ? -value : value;
    return true;
}

Op opOf(std::string_view w) {
    // Dispatching on length first keeps the one-character operators in a single switch. Any word
    // longer than two characters, such as BDC or EMC, goes straight to Other.
    switch (w.size()) {
    case 1:
        switch (w[0]) {
        case 'm': return Op::m;
        case 'l': return Op::l;
        case 'c': return Op::c;
        case 'v': return Op::v;
        case 'y': return Op::y;
        case 'h': return Op::h;
        case 'W': return Op::W;
        case 'S': return Op::S;
        case 's': return Op::s;
        case 'f': return Op::f;
        case 'F': return Op::F;
        case 'B': return Op::B;
        case 'b': return Op::b;
        case 'n': return Op::n;
        case 'q': return Op::q;
        case 'Q': return Op::Q;
        case 'w': return Op::w;
        case 'J': return Op::J;
        case 'j': return Op::j;
        case 'M': return Op::M;
        case '\'': return Op::quote;
        case '"': return Op::doubleQuote;
        default: return Op::Other;
        }
    case 2:
        if (w == "re") return Op::re;
        if (w == "W*") return Op::Wstar;
        if (w == "f*") return Op::fstar;
        if (w == "B*") return Op::Bstar;
        if (w == "b*") return Op::bstar;
        if (w == "cm") return Op::cm;
        if (w == "gs") return Op::gs;
        if (w == "BT") return Op::BT;
        if (w == "ET") return Op::ET;
        if (w == "Td") return Op::Td;
        if (w == "TD") return Op::TD;
        if (w == "Tm") return Op::Tm;
        if (w == "T*") return Op::Tstar;
        if (w == "Tf") return Op::Tf;
        if (w == "Tc") return Op::Tc;
        if (w == "Tw") return Op::Tw;
        if (w == "Tz") return Op::Tz;
        if (w == "TL") return Op::TL;
        if (w == "Ts") return Op::Ts;
        if (w == "Tr") return Op::Tr;
        if (w == "Tj") return Op::Tj;
        if (w == "TJ") return Op::TJ;
        if (w == "Do") return Op::Do;
        if (w == "BI") return Op::BI;
        if (w == "ID") return Op::ID;
        return Op::Other;
    default:
        return Op::Other;
    }
}

bool readLiteralString(const std::string& content, size_t& pos, std::string& s) {
    const size_t n = content.size();
    int depth = 0;
    // Skips the opening parenthesis. depth counts the unescaped '(' still open inside the string,
    // so balanced pairs stay part of the text and only an unmatched ')' ends it.
    ++pos;
    while (pos < n) {
        const char ch = content[pos++];
        if (ch == '\\') {
            // A backslash as the last byte leaves the string unclosed.
            if (pos >= n) return false;
            const char e = content[pos++];
            switch (e) {
            case 'n': s += '\n'; break;
            case 'r': s += '\r'; break;
            case 't': s += '\t'; break;
            case 'b': s += '\b'; break;
            case 'f': s += '\f'; break;
            // A backslash before an end of line continues the line and adds nothing; \r\n counts
            // as one end of line.
            case '\r':
                if (pos < n && content[pos] == '\n') ++pos;
                break;
            case '\n': break;
            default:
                // Up to three octal digits are read: \101 gives 65, and \777 is 511, masked to
                // 255.
                if (e >= '0' && e <= '7') {
                    int v = e - '0';
                    for (int k = 0; k < 2 && pos < n && content[pos] >= '0' && content[pos] <= '7'; ++k)
                        v = v * 8 + (content[pos++] - '0');
                    s += char(v & 0xff);
                } else {
                    s += e;
                }
            }
        } else if (ch == '(') {
            ++depth;
            s += ch;
        } else if (ch == ')') {
            if (depth == 0) {
                return true;
            }
            --depth;
            s += ch;
        } else {
            s += ch;
        }
    }
    return false; // never closed
}

bool readHexString(const std::string& content, size_t& pos, std::string& s) {
    const size_t n = content.size();
    int high = -1;
    ++pos;
    while (pos < n) {
        const char ch = content[pos++];
        if (ch == '>') {
            // An odd final digit is taken as if followed by 0, so <486> gives 'H' and then 0x60.
            if (high >= 0) s += char(high << 4);
            return true;
        }
        // Whitespace may appear anywhere between digits; any other byte that is not a hex digit
        // fails the string.
        if (isSpace(ch)) continue;
        int v;
        if (ch >= '0' && ch <= '9') v = ch - '0';
        else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
        else return false;
        if (high < 0) high = v;
        else {
            s += char((high << 4) | v);
            high = -1;
        }
    }
    return false;
}

} // namespace vl::sheet_detail
