#include "testing/raw_reply_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <stdexcept>

namespace tolvo::testkit {

RawReplyServer::RawReplyServer(std::string reply, Ending ending) : reply_(std::move(reply)), ending_(ending) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("cannot open a socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(listener_);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RawReplyServer::~RawReplyServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    // A client that keeps its connection (a pool) is not waited for.
    if (const int open = serving_.load(); open >= 0) ::shutdown(open, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

void RawReplyServer::serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, -1) <= 0 || stopping_) return;
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) continue;
        ++connections_;
        serving_ = connection;
        if (stopping_) ::shutdown(connection, SHUT_RDWR);
        timeval limit{10, 0};  // a safety net: a client that never sends nor closes does not hold the server
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string head;
        char buffer[4096];
        // A TLS handshake (its first record begins with 0x16) is no HTTP head: a plain HTTP
        // server answers it at once, as it answers any request it cannot read.
        while (head.find("\r\n\r\n") == std::string::npos && !head.starts_with('\x16')) {
            const auto got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        ::send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        if (ending_ == Ending::reset) {
            linger abortive{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            serving_ = -1;
            ::close(connection);
            continue;
        }
        ::shutdown(connection, SHUT_WR);
        // Drains what the client still sends, so the close does not reset the connection early.
        while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
        }
        serving_ = -1;
        ::close(connection);
    }
}

}  // namespace tolvo::testkit
