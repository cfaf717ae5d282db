// 1,000 GET requests to a loopback server, one after the other, through HttpBase (a routine per
// request, the transfer stepped once per frame, the reply envelope unpacked into the callback) and
// through a plain libcurl easy loop doing the same requests on one reused handle; BM_WebRequestGet
// is the platform's request alone, polled in a tight loop. The time per iteration is the time per
// request; the server runs on a thread of this process. Run with repetitions and random
// interleaving, the machine being shared:
//   bench_http --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "base/Log.h"
#include "http/HttpBase.h"
#include "net/WebRequest.h"
#include "scene/Engine.h"
#include "scene/SceneObject.h"

namespace {

constexpr int kRequests = 1000;

class Server {
public:
    Server() {
        _server.set_keep_alive_max_count(1000000);
        _server.set_tcp_nodelay(true);  // else Nagle and delayed ACKs add 40 ms to every reply
        _server.Get("/msg", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _ports.insert(req.remote_port);
            }
            res.set_content(R"({"Code":"200","Msg":"{\"Time\":1700000000.5,\"Data\":\"success\"}"})",
                            "application/json");
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
        _server.stop();
        _thread.join();
    }
    /// Client connections seen so far (distinct client ports).
    std::size_t Connections() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _ports.size();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/msg"; }

private:
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    std::mutex _mutex;
    std::set<int> _ports;
};

Server& TheServer() {
    static Server server;
    return server;
}

struct Client : platform::Behaviour {};

void BM_HttpBaseGet(benchmark::State& state) {
    platform::Log::SetStderr(false);
    platform::Engine::Reset();
    const std::string url = TheServer().Url();
    auto* client = platform::SceneObject::Create("client")->AddComponent<Client>();
    const std::size_t connectionsBefore = TheServer().Connections();
    std::size_t delivered = 0;
    for (auto _ : state) {
        bool done = false;
        HttpBase::GetRequest(
            *client, url,
            [&](const std::string& text) {
                done = true;
                delivered += text.size();
            },
            [&](const std::string& error) {
                state.SkipWithError(error.c_str());
                done = true;
            });
        // Frames back to back: the per-request cost without a display's frame pacing.
        while (!done) platform::Engine::Frame(1.0 / 60.0);
    }
    benchmark::DoNotOptimize(delivered);
    state.counters["connections"] = static_cast<double>(TheServer().Connections() - connectionsBefore);
    platform::Engine::Reset();
}
BENCHMARK(BM_HttpBaseGet)->Iterations(kRequests)->Unit(benchmark::kMicrosecond);

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void BM_CurlEasyGet(benchmark::State& state) {
    const std::string url = TheServer().Url();
    const std::size_t connectionsBefore = TheServer().Connections();
    CURL* easy = curl_easy_init();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 20000L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    std::size_t delivered = 0;
    for (auto _ : state) {
        body.clear();
        CURLcode rc = curl_easy_perform(easy);
        if (rc != CURLE_OK) state.SkipWithError(curl_easy_strerror(rc));
        delivered += body.size();
    }
    benchmark::DoNotOptimize(delivered);
    state.counters["connections"] = static_cast<double>(TheServer().Connections() - connectionsBefore);
    curl_easy_cleanup(easy);
}
BENCHMARK(BM_CurlEasyGet)->Iterations(kRequests)->Unit(benchmark::kMicrosecond);

void BM_WebRequestGet(benchmark::State& state) {
    const std::string url = TheServer().Url();
    for (auto _ : state) {
        platform::WebRequest req = platform::WebRequest::Get(url);
        req.SetTimeout(20);
        req.Send();
        while (!req.isDone()) platform::WebRequest::Poll();
        benchmark::DoNotOptimize(req.text().size());
    }
}
BENCHMARK(BM_WebRequestGet)->Iterations(kRequests)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
