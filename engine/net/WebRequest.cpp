#include "net/WebRequest.h"

// The native transport, on libcurl (the web build uses WebRequestFetch.cpp instead).
#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/StaticReset.h"
#include "scene/Engine.h"

namespace platform {

static_assert(CURL_ERROR_SIZE <= 256, "WebRequest::_errorBuffer must hold CURL_ERROR_SIZE bytes");

namespace {

// The transfer pool: one multi handle, its connection cache and the requests it runs. Kept for the
// whole process (never freed), so a request destroyed during static destruction still finds it.
struct Pool {
    CURLM* multi = nullptr;
    std::unordered_set<WebRequest*> running;
    int hook = 0;

    Pool() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        static ResetHook reset([] { Reset(); });
    }

    CURLM* Multi() {
        if (!multi) multi = curl_multi_init();
        return multi;
    }

    // A fresh application: running requests are aborted and pooled connections closed.
    static void Reset();
};

Pool& P() {
    static Pool* pool = new Pool();
    return *pool;
}

void Pool::Reset() {
    Pool& p = P();
    std::vector<WebRequest*> all(p.running.begin(), p.running.end());
    for (WebRequest* r : all) r->Abort();
    if (p.multi) curl_multi_cleanup(p.multi);
    p.multi = nullptr;
    // Engine::Reset already dropped every hook; removing is for a bare StaticReset::ResetAll.
    if (p.hook != 0) Engine::RemoveHook(p.hook);
    p.hook = 0;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    std::string_view line(data, size * count);
    // Every response (redirects, 100 Continue) starts with its status line; the last one counts.
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        *static_cast<std::string*>(user) = std::string(line);
    }
    return size * count;
}

}  // namespace

// ---- request ------------------------------------------------------------------------------------

std::size_t WebRequest::OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* r = static_cast<WebRequest*>(user);
    const std::size_t n = size * count;
    if (n > r->_maxBodyBytes - std::min(r->_maxBodyBytes, r->_body.size())) {
        // Returning less than given makes libcurl end the transfer (CURLE_WRITE_ERROR).
        r->_bodyTooLarge = true;
        return 0;
    }
    r->_body.append(data, n);
    return n;
}

WebRequest::~WebRequest() { Detach(); }

void WebRequest::Send() {
    if (_sent) return;
    _sent = true;
    Pool& pool = P();
    CURL* easy = curl_easy_init();
    if (!easy) {
        _error = "Cannot create the transfer";
        _result = WebRequestResult::ConnectionError;
        return;
    }
    _easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, _url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, _errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // A reply that announces a longer body is refused before any of it arrives.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(
                         std::min<std::size_t>(_maxBodyBytes, std::numeric_limits<curl_off_t>::max())));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &_statusLine);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // Redirects are followed as a browser would, but never into a local file.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 32L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (_timeoutSeconds > 0) {
        long ms = static_cast<long>(std::ceil(_timeoutSeconds * 1000.0));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ms < 1 ? 1L : ms);
        _deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 1 ? 1L : ms);
    }
    // Only the form's content type goes out: no "Accept" of libcurl's own, and no
    // "Expect: 100-continue", which would hold a large body back until the server answers it.
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept:");
    headers = curl_slist_append(headers, "Expect:");
    _headers = headers;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    if (_method == "POST") {
        if (_form && _form->HasBinaryParts()) {
            curl_mime* mime = curl_mime_init(easy);
            _mime = mime;
            for (const WWWForm::Part& p : _form->Parts()) {
                curl_mimepart* part = curl_mime_addpart(mime);
                curl_mime_name(part, p.name.c_str());
                curl_mime_data(part, p.value.data(), p.value.size());
                if (p.binary) {
                    curl_mime_filename(part, p.fileName.c_str());
                    curl_mime_type(part, p.mimeType.c_str());
                }
            }
            curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
        } else {
            _postBody = _form ? _form->UrlEncoded() : std::string();
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(_postBody.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, _postBody.c_str());
        }
    } else if (_method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, _method.c_str());
    }

    if (curl_multi_add_handle(pool.Multi(), easy) != CURLM_OK) {
        Detach();
        _error = "Cannot start the transfer";
        _result = WebRequestResult::ConnectionError;
        return;
    }
    pool.running.insert(this);
    if (pool.hook == 0)
        pool.hook = Engine::AddHook(
            FrameStage::Input, [] { Poll(); }, HookOrder::WebRequests);
    Poll();
}

