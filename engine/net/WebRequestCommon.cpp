/*
 * Builds the bodies of form POSTs and the URL text that both transports share. Parts gather in a
 * form in the order added, and one binary part turns the whole form from url-encoded to multipart.
 * The web build then asks for a boundary first and passes that same string to the multipart
 * writer, while the native build hands the parts to libcurl one by one. Escaping works on single
 * bytes, so UTF-8 text needs no decoding.
 */
#include "net/WebRequest.h"

#include <algorithm>
#include <filesystem>
#include <string>

// The parts of web requests that do not depend on the transport: forms, URL text, limits. The
// transport is libcurl natively (WebRequest.cpp) and the browser's fetch in the web build
// (WebRequestFetch.cpp).

namespace platform {
namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Takes an unsigned char so that both nibbles index kHex within 0 to 15: byte 0xC3 gives 12 and 3,
// hence "%C3". A negative plain char would index before the table.
void AppendEscaped(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

}  // namespace

// ---- form ---------------------------------------------------------------------------------------

void WWWForm::AddField(std::string fieldName, std::string value) {
    _parts.push_back({std::move(fieldName), false, std::move(value), {}, {}});
}

void WWWForm::AddBinaryData(std::string fieldName, const Bytes& contents, std::optional<std::string> fileName,
                            std::optional<std::string> mimeType) {
    const bool png = IsPng(contents);
    Part p;
    p.binary = true;
    p.value.assign(contents.begin(), contents.end());
    // The default name still reads fieldName, so the move into p.name has to come after it.
    p.fileName = fileName ? std::move(*fileName) : fieldName + (png ? ".png" : ".dat");
    p.mimeType =
        mimeType ? std::move(*mimeType) : std::string(png ? "image/png" : "application/octet-stream");
    p.name = std::move(fieldName);
    _parts.push_back(std::move(p));
    // Nothing clears this again: from here on, text fields of the form go out as multipart too.
    _binary = true;
}

std::string WWWForm::UrlEncoded() const {
    std::string out;
    for (const Part& p : _parts) {
        // Each part adds at least its "=", so a non-empty result means a pair came before, even
        // one with an empty name. The fields "a b" = "1&2" and "c" = "" give "a%20b=1%262&c=".
        if (!out.empty()) out += '&';
        out += WebRequest::Escape(p.name);
        out += '=';
        out += WebRequest::Escape(p.value);
    }
    return out;
}

std::string WWWForm::MultipartBoundary() const {
    // A boundary must not occur inside any part; a counter suffix makes one that does not.
    std::string boundary = "------------------------fistwave";
    // Ends because the parts are finite and can hold only so many candidates. If a value contains
    // the text ending in 0, the one ending in 1 is tried next.
    for (unsigned n = 0;; ++n) {
        const std::string candidate = boundary + std::to_string(n);
        const bool clash = std::any_of(_parts.begin(), _parts.end(), [&](const Part& p) {
            return p.value.find(candidate) != std::string::npos ||
                   p.name.find(candidate) != std::string::npos ||
                   p.fileName.find(candidate) != std::string::npos;
        });
        if (!clash) return candidate;
    }
}

std::string WWWForm::Multipart(std::string_view boundary) const {
    // Quotes, CR and LF in names are percent-encoded, as browsers do for form data (RFC 7578 4.2).
    auto quoted = [](std::string_view text) {
        std::string out;
        for (char c : text) {
            if (c == '"')
                out += "%22";
            else if (c == '\r')
                out += "%0D";
            else if (c == '\n')
                out += "%0A";
            else
                out += c;
        }
        return out;
    };
    std::string out;
    for (const Part& p : _parts) {
        out += "--";
        out += boundary;
        out += "\r\nContent-Disposition: form-data; name=\"" + quoted(p.name) + "\"";
        if (p.binary) {
            out += "; filename=\"" + quoted(p.fileName) + "\"\r\nContent-Type: " + p.mimeType;
        }
        out += "\r\n\r\n";
        // The value goes out raw, binary bytes included, which is why the boundary must not occur
        // in it. The CRLF after it belongs to the next delimiter, not to the value.
        out += p.value;
        out += "\r\n";
    }
    // The closing delimiter carries two extra dashes. A form without parts consists of this line
    // alone.
    out += "--";
    out += boundary;
    out += "--\r\n";
    return out;
}

bool WWWForm::IsPng(std::span<const std::uint8_t> contents) {
    // The size test comes first and keeps std::equal from reading past the end of short content.
    return contents.size() > sizeof(kPngSignature) &&
           std::equal(std::begin(kPngSignature), std::end(kPngSignature), contents.begin());
}

// ---- request ------------------------------------------------------------------------------------

WebRequest::WebRequest(std::string method, std::string url, const WWWForm* form)
    : _method(std::move(method)), _url(std::move(url)) {
    // The copy lets the caller's form go away before Send. With null, _form stays empty and a POST
    // sends an empty body.
    if (form) _form = *form;
}

std::string WebRequest::TooLargeError() const {
    return "Reply body larger than " + std::to_string(_maxBodyBytes) + " bytes";
}

std::string WebRequest::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c))
            out += ch;
        else
            AppendEscaped(out, c);
    }
    return out;
}

std::string WebRequest::FileUrl(std::string_view path) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(path), ec);
    std::string p = ec ? std::string(path) : abs.generic_string();
    std::string out = "file://";
    for (char ch : p) {
        auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c) || c == '/')
            out += ch;
        else
            AppendEscaped(out, c);
    }
    return out;
}

bool WebRequest::HasScheme(std::string_view text) {
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then "://"
    auto colon = text.find("://");
    // Past this test the text has at least one character before the "://", so text[0] is valid
    // even if the caller passed an empty string.
    if (colon == 0 || colon == std::string_view::npos) return false;
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!alpha(text[0])) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = text[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace platform
