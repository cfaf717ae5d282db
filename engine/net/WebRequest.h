#pragma once
// Web requests: natively on libcurl's multi interface, in the web build on the browser's fetch
// (emscripten_fetch, the browser's XMLHttpRequest underneath). Both behave alike towards the game.
//
// A WebRequest is one HTTP (or file) transfer. Send() hands it to the process-wide transfer pool,
// which is stepped once per frame by a frame hook (FrameStage::Input, so the frame's Update and
// routines see a finished transfer): no thread of our own, nothing blocks. A routine waits for it
// with `co_await request;` (it has isDone()). Destroying a request that is still running cancels
// the transfer and closes its connection, so a routine that dies with its host takes its request
// down with it and nothing is delivered afterwards.
//
//
// Every transfer has a cap on its reply body (kDefaultMaxBodyBytes unless set): a longer reply
// ends the transfer as a ConnectionError, so a hostile or broken server cannot grow memory
// without bound. The time-out, when set, covers the whole transfer, connection to last byte.
//
// In the browser the page's rules apply: a request to another origin (scheme, host and port) is
// only delivered when that server allows it: its replies carry Access-Control-Allow-Origin (the
// page's origin or "*"). GETs and both kinds of form POST are "simple" requests (no headers but a
// safelisted Content-Type), so no preflight is sent. Without that header the request ends as a
// ConnectionError with status 0, as does any network failure (the browser does not say which). A
// file:// URL reads the program's own (virtual) file system there.
//
//   platform::Routine Fetch(std::string url) {
//       platform::WebRequest req = platform::WebRequest::Get(url);
//       req.SetTimeout(20);
//       req.Send();
//       co_await req;
//       if (req.Succeeded()) Use(req.text());
//   }
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Raw bytes of a binary form part or a reply body.
using Bytes = std::vector<std::uint8_t>;

/// The fields of a POST body. Without binary parts it goes out as
/// "application/x-www-form-urlencoded", with any binary part as multipart/form-data (RFC 7578).
class WWWForm {
public:
    /// One field of the form.
    struct Part {
        std::string name;      ///< the field name
        bool binary = false;   ///< a binary part (with file name and MIME type) rather than a text field
        std::string value;     ///< a text field's UTF-8 text, or a binary part's bytes
        std::string fileName;  ///< binary parts only
        std::string mimeType;  ///< binary parts only
    };

    /// Adds a text field (UTF-8).
    void AddField(std::string fieldName, std::string value);
    /// Adds a binary part. Without a file name it is `fieldName` + ".png" for PNG content, else
    /// + ".dat"; without a MIME type it is "image/png" for PNG content, else "application/octet-stream".
    void AddBinaryData(std::string fieldName, const Bytes& contents, std::optional<std::string> fileName = {},
                       std::optional<std::string> mimeType = {});

    /// Parts in the order added.
    const std::vector<Part>& Parts() const { return _parts; }
    /// True when the form holds a binary part (and so goes out as multipart/form-data).
    bool HasBinaryParts() const { return _binary; }
    /// The url-encoded body: name=value pairs joined by "&", both percent-encoded (RFC 3986).
    std::string UrlEncoded() const;

    /// A multipart/form-data boundary that occurs in no part.
    std::string MultipartBoundary() const;
    /// The multipart/form-data body (RFC 7578) of every part, text fields included.
    std::string Multipart(std::string_view boundary) const;

    /// True for content longer than the 8-byte PNG signature that starts with it.
    static bool IsPng(std::span<const std::uint8_t> contents);

private:
    std::vector<Part> _parts;
    bool _binary = false;
};

/// How a transfer ended.
enum class WebRequestResult {
    InProgress,       ///< not sent yet, or still running
    Success,          ///< a reply arrived with an HTTP status below 400 (or a file was read)
    ConnectionError,  ///< no complete reply: connection failed, time-out, cut reply, aborted
    ProtocolError,    ///< the server answered with an HTTP status of 400 or above
};

class WebRequest {
public:
    /// A GET of `url` (http, https or file).
    static WebRequest Get(std::string url) { return WebRequest("GET", std::move(url), nullptr); }
    /// A POST of `form` to `url`.
    static WebRequest Post(std::string url, const WWWForm& form) {
        return WebRequest("POST", std::move(url), &form);
    }

    /// `method` is "GET" or "POST"; `form` (POST only, copied) may be null for an empty body.
    WebRequest(std::string method, std::string url, const WWWForm* form);
    /// Cancels a transfer still running (its connection is closed).
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;
    WebRequest(WebRequest&&) = delete;
    WebRequest& operator=(WebRequest&&) = delete;

