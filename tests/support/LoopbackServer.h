#pragma once
// An HTTP server on 127.0.0.1 (a free port) for web request tests, run on its own thread inside the
// test process. It records every request it sees and answers by path:
//   /reply...   the reply set with SetReply (status, body) — any method, any path below
//   /stall      waits until Release() (or the server stops), then answers "late"
//   /cut        promises 100 bytes, sends 10 and closes the connection
//   /stream     chunked reply that keeps writing until the client is gone, then notes ClientGone()
//   /redirect   302 to /reply
// Nothing leaves the machine.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scene/Engine.h"

namespace testsupport {

/// Runs frames, with a millisecond of real time between them (libcurl's clock is real time), until
/// `done` holds; false when it never does (a guard against hanging, generous on purpose).
inline bool PumpUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        platform::Engine::Frame(1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct SeenFile {
    std::string name, fileName, contentType, content;
};

struct SeenRequest {
    std::string method, path, target, body, contentType;
    std::multimap<std::string, std::string> params;  ///< decoded query or url-encoded form fields
    std::vector<SeenFile> files;                     ///< multipart parts, in the order received
    std::multimap<std::string, std::string> headers;
};

class LoopbackServer {
public:
    LoopbackServer() {
        _server.set_keep_alive_max_count(100000);
        _server.set_tcp_nodelay(true);
        auto record = [this](const httplib::Request& req) {
            SeenRequest seen;
            seen.method = req.method;
            seen.path = req.path;
            seen.target = req.target;
            seen.body = req.body;
            seen.contentType = req.get_header_value("Content-Type");
            for (auto& [k, v] : req.params) seen.params.emplace(k, v);
            for (auto& [k, v] : req.headers) seen.headers.emplace(k, v);
            for (auto& [k, f] : req.files)
                seen.files.push_back({f.name, f.filename, f.content_type, f.content});
            std::lock_guard<std::mutex> lock(_mutex);
            _seen.push_back(std::move(seen));
        };
        auto reply = [this, record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::lock_guard<std::mutex> lock(_mutex);
            res.status = _status;
            res.set_content(_body, "application/json");
        };
        _server.Get("/reply.*", reply);
        _server.Post("/reply.*", reply);
        _server.Get("/stall", [this, record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            std::unique_lock<std::mutex> lock(_mutex);
            _released.wait_for(lock, std::chrono::seconds(30), [this] { return _release; });
            res.set_content("late", "text/plain");
        });
        _server.Get("/cut", [record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_content_provider(100, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
                sink.write("{\"Code\":\"2", 10);
                return false;  // abandons the reply: the connection closes
            });
        });
        _server.Get("/stream", [this, record](const httplib::Request& req, httplib::Response& res) {
            record(req);
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                // Bounded so that a client that never goes away cannot hold the server forever.
                for (int i = 0; i < 3000; ++i) {
                    if (!sink.is_writable() || !sink.write("x", 1)) {
                        _clientGone = true;
                        return false;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                sink.done();
                return true;
            });
        });
        _server.Get("/redirect",
                    [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/reply"); });

        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~LoopbackServer() {
        Release();
        _server.stop();
        _thread.join();
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return _port; }
    /// "127.0.0.1:port", a base address without scheme.
    std::string Host() const { return "127.0.0.1:" + std::to_string(_port); }
    /// "http://127.0.0.1:port" + path.
    std::string Url(const std::string& path) const { return "http://" + Host() + path; }

    /// What /reply... answers from now on.
    void SetReply(int status, std::string body) {
        std::lock_guard<std::mutex> lock(_mutex);
        _status = status;
        _body = std::move(body);
    }
    /// Lets every /stall request answer.
    void Release() {
        std::lock_guard<std::mutex> lock(_mutex);
        _release = true;
        _released.notify_all();
    }

    std::vector<SeenRequest> Requests() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _seen;
    }
    std::size_t RequestCount() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _seen.size();
    }
    /// True once a /stream reply found its client gone.
    bool ClientGone() const { return _clientGone; }

private:
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    std::condition_variable _released;
    bool _release = false;
    int _status = 200;
    std::string _body = "{}";
    std::vector<SeenRequest> _seen;
    std::atomic<bool> _clientGone{false};
};

}  // namespace testsupport
