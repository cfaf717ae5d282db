#pragma once
// A misbehaving HTTP server on 127.0.0.1 (a free port) for the web request tests, on plain sockets
// so that it can break the protocol as real servers and networks do. Each connection gets one
// reply, chosen by the request's path:
//   /ok          200, a well-formed success envelope
//   /drip        200 promising 4000 bytes, sent one byte every 20 ms
//   /reset       200 promising 1000 bytes; 10 are sent, then the connection is reset (RST)
//   /huge        200 announcing a 512 MiB body (Content-Length), then bytes until the client goes
//   /endless     200 without a length: bytes until the client goes
//   /chunked     200 in chunks, without end, until the client goes
//   /bad-utf8    200 whose envelope holds bytes that are not UTF-8
//   /short-length  200 whose Content-Length is shorter than the envelope sent
//   /long-length   200 whose Content-Length is longer than what is sent before the close
//   /status-500  500 with an HTML body
//   /loop        302 to itself, for ever
//   /to-file     302 to a file: URL of `FileTarget()`
//   /bytes/N     200 with a body of exactly N bytes ('x'), Content-Length given
//   /stream/N    200 with N bytes ('x') and no Content-Length (close-delimited)
// Nothing leaves the machine. Streams stop when the client closes or the server is destroyed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FaultServer {
public:
    FaultServer() {
        _listen = ::socket(AF_INET, SOCK_STREAM, 0);
        if (_listen < 0) throw std::runtime_error("socket failed");
        int on = 1;
        ::setsockopt(_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (::bind(_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(_listen, 64) != 0)
            throw std::runtime_error("bind or listen failed");
        socklen_t len = sizeof addr;
        ::getsockname(_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        _port = ntohs(addr.sin_port);
        _acceptor = std::thread([this] { AcceptLoop(); });
    }

    ~FaultServer() {
        _stop = true;
        ::shutdown(_listen, SHUT_RDWR);
        ::close(_listen);
        _acceptor.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            workers.swap(_workers);
        }
        for (auto& w : workers) w.join();
    }

    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    /// "http://127.0.0.1:port" + path.
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(_port) + path;
    }
    /// Where /to-file redirects to (an absolute path).
    void SetFileTarget(std::string path) {
        std::lock_guard<std::mutex> lock(_mutex);
        _fileTarget = std::move(path);
    }
    /// Bytes of body written by the streaming replies so far, over all connections.
    std::size_t BodyBytesSent() const { return _sent; }
    /// Connections accepted so far.
    int Connections() const { return _connections; }

    /// The success envelope /ok sends, with "Data" "success".
    static std::string OkBody() { return R"({"Code":"200","Msg":"{\"Time\":1,\"Data\":\"success\"}"})"; }

private:
    void AcceptLoop() {
        while (!_stop) {
            int fd = ::accept(_listen, nullptr, nullptr);
            if (fd < 0) {
                if (_stop) return;
                continue;
            }
            ++_connections;
            std::lock_guard<std::mutex> lock(_mutex);
            _workers.emplace_back([this, fd] {
                Serve(fd);
                ::close(fd);
            });
        }
    }

    /// Sends all of `data`; false once the client is gone (or the server stops).
    bool Send(int fd, const std::string& data) {
        std::size_t off = 0;
        while (off < data.size()) {
            if (_stop) return false;
            ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return false;
            off += std::size_t(n);
        }
        return true;
    }

    bool SendBody(int fd, const std::string& data) {
        if (!Send(fd, data)) return false;
        _sent += data.size();
        return true;
    }

    /// Writes blocks of body until the client goes away; `chunked` frames each block.
    void Stream(int fd, bool chunked) {
        const std::string block(64 * 1024, 'x');
        const std::string framed = "10000\r\n" + block + "\r\n";
        while (SendBody(fd, chunked ? framed : block)) {
        }
    }

    static std::string Head(int status, const std::string& reason, const std::string& headers) {
        return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + headers +
               "Connection: close\r\n\r\n";
    }

    void Serve(int fd) {
        // The request head: up to the blank line (bodies of these requests are not read).
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            request.append(buf, std::size_t(n));
        }
        const auto sp1 = request.find(' ');
        const auto sp2 = request.find(' ', sp1 + 1);
        const std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::string json = "Content-Type: application/json\r\n";

        if (path == "/ok") {
            const std::string body = OkBody();
            Send(fd, Head(200, "OK", json + "Content-Length: " + std::to_string(body.size()) + "\r\n"));
            SendBody(fd, body);
        } else if (path == "/drip") {
            if (!Send(fd, Head(200, "OK", json + "Content-Length: 4000\r\n"))) return;
            for (int i = 0; i < 4000 && SendBody(fd, "x"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (path == "/reset") {
            Send(fd, Head(200, "OK", json + "Content-Length: 1000\r\n"));
            SendBody(fd, "{\"Code\":\"2");
            linger hard{1, 0};  // close with RST instead of FIN
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        } else if (path == "/huge") {
            if (Send(fd, Head(200, "OK", json + "Content-Length: 536870912\r\n"))) Stream(fd, false);
        } else if (path == "/endless") {
            if (Send(fd, Head(200, "OK", json))) Stream(fd, false);
        } else if (path == "/chunked") {
            if (Send(fd, Head(200, "OK", json + "Transfer-Encoding: chunked\r\n"))) Stream(fd, true);
        } else if (path == "/bad-utf8") {
            const std::string body =
                "{\"Code\":\"200\",\"Msg\":\"{\\\"Time\\\":1,\\\"Data\\\":\\\"\xff\xfe\\\"}\"}";
            Send(fd, Head(200, "OK", json + "Content-Length: " + std::to_string(body.size()) + "\r\n"));
            SendBody(fd, body);
        } else if (path == "/short-length") {
            const std::string body = OkBody();
            Send(fd, Head(200, "OK", json + "Content-Length: " + std::to_string(body.size() / 2) + "\r\n"));
            SendBody(fd, body);
        } else if (path == "/long-length") {
            const std::string body = OkBody();
            Send(fd, Head(200, "OK", json + "Content-Length: " + std::to_string(body.size() + 100) + "\r\n"));
            SendBody(fd, body);
        } else if (path == "/status-500") {
            const std::string body = "<html>Internal Server Error</html>";
            Send(fd,
                 Head(500, "Internal Server Error",
                      "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"));
            SendBody(fd, body);
        } else if (path == "/loop") {
            Send(fd, Head(302, "Found", "Location: /loop\r\nContent-Length: 0\r\n"));
        } else if (path == "/to-file") {
            std::string target;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                target = _fileTarget;
            }
            Send(fd, Head(302, "Found", "Location: file://" + target + "\r\nContent-Length: 0\r\n"));
        } else if (path.rfind("/bytes/", 0) == 0 || path.rfind("/stream/", 0) == 0) {
            const bool sized = path[1] == 'b';
            const std::size_t n = std::strtoull(path.c_str() + (sized ? 7 : 8), nullptr, 10);
            const std::string length = sized ? "Content-Length: " + std::to_string(n) + "\r\n" : "";
            if (!Send(fd, Head(200, "OK", "Content-Type: text/plain\r\n" + length))) return;
            const std::string block(64 * 1024, 'x');
            for (std::size_t left = n; left > 0;) {
                const std::size_t k = std::min(left, block.size());
                if (!SendBody(fd, block.substr(0, k))) return;
                left -= k;
            }
        } else {
            Send(fd, Head(404, "Not Found", "Content-Length: 0\r\n"));
        }
    }

    int _listen = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    std::atomic<std::size_t> _sent{0};
    std::atomic<int> _connections{0};
    std::thread _acceptor;
    std::mutex _mutex;
    std::vector<std::thread> _workers;
    std::string _fileTarget = "/etc/hostname";
};

}  // namespace testsupport
