/*
 * Answers HTTP requests on a loopback socket with one response built in the constructor. The
 * constructor listens and starts an accept thread, which starts one serving thread for each
 * connection it takes on. A serving thread gathers bytes until a head and its body are complete,
 * sends the response and goes on with the bytes left over. The mutex ties the set of open
 * descriptors to the shutdown: the destructor wakes and joins the acceptor first, so that no
 * connection can be added while it wakes and joins the rest.
 */
#include "bench/loopback/keep_alive_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace tolvo::bench {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

// What the head says about the rest of the exchange.
struct Head {
    std::size_t bodyLength = 0;
    bool close = false;
};

// Walks the lines after the request line, each found between two CRLF pairs. The caller passes the
// head with its last CRLF, so the loop ends when pos + 2 reaches the end of the view.
Head readHead(std::string_view head) {
    Head h;
    std::size_t pos = head.find("\r\n");
    while (pos != std::string_view::npos && pos + 2 < head.size()) {
        const std::size_t end = head.find("\r\n", pos + 2);
        const std::string_view line = head.substr(pos + 2, end - pos - 2);
        // The name with its colon is 15 characters, and strtoull skips the blanks before the
        // number.
        if (startsWithNoCase(line, "content-length:"))
            h.bodyLength = std::strtoull(std::string(line.substr(15)).c_str(), nullptr, 10);
        else if (startsWithNoCase(line, "connection:") && line.find("close") != std::string_view::npos)
            h.close = true;
        pos = end;
    }
    return h;
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the process. A send may take only part of the bytes, hence the loop.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

KeepAliveServer::KeepAliveServer(std::string body, std::string contentType) {
    response_ = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket failed");
    // The port stays 0, so the system picks a free one and getsockname reads it back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 1024) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

KeepAliveServer::~KeepAliveServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);  // wakes the blocked accept
    acceptor_.join();
    ::close(listener_);
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mu_);
        for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);  // wakes the blocked reads
        threads.swap(connections_);
    }
    // Joined without the lock, because each thread takes it in forget() before it ends.
    for (auto& t : threads) t.join();
}

std::string KeepAliveServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void KeepAliveServer::acceptLoop() {
    while (!stopping_) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ++accepted_;
        std::lock_guard lock(mu_);
        // Checked under the lock, so a connection accepted during shutdown is closed here instead
        // of getting a thread.
        if (stopping_) {
            ::close(fd);
            return;
        }
        open_.insert(fd);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void KeepAliveServer::serve(int fd) {
    std::string pending;
    char buffer[16384];
    for (;;) {
        const std::size_t headEnd = pending.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            const Head head = readHead(std::string_view(pending).substr(0, headEnd + 2));
            // With the blank line found at 80 and a body of 20 bytes, the request takes 80 + 4 +
            // 20 = 104 bytes; what follows belongs to the next request.
            const std::size_t whole = headEnd + 4 + head.bodyLength;
            if (pending.size() >= whole) {
                pending.erase(0, whole);
                if (!sendAll(fd, response_)) break;
                ++served_;
                if (head.close) break;
                continue;
            }
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
    forget(fd);
}

// Erasing and closing under one lock keeps the destructor from shutting down a number that the
// system has already given to another descriptor.
void KeepAliveServer::forget(int fd) {
    std::lock_guard lock(mu_);
    open_.erase(fd);
    ::close(fd);
}

}  // namespace tolvo::bench
