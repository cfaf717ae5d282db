// The web build's transport: the browser's fetch through emscripten_fetch (XMLHttpRequest
// underneath), loaded into memory. The browser reports on its own event loop, between frames;
// those callbacks only write down what arrived, and the frame's Poll delivers it, so the game sees
// a transfer end at the same point of the frame as natively.
#ifdef __EMSCRIPTEN__

#include <emscripten.h>
#include <emscripten/fetch.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/StaticReset.h"
#include "net/WebRequest.h"
#include "scene/Engine.h"

// emscripten_fetch_close frees the transfer but does not stop the browser's request, which would
// go on writing into the freed block when it ends: stop it first. `Fetch.xhrs` is emscripten's
// table of running requests, indexed by the transfer's id - 1.
// clang-format off
EM_JS(void, fistwave_fetch_stop, (unsigned id), {
    var xhr = Fetch.xhrs[id - 1];
    if (xhr) xhr.abort();
});
// Under node (the headless game) there is no XMLHttpRequest, which emscripten's fetch needs.
EM_JS(int, fistwave_fetch_available, (), { return typeof XMLHttpRequest != 'undefined' ? 1 : 0; });
// clang-format on

namespace platform {

namespace {

struct Pool {
    std::unordered_set<WebRequest*> running;
    int hook = 0;

    Pool() {
        static ResetHook reset([] { Reset(); });
    }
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
    if (p.hook != 0) Engine::RemoveHook(p.hook);
    p.hook = 0;
}

std::string PercentDecoded(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The scheme of `url` in lower case, empty when it has none.
std::string SchemeOf(std::string_view url) {
    if (!WebRequest::HasScheme(url)) return {};
    std::string scheme(url.substr(0, url.find("://")));
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return scheme;
}

}  // namespace

// The browser's callbacks. They run between frames and only record what arrived.
struct FetchEvents {
    // The request a callback is about, or null for a transfer already closed.
    static WebRequest* Owner(emscripten_fetch_t* fetch) {
        auto* r = static_cast<WebRequest*>(fetch->userData);
        if (!r || !P().running.count(r)) return nullptr;
        if (r->_fetch != nullptr && r->_fetch != fetch) return nullptr;
        return r;
    }

    // Success and error alike: the status tells them apart when the frame's poll delivers it.
    static void Ended(emscripten_fetch_t* fetch) {
        WebRequest* r = Owner(fetch);
        if (!r || r->_arrived) return;
        r->_arrived = true;
        r->_arrivedAt = std::chrono::steady_clock::now();
        r->_arrivedStatus = fetch->status;
        r->_statusText = fetch->statusText;
        // A reply without a Content-Length is only measured once it is complete.
        if (fetch->numBytes > r->_maxBodyBytes) {
            r->_bodyTooLarge = true;
        } else if (fetch->data && fetch->numBytes > 0) {
            r->_body.assign(fetch->data, static_cast<std::size_t>(fetch->numBytes));
        }
    }

    // A reply that announces a longer body, or grows past the cap, is stopped right there.
    static void Progress(emscripten_fetch_t* fetch) {
        WebRequest* r = Owner(fetch);
        if (!r || r->_arrived) return;
        if (fetch->totalBytes > r->_maxBodyBytes || fetch->dataOffset > r->_maxBodyBytes) {
            r->_arrived = true;
            r->_bodyTooLarge = true;
            r->_arrivedAt = std::chrono::steady_clock::now();
            fistwave_fetch_stop(fetch->id);
        }
    }
};

WebRequest::~WebRequest() { Detach(); }

void WebRequest::ReadFile() {
    // file://HOST/PATH: the host part (usually empty) is ignored, as curl does for localhost.
    std::string_view rest = std::string_view(_url).substr(_url.find("://") + 3);
    const auto slash = rest.find('/');
    const std::string path =
        PercentDecoded(slash == std::string_view::npos ? std::string_view() : rest.substr(slash));
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) {
        _error = "Couldn't open file " + path;
        _result = WebRequestResult::ConnectionError;
        return;
    }
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        _error = "Couldn't read file " + path;
        _result = WebRequestResult::ConnectionError;
    } else if (body.size() > _maxBodyBytes) {
        _error = TooLargeError();
        _result = WebRequestResult::ConnectionError;
    } else {
        _body = std::move(body);
        _result = WebRequestResult::Success;
    }
}

