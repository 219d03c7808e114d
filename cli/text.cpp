/*
 * Turns strings into forms fit for output and builds indented JSON text. Conversion from UTF-16
 * and the cleaning of doubtful bytes both write code points through AppendUtf8. The functions that
 * take arbitrary bytes share one loop: Utf8Length measures the sequence at the current position, a
 * nonzero length is handled as a unit, and 0 handles a single byte before trying again at the
 * next. JsonWriter appends to one string and keeps a stack with a flag for each open object or
 * array, from which commas, line breaks and indentation follow.
 */
#include "text.h"

#include <cstdio>

namespace cli {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Does not check `cp`: callers pass no surrogate and nothing above U+10FFFF. For example, U+20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(uint32_t cp, std::string *out) {
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xC0 | (cp >> 6)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(char(0xE0 | (cp >> 12)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (cp >> 18)));
        out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    }
}

bool IsHigh(uint16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(uint16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

std::string Utf16ToUtf8(const uint16_t *text) {
    std::string out;
    if (text == nullptr) {
        return out;
    }
    for (const uint16_t *p = text; *p != 0; ++p) {
        const uint16_t u = *p;
        if (IsHigh(u)) {
            // `*p` is not the terminator here, so p[1] is at worst the terminator itself, which is
            // no low surrogate.
            if (IsLow(p[1])) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10 | 0x200) =
                // U+1F600.
                AppendUtf8(0x10000 + ((uint32_t(u - 0xD800) << 10) | uint32_t(p[1] - 0xDC00)),
                           &out);
                ++p;
            } else {
                AppendUtf8(kReplacement, &out);  // the next unit is looked at on its own
            }
        } else if (IsLow(u)) {
            AppendUtf8(kReplacement, &out);
        } else {
            AppendUtf8(u, &out);
        }
    }
    return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at p[i] (of n bytes), or 0 when the byte there
// starts none. The range of the second byte rules out overlong forms, surrogates and code
// points past U+10FFFF.
std::size_t Utf8Length(const unsigned char *p, std::size_t i, std::size_t n) {
    const unsigned char b = p[i];
    // ASCII, the zero byte included, matches none of the branches below and keeps length 1.
    std::size_t len = 1;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        // The limits in bytes: E0 A0 80 is U+0800, the first code point that needs three bytes,
        // and ED 9F BF is U+D7FF, the last before the surrogates.
        lo = b == 0xE0 ? 0xA0 : 0x80;
        hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        lo = b == 0xF0 ? 0x90 : 0x80;
        hi = b == 0xF4 ? 0x8F : 0xBF;
    } else if (b >= 0x80) {
        return 0;  // a continuation byte on its own, or a byte UTF-8 never uses
    }
    // A sequence cut off by the end of the text counts as malformed, so its lead byte and then
    // each leftover continuation byte are handled singly.
    if (i + len > n) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char c = p[i + k];
        if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) {
            return 0;
        }
    }
    return len;
}

void AppendHexByte(const char *prefix, unsigned char b, std::string *out) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%s%02x", prefix, unsigned(b));
    *out += buf;
}

}  // namespace

std::string ValidUtf8(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const std::size_t len = Utf8Length(p, i, n);
        if (len != 0) {
            out.append(text, i, len);
            i += len;
        } else {
            AppendUtf8(kReplacement, &out);
            // Moves one byte only, so that a valid character right after a bad byte is kept. A
            // cut-off E2 82 therefore becomes two U+FFFD.
            ++i;
        }
    }
    return out;
}

std::string JsonEscapeBytes(const std::string &bytes) {
    std::string out;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const std::size_t len = Utf8Length(p, i, n);
        if (len != 0) {
            out += JsonEscape(bytes.substr(i, len));
            i += len;
        } else {
            AppendHexByte("\\udc", p[i], &out);  // a byte of 0x80 or more: U+DC80 to U+DCFF
            ++i;
        }
    }
    return out;
}

