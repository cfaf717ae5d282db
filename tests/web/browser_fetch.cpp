// Web requests over the browser's fetch, run in a page by tests/web/browser-test against its own
// local servers (the page's origin and a second port, which is another origin). The page's frame
// loop polls the transfers once a frame as the engine's frame hook does. Every finished request
// is reported as one JSON object pushed onto window.fetchResults; the test in node checks them.
//
//   phase 1  many transfers at once: replies, errors, limits, forms, CORS, files
//   phase 2  a reply that has arrived is not delivered until the frame polls
//   phase 3  an aborted and a destroyed transfer: the server sees both connections close
#include <emscripten.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net/WebRequest.h"

// clang-format off
EM_JS(void, push_result, (const char* text), {
    (window.fetchResults = window.fetchResults || []).push(JSON.parse(UTF8ToString(text)));
});
// clang-format on

using platform::Bytes;
using platform::WebRequest;
using platform::WebRequestResult;
using platform::WWWForm;

namespace {

const char* ResultName(WebRequestResult r) {
    switch (r) {
        case WebRequestResult::InProgress:
            return "InProgress";
        case WebRequestResult::Success:
            return "Success";
        case WebRequestResult::ConnectionError:
            return "ConnectionError";
        case WebRequestResult::ProtocolError:
            return "ProtocolError";
    }
    return "?";
}

void Report(const nlohmann::json& j) {
    const std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    push_result(text.c_str());
}

nlohmann::json Describe(const std::string& name, const WebRequest& r) {
    return {{"name", name},
            {"result", ResultName(r.result())},
            {"code", r.responseCode()},
            {"error", r.error()},
            {"body", r.text()},
            {"bytes", r.text().size()}};
}

struct Case {
    std::string name;
    std::unique_ptr<WebRequest> request;
    bool reported = false;
};

struct Test {
    std::string other;   // the second origin, "http://127.0.0.1:PORT"
    std::string closed;  // an origin where nothing listens
    std::vector<Case> cases;
    int phase = 1;
    long frame = 0;
    long phaseStart = 0;
    std::unique_ptr<WebRequest> held, aborted, dropped;
};

Test& T() {
    static Test t;
    return t;
}

Case& Add(std::string name, std::unique_ptr<WebRequest> r) {
    r->Send();
    T().cases.push_back({std::move(name), std::move(r), false});
    return T().cases.back();
}

std::unique_ptr<WebRequest> Get(const std::string& url, double timeout = 0, std::size_t cap = 0) {
    auto r = std::make_unique<WebRequest>("GET", url, nullptr);
    if (timeout > 0) r->SetTimeout(timeout);
    if (cap > 0) r->SetMaxBodyBytes(cap);
    return r;
}

void StartPhase1() {
    Test& t = T();
    {
        std::ofstream out("/tmp/fetch-file.txt", std::ios::binary);
        out << "read from the program's own files";
    }
    t.cases.reserve(32);
    Add("text", Get("/text"));
    Add("missing", Get("/missing"));
    Add("redirect", Get("/redirect"));
    Add("slow-timeout", Get("/slow?ms=4000", 0.3));
    Add("slow-in-time", Get("/slow?ms=100", 5));
    Add("big-announced", Get("/big?n=5000", 0, 1000));
    Add("big-chunked", Get("/chunked?n=5000", 0, 1000));
    Add("big-at-cap", Get("/big?n=1000", 0, 1000));
    Add("server-error", Get("/status?code=503"));
    Add("cors-denied", Get(t.other + "/text"));
    Add("cors-allowed", Get(t.other + "/cors-text"));
    Add("unreachable", Get(t.closed + "/"));
    Add("ftp", Get("ftp://127.0.0.1/file"));
    Add("file", Get(WebRequest::FileUrl("/tmp/fetch-file.txt")));
    Add("file-missing", Get(WebRequest::FileUrl("/tmp/no such file.txt")));
    {
        WWWForm form;
        form.AddField("a b", "x&y=\xC3\xBC");
        form.AddField("empty", "");
        Add("post-urlencoded", std::unique_ptr<WebRequest>(new WebRequest("POST", "/echo", &form)));
    }
    {
        const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 0xFF, 0x00};
        WWWForm form;
        form.AddField("player", "\xE7\x8E\xA9\xE5\xAE\xB6");
        form.AddBinaryData("shot", png);
        form.AddBinaryData("log", Bytes{'l', 'i', 'n', 'e', '\r', '\n'}, std::string("run.txt"),
                           std::string("text/plain"));
        Add("post-multipart", std::unique_ptr<WebRequest>(new WebRequest("POST", "/echo", &form)));
    }
    {
        WWWForm form;
        form.AddBinaryData("shot", Bytes{1, 2, 3});
        Add("cors-post-multipart",
            std::unique_ptr<WebRequest>(new WebRequest("POST", t.other + "/cors-echo", &form)));
    }
    Add("post-empty", std::unique_ptr<WebRequest>(new WebRequest("POST", "/echo", nullptr)));
}

void Frame() {
    Test& t = T();
    ++t.frame;
    if (t.phase == 1) {
        WebRequest::Poll();
        bool all = true;
        for (Case& c : t.cases) {
            if (!c.request->isDone()) {
                all = false;
                continue;
            }
            if (c.reported) continue;
            c.reported = true;
            nlohmann::json j = Describe(c.name, *c.request);
            j["frame"] = t.frame;
            Report(j);
        }
        if (all) {
            Report({{"name", "phase1"}, {"inFlight", WebRequest::InFlight()}});
            t.phase = 2;
            t.phaseStart = t.frame;
            t.held = Get("/text");
            t.held->Send();
        }
    } else if (t.phase == 2) {
        // Sixty frames (about a second) without a poll: the reply is in the browser by then.
        if (t.frame - t.phaseStart < 60) return;
        const bool before = t.held->isDone();
        WebRequest::Poll();
        nlohmann::json j = Describe("held", *t.held);
        j["doneBeforePoll"] = before;
        j["doneAfterPoll"] = t.held->isDone();
        Report(j);
        t.phase = 3;
        t.phaseStart = t.frame;
        t.aborted = Get("/hang?id=aborted");
        t.dropped = Get("/hang?id=dropped");
        t.aborted->Send();
        t.dropped->Send();
    } else if (t.phase == 3) {
        WebRequest::Poll();
        const long f = t.frame - t.phaseStart;
        if (f == 30) {
            Report({{"name", "hanging"},
                    {"inFlight", WebRequest::InFlight()},
                    {"abortedDone", t.aborted->isDone()}});
            t.aborted->Abort();
            t.dropped.reset();
        } else if (f == 90) {
            nlohmann::json j = Describe("aborted", *t.aborted);
            j["inFlight"] = WebRequest::InFlight();
            Report(j);
            Report({{"name", "done"}});
            t.phase = 4;
            emscripten_cancel_main_loop();
        }
    }
}

}  // namespace

int main() {
    T().other = emscripten_run_script_string("new URLSearchParams(location.search).get('other') || ''");
    T().closed = emscripten_run_script_string("new URLSearchParams(location.search).get('closed') || ''");
    StartPhase1();
    emscripten_set_main_loop(&Frame, 0, 0);
    return 0;
}