void WebRequest::Send() {
    if (_sent) return;
    _sent = true;
    const std::string scheme = SchemeOf(_url);
    if (scheme == "file") {
        ReadFile();
        return;
    }
    // Without a scheme the browser resolves the URL against the page, as a link would.
    if (!scheme.empty() && scheme != "http" && scheme != "https") {
        _error = "Protocol \"" + scheme + "\" not supported";
        _result = WebRequestResult::ConnectionError;
        return;
    }
    if (!fistwave_fetch_available()) {
        _error = "No web requests here: this JavaScript environment has no XMLHttpRequest";
        _result = WebRequestResult::ConnectionError;
        return;
    }

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, _method.c_str(), sizeof(attr.requestMethod) - 1);
    // Into memory, straight from the network: no IndexedDB cache in between.
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_REPLACE;
    attr.onsuccess = &FetchEvents::Ended;
    attr.onerror = &FetchEvents::Ended;
    attr.onprogress = &FetchEvents::Progress;
    attr.userData = this;
    // The time-out is the frame poll's (as natively when the frame loop polls late), so a late
    // reply and a stalled one end alike.
    attr.timeoutMSecs = 0;

    if (_method == "POST") {
        std::string contentType;
        if (_form && _form->HasBinaryParts()) {
            const std::string boundary = _form->MultipartBoundary();
            _requestBody = _form->Multipart(boundary);
            contentType = "multipart/form-data; boundary=" + boundary;
        } else {
            _requestBody = _form ? _form->UrlEncoded() : std::string();
            contentType = "application/x-www-form-urlencoded";
        }
        _headerText = {"Content-Type", contentType};
        attr.requestData = _requestBody.data();
        attr.requestDataSize = _requestBody.size();
    }
    _headerList.clear();
    for (const std::string& h : _headerText) _headerList.push_back(h.c_str());
    _headerList.push_back(nullptr);
    attr.requestHeaders = _headerList.data();

    _sentAt = std::chrono::steady_clock::now();
    if (_timeoutSeconds > 0) {
        long ms = static_cast<long>(std::ceil(_timeoutSeconds * 1000.0));
        _deadline = _sentAt + std::chrono::milliseconds(ms < 1 ? 1L : ms);
    }

    Pool& pool = P();
    // In the running set before the browser is asked: a request it refuses at once reports back
    // from inside emscripten_fetch.
    pool.running.insert(this);
    emscripten_fetch_t* fetch = emscripten_fetch(&attr, _url.c_str());
    if (!fetch) {
        pool.running.erase(this);
        _error = "Cannot start the transfer";
        _result = WebRequestResult::ConnectionError;
        return;
    }
    _fetch = fetch;
    if (pool.hook == 0)
        pool.hook = Engine::AddHook(
            FrameStage::Input, [] { Poll(); }, HookOrder::WebRequests);
    Poll();
}

void WebRequest::Abort() {
    if (!_fetch) return;
    Detach();
    _error = "Request aborted";
    _result = WebRequestResult::ConnectionError;
}

void WebRequest::Detach() {
    if (!_fetch) return;
    auto* fetch = static_cast<emscripten_fetch_t*>(_fetch);
    P().running.erase(this);
    _fetch = nullptr;
    // Out of the running set first: whatever the browser still reports is for nobody.
    fistwave_fetch_stop(fetch->id);
    emscripten_fetch_close(fetch);
    _requestBody.clear();
    _headerList.clear();
}

void WebRequest::TimeOut() {
    const auto ms = static_cast<long long>(std::ceil(_timeoutSeconds * 1000.0));
    Detach();
    _error = "Operation timed out after " + std::to_string(ms) + " milliseconds";
    _result = WebRequestResult::ConnectionError;
    _body.clear();
}

void WebRequest::Deliver() {
    Detach();
    _status = _arrivedStatus;
    // The browser reports an aborted transfer with the status 65535.
    const bool reply = _status > 0 && _status < 65535;
    const bool late = _timeoutSeconds > 0 && _arrivedAt > _deadline;
    if (_bodyTooLarge) {
        _error = TooLargeError();
        _result = WebRequestResult::ConnectionError;
        _body.clear();
        _body.shrink_to_fit();
    } else if (!reply) {
        // The browser does not tell why: refused, unreachable, or another origin that did not allow
        // this page (CORS).
        _status = 0;
        _error = "Cannot reach " + _url + " (network error, or the server does not allow this page's origin)";
        _result = WebRequestResult::ConnectionError;
        _body.clear();
    } else if (late) {
        // Complete, but after the time-out: a late reply is no reply.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(_arrivedAt - _sentAt);
        _error = "Operation timed out after " + std::to_string(ms.count()) + " milliseconds";
        _result = WebRequestResult::ConnectionError;
    } else if (_status >= 400) {
        _error = "HTTP " + std::to_string(_status) + (_statusText.empty() ? "" : " " + _statusText);
        _result = WebRequestResult::ProtocolError;
    } else {
        _result = WebRequestResult::Success;
    }
}

std::size_t WebRequest::InFlight() { return P().running.size(); }

void WebRequest::Poll() {
    Pool& pool = P();
    if (pool.running.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    std::vector<WebRequest*> arrived, late;
    for (WebRequest* r : pool.running) {
        if (r->_arrived)
            arrived.push_back(r);
        else if (r->_timeoutSeconds > 0 && now > r->_deadline)
            late.push_back(r);
    }
    for (WebRequest* r : arrived) r->Deliver();
    for (WebRequest* r : late) r->TimeOut();
}

}  // namespace platform

#endif  // __EMSCRIPTEN__
