/*
 * Support code for reporting JSON conversion errors and checking text. Fail throws a Mismatch
 * holding a reason, Prefix extends its member path from the inside out, and Message joins the two.
 * The remaining functions keep no state: they word a value's kind, validate UTF-8 and trim the
 * JSON library's exception text.
 */
#include "base/Json.h"

#include <cstring>

namespace platform::json_detail {

// Segments must arrive innermost first, since each goes in front of the path so far. An index
// brings its own bracket and gets no dot: "[2]", then "items", then "a" gives "a.items[2]".
void Mismatch::Prefix(std::string_view segment) {
    std::string path(segment);
    if (!_path.empty() && _path.front() != '[') path += '.';
    path += _path;
    _path = std::move(path);
}

std::string Mismatch::Message() const {
    if (_path.empty()) return _reason;
    return "member '" + _path + "': " + _reason;
}

void Fail(std::string reason) { throw Mismatch(std::move(reason)); }

std::string KindOf(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        // The library stores signed and unsigned integers as separate types; the message makes no
        // difference between them.
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::binary:
            return "binary data";
        case Json::value_t::discarded:
            return "a discarded value";
    }
    return "an unknown value";
}

// Empty input passes, and a zero byte counts as ordinary ASCII.
bool IsUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t len;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;  // stray continuation byte, overlong lead (C0, C1) or beyond U+10FFFF
        }
        // Checked before the loop so that a sequence cut off at the end is rejected without
        // reading past the view.
        if (static_cast<std::size_t>(end - p) < len) return false;
        for (std::size_t i = 1; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += len;
    }
    return true;
}

std::string StripPrefix(const char* what) {
    // "[json.exception.parse_error.101] parse error at line 1, ..." -> "parse error at line 1, ..."
    if (what[0] == '[') {
        if (const char* close = std::strstr(what, "] ")) return std::string(close + 2);
    }
    // Text without a leading bracketed tag, or whose tag never closes, is returned whole.
    return what;
}

}  // namespace platform::json_detail
