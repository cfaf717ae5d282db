#include "assets/JsonLimits.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "assets/JsonScan.h"

namespace platform {
namespace {

using Json = nlohmann::json;

/// A strict reader of well-formed JSON straight into nlohmann's values, several times faster than
/// nlohmann's own parser on the game's number-heavy files (meshes, scenes): it reads numbers with
/// std::from_chars from the text in place instead of character by character. It builds exactly
/// the value nlohmann would (unsigned integers for non-negative ones, signed for negative ones,
/// doubles for the rest; the last of repeated keys), and gives up, reading nothing, on anything it
/// does not handle itself: any error, nesting past the limit, a byte order mark, a \u escape, a
/// number out of range. The caller then checks the depth and hands the text to nlohmann, so errors
/// and rare forms keep their exact answer.
class FastReader {
public:
    FastReader(const char* begin, const char* end, std::size_t maxDepth)
        : _p(begin), _end(end), _maxDepth(maxDepth) {}

    std::optional<Json> Document() {
        Json v;
        SkipSpace();
        if (!Value(v)) return std::nullopt;
        SkipSpace();
        if (_p != _end) return std::nullopt;
        return v;
    }

private:
    void SkipSpace() {
        jsonscan::Cursor c{_p, _end};
        jsonscan::SkipSpace(c);
        _p = c.p;
    }

    bool Literal(const char* word, std::size_t n) {
        if (std::size_t(_end - _p) < n || std::char_traits<char>::compare(_p, word, n) != 0) return false;
        _p += n;
        return true;
    }

    bool Value(Json& out) {
        if (_p == _end) return false;
        switch (*_p) {
            case '{':
                return Object(out);
            case '[':
                return Array(out);
            case '"': {
                std::string s;
                if (!String(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't':
                out = true;
                return Literal("true", 4);
            case 'f':
                out = false;
                return Literal("false", 5);
            case 'n':
                out = nullptr;
                return Literal("null", 4);
            default:
                return Number(out);
        }
    }

    /// After the "[" or "{" at _p: the items `item` reads, separated by commas, up to `close`.
    template <class Item>
    bool Items(char close, Item item) {
        ++_p;
        if (++_depth > _maxDepth) return false;
        SkipSpace();
        if (_p != _end && *_p == close) {
            ++_p;
            --_depth;
            return true;
        }
        for (;;) {
            if (!item()) return false;
            SkipSpace();
            if (_p == _end) return false;
            if (*_p == ',') {
                ++_p;
                SkipSpace();
                continue;
            }
            if (*_p != close) return false;
            ++_p;
            --_depth;
            return true;
        }
    }

    bool Array(Json& out) {
        out = Json::array();
        Json::array_t& items = *out.get_ptr<Json::array_t*>();
        return Items(']', [&] {
            if (items.empty()) items.reserve(4);  // most arrays of the game's files are short rows of numbers
            items.emplace_back();
            return Value(items.back());
        });
    }

    bool Object(Json& out) {
        out = Json::object();
        Json::object_t& members = *out.get_ptr<Json::object_t*>();
        return Items('}', [&] {
            std::string key;
            if (_p == _end || *_p != '"' || !String(key)) return false;
            SkipSpace();
            if (_p == _end || *_p != ':') return false;
            ++_p;
            SkipSpace();
            Json& v = members[std::move(key)];
            v = nullptr;  // the last of repeated keys wins, as in nlohmann
            return Value(v);
        });
    }

    /// Bytes of a well-formed UTF-8 sequence starting at `p` (RFC 3629, as nlohmann accepts), or 0.
    std::size_t Utf8(const unsigned char* p) const {
        const std::size_t left = std::size_t(reinterpret_cast<const unsigned char*>(_end) - p);
        auto in = [](unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; };
        const unsigned char c = p[0];
        if (in(c, 0xC2, 0xDF)) return left >= 2 && in(p[1], 0x80, 0xBF) ? 2 : 0;
        if (in(c, 0xE0, 0xEF)) {
            if (left < 3) return 0;
            const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
            return in(p[1], lo, hi) && in(p[2], 0x80, 0xBF) ? 3 : 0;
        }
        if (in(c, 0xF0, 0xF4)) {
            if (left < 4) return 0;
            const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
            return in(p[1], lo, hi) && in(p[2], 0x80, 0xBF) && in(p[3], 0x80, 0xBF) ? 4 : 0;
        }
        return 0;
    }

    bool String(std::string& out) {
        ++_p;  // '"'
        const char* run = _p;
        for (;;) {
            if (_p == _end) return false;
            const auto c = static_cast<unsigned char>(*_p);
            if (c == '"') {
                out.append(run, _p);
                ++_p;
                return true;
            }
            if (c < 0x20) return false;
            if (c < 0x80 && c != '\\') {
                ++_p;
                continue;
            }
            if (c >= 0x80) {
                const std::size_t n = Utf8(reinterpret_cast<const unsigned char*>(_p));
                if (n == 0) return false;
                _p += n;
                continue;
            }
            // An escape: the plain ones here, \u to nlohmann.
            out.append(run, _p);
            if (++_p == _end) return false;
            switch (*_p) {
                case '"':
                case '\\':
                case '/':
                    out += *_p;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                default:
                    return false;
            }
            run = ++_p;
        }
    }

    bool Number(Json& out) {
        jsonscan::Cursor c{_p, _end};
        jsonscan::Number n;
        if (!jsonscan::ReadNumber(c, n)) return false;
        _p = c.p;
        switch (n.kind) {
            case jsonscan::Number::Kind::Unsigned:
                out = Json::number_unsigned_t(n.u);
                break;
            case jsonscan::Number::Kind::Signed:
                out = Json::number_integer_t(n.i);
                break;
            case jsonscan::Number::Kind::Float:
                out = Json::number_float_t(n.d);
                break;
        }
        return true;
    }

    const char* _p;
    const char* _end;
    const std::size_t _maxDepth;
    std::size_t _depth = 0;
};

}  // namespace

nlohmann::json ParseJsonLimited(std::string_view text, std::size_t maxDepth) {
    // Well-formed text within the depth limit, the usual case, is read in one pass.
    if (auto fast = FastReader(text.data(), text.data() + text.size(), maxDepth).Document())
        return std::move(*fast);
    // A scan of the brackets outside strings, before any value is built: linear and allocation-free.
    std::size_t depth = 0;
    bool inString = false, escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                throw std::runtime_error("JSON nests deeper than " + std::to_string(maxDepth) +
                                         " levels at byte " + std::to_string(i));
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return nlohmann::json::parse(text.begin(), text.end());
}

}  // namespace platform