std::string EscapeForTerminal(const std::string &bytes) {
    std::string out;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const std::size_t len = Utf8Length(p, i, n);
        // C0 controls, DEL, and the C1 controls U+0080 to U+009F (C2 80 to C2 9F).
        const bool control = (len == 1 && (p[i] < 0x20 || p[i] == 0x7F)) ||
                             (len == 2 && p[i] == 0xC2 && p[i + 1] <= 0x9F);
        if (len == 0 || control) {
            // A two-byte C1 control is escaped whole: C2 9B becomes \xc2\x9b.
            for (std::size_t k = 0; k < (len == 0 ? 1 : len); ++k) {
                AppendHexByte("\\x", p[i + k], &out);
            }
            i += len == 0 ? 1 : len;
#if !defined(_WIN32)
        } else if (p[i] == '\\') {
            out += "\\\\";  // so that a name's own "\x41" reads back as it was
            ++i;
#endif
        } else {
            out.append(bytes, i, len);
            i += len;
        }
    }
    return out;
}

std::string JsonEscape(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters in the test below; the unsigned copy lets UTF-8 sequences through unchanged.
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (b < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(b));
                    out += buf;
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

std::string JsonOneLine(const std::string &json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] != '\n') {
            out.push_back(json[i]);
            continue;
        }
        while (i + 1 < json.size() && json[i + 1] == ' ') {
            ++i;
        }
        // A layout comma stands right before its line break, so it is the last character copied.
        // An object with two members becomes {"a": 1, "b": 2}, with no space inside the braces.
        if (!out.empty() && out.back() == ',') {
            out.push_back(' ');
        }
    }
    return out;
}

// Indents by the number of containers open at the time of the call: two open give four spaces.
void JsonWriter::NewLine() {
    out_.push_back('\n');
    out_.append(2 * hasMembers_.size(), ' ');
}

void JsonWriter::BeginObject() {
    // Written where the text ends, so inside another container Key() or Element() must come first
    // to place the comma and the line.
    out_.push_back('{');
    hasMembers_.push_back(false);
}

void JsonWriter::EndObject() {
    const bool had = hasMembers_.back();
    // Popped before NewLine() so that the closing brace lines up with the line that opened the
    // object. An empty object stays {}.
    hasMembers_.pop_back();
    if (had) {
        NewLine();
    }
    out_.push_back('}');
}

void JsonWriter::BeginArray() {
    out_.push_back('[');
    // Arrays share the stack with objects, so the two can nest in either order.
    hasMembers_.push_back(false);
}

void JsonWriter::EndArray() {
    const bool had = hasMembers_.back();
    hasMembers_.pop_back();
    if (had) {
        NewLine();
    }
    out_.push_back(']');
}

// Needs an open container, since it reads the top flag. The comma goes before each value but the
// first, so none trails at the end.
void JsonWriter::Element() {
    if (hasMembers_.back()) {
        out_.push_back(',');
    }
    hasMembers_.back() = true;
    NewLine();
}

void JsonWriter::Key(const std::string &key) {
    if (hasMembers_.back()) {
        out_.push_back(',');
    }
    hasMembers_.back() = true;
    NewLine();
    // No line break follows the colon: the next value call continues on this line.
    out_ += '"' + JsonEscape(key) + "\": ";
}

void JsonWriter::String(const std::string &utf8) {
    // JsonEscape does not check its input, so bytes that may not be UTF-8 belong in StringBytes().
    out_ += '"' + JsonEscape(utf8) + '"';
}

void JsonWriter::StringBytes(const std::string &bytes) {
    out_ += '"' + JsonEscapeBytes(bytes) + '"';
}

void JsonWriter::Number(uint64_t value) {
    out_ += std::to_string(value);
}

void JsonWriter::Fraction(double value) {
    char text[48];
    // Rounds to the last decimal: 0.1234567 is written as 0.123457, and 2 as 2.000000.
    std::snprintf(text, sizeof text, "%.6f", value);
    out_ += text;
}

void JsonWriter::Bool(bool value) {
    out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
    out_ += "null";
}

}  // namespace cli