    /// Whole-transfer time limit in seconds; 0 (the default) means none. Set before Send. A reply
    /// not complete within it ends as a ConnectionError, however far it got.
    void SetTimeout(double seconds) { _timeoutSeconds = seconds < 0 ? 0 : seconds; }
    double timeout() const { return _timeoutSeconds; }

    /// The reply body cap every request starts with: 16 MiB.
    static constexpr std::size_t kDefaultMaxBodyBytes = std::size_t(16) << 20;
    /// Largest reply body accepted, bytes. Set before Send. A longer reply (announced by its
    /// Content-Length or found while it arrives) ends the transfer as a ConnectionError with
    /// the error "Reply body larger than N bytes" and no body.
    void SetMaxBodyBytes(std::size_t bytes) { _maxBodyBytes = bytes; }
    std::size_t maxBodyBytes() const { return _maxBodyBytes; }

    /// Starts the transfer (once; later calls do nothing) and steps it once right away.
    void Send();
    /// Stops a running transfer; it ends as a ConnectionError "Request aborted".
    void Abort();

    /// True once the transfer has ended (successfully or not).
    bool isDone() const { return _result != WebRequestResult::InProgress; }
    WebRequestResult result() const { return _result; }
    /// True when the transfer ended with WebRequestResult::Success.
    bool Succeeded() const { return _result == WebRequestResult::Success; }
    /// The final HTTP status (after redirects), 0 when no reply arrived or for a file.
    long responseCode() const { return _status; }
    /// Why the transfer failed ("HTTP/1.1 404 Not Found", libcurl's description...; in the browser
    /// "HTTP 404 Not Found", as it hides the protocol version); empty on success.
    const std::string& error() const { return _error; }
    /// The reply body as received (UTF-8 text is not checked).
    const std::string& text() const { return _body; }
    /// The reply body as bytes.
    std::span<const std::uint8_t> bytes() const {
        return {reinterpret_cast<const std::uint8_t*>(_body.data()), _body.size()};
    }
    const std::string& url() const { return _url; }
    const std::string& method() const { return _method; }

    /// Percent-encodes every byte except the RFC 3986 unreserved characters (A-Z a-z 0-9 - . _ ~).
    static std::string Escape(std::string_view text);
    /// The file:// URL of a local path (made absolute, each byte outside the unreserved set and
    /// "/" percent-encoded).
    static std::string FileUrl(std::string_view path);
    /// True when `text` starts with a URL scheme ("http://", "file://"...).
    static bool HasScheme(std::string_view text);

    /// Transfers sent and not yet ended (for tests and leak checks).
    static std::size_t InFlight();
    /// Steps every running transfer and records those that ended. The frame hook calls it.
    static void Poll();

private:
    std::string TooLargeError() const;
    /// Ends a transfer that outlived its time-out.
    void TimeOut();
    void Detach();

    std::string _method;
    std::string _url;
    std::optional<WWWForm> _form;
    double _timeoutSeconds = 0;
    std::size_t _maxBodyBytes = kDefaultMaxBodyBytes;
    bool _bodyTooLarge = false;
    std::chrono::steady_clock::time_point _deadline{};  // Send + time-out, when there is one
    bool _sent = false;

    WebRequestResult _result = WebRequestResult::InProgress;
    long _status = 0;
    std::string _error;
    std::string _body;

#ifdef __EMSCRIPTEN__
    friend struct FetchEvents;
    /// Delivers what the browser reported (a frame's Poll calls it, never the browser's callback).
    void Deliver();
    void ReadFile();

    void* _fetch = nullptr;  // emscripten_fetch_t*, while sent and not ended
    std::string _requestBody;
    std::vector<std::string> _headerText;  // the request headers' names and values
    std::vector<const char*> _headerList;  // pointers into _headerText, null-terminated
    // What the browser reported, kept until the next Poll delivers it.
    bool _arrived = false;
    long _arrivedStatus = 0;
    std::chrono::steady_clock::time_point _sentAt{};
    std::chrono::steady_clock::time_point _arrivedAt{};
    std::string _statusText;
#else
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user);
    void Finish(int curlCode);

    void* _easy = nullptr;     // CURL*, while sent and not ended
    void* _mime = nullptr;     // curl_mime*, for a multipart body
    void* _headers = nullptr;  // curl_slist*
    std::string _postBody;     // the url-encoded body, alive while the transfer runs
    std::string _statusLine;
    char _errorBuffer[256] = {};
#endif
};

}  // namespace platform