void WebRequest::Abort() {
    if (!_easy) return;
    Detach();
    _error = "Request aborted";
    _result = WebRequestResult::ConnectionError;
}

void WebRequest::Detach() {
    Pool& pool = P();
    if (_easy) {
        pool.running.erase(this);
        // Removing a handle mid-transfer closes its connection instead of returning it to the cache.
        if (pool.multi) curl_multi_remove_handle(pool.multi, static_cast<CURL*>(_easy));
        curl_easy_cleanup(static_cast<CURL*>(_easy));
        _easy = nullptr;
    }
    if (_mime) curl_mime_free(static_cast<curl_mime*>(_mime));
    _mime = nullptr;
    if (_headers) curl_slist_free_all(static_cast<curl_slist*>(_headers));
    _headers = nullptr;
}

void WebRequest::TimeOut() {
    const auto ms = static_cast<long long>(std::ceil(_timeoutSeconds * 1000.0));
    Detach();
    _error = "Operation timed out after " + std::to_string(ms) + " milliseconds";
    _result = WebRequestResult::ConnectionError;
}

void WebRequest::Finish(int curlCode) {
    CURL* easy = static_cast<CURL*>(_easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    _status = status;
    const auto code = static_cast<CURLcode>(curlCode);
    curl_off_t totalMicroseconds = 0;
    curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &totalMicroseconds);
    const bool late = _timeoutSeconds > 0 && double(totalMicroseconds) / 1e6 > _timeoutSeconds;
    if (_bodyTooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        _error = TooLargeError();
        _result = WebRequestResult::ConnectionError;
        _body.clear();
        _body.shrink_to_fit();
    } else if (late && code == CURLE_OK) {
        // Complete, but after the time-out: a late reply is no reply.
        _error = "Operation timed out after " + std::to_string(totalMicroseconds / 1000) + " milliseconds";
        _result = WebRequestResult::ConnectionError;
    } else if (code != CURLE_OK) {
        _error = _errorBuffer[0] ? std::string(_errorBuffer) : std::string(curl_easy_strerror(code));
        _result = WebRequestResult::ConnectionError;
    } else if (_status >= 400) {
        _error = _statusLine.empty() ? "HTTP " + std::to_string(_status) : _statusLine;
        _result = WebRequestResult::ProtocolError;
    } else {
        _result = WebRequestResult::Success;
    }
    _postBody.clear();
    Detach();
}

std::size_t WebRequest::InFlight() { return P().running.size(); }

void WebRequest::Poll() {
    Pool& pool = P();
    if (pool.running.empty() || !pool.multi) return;
    int still = 0;
    curl_multi_perform(pool.multi, &still);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(pool.multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        char* priv = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
        auto* r = reinterpret_cast<WebRequest*>(priv);
        // Read the result before Finish removes the handle: the message belongs to it.
        CURLcode code = msg->data.result;
        if (r && pool.running.count(r)) r->Finish(code);
    }
    // libcurl checks its own time-out only while it gets to run; a frame loop that polls late
    // must not let a transfer outlive it.
    const auto now = std::chrono::steady_clock::now();
    std::vector<WebRequest*> late;
    for (WebRequest* r : pool.running)
        if (r->_timeoutSeconds > 0 && now > r->_deadline) late.push_back(r);
    for (WebRequest* r : late) r->TimeOut();
}

}  // namespace platform
