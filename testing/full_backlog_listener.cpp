#include "testing/full_backlog_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tolvo::testkit {
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Starts a connect to `port` without waiting: the socket, and whether the connection stood
// within `waitMs` (-1 for a socket that could not be made).
std::pair<int, bool> tryConnect(int port, int waitMs) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return {-1, false};
    const sockaddr_in address = loopback(port);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return {s, true};
    pollfd p{s, POLLOUT, 0};
    if (::poll(&p, 1, waitMs) <= 0) return {s, false};
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length);
    return {s, error == 0};
}

}  // namespace

FullBacklogListener::FullBacklogListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on a loopback port");
    port_ = ntohs(address.sin_port);
    // Connections fill the queue until one no longer gets through: from then on the port is full.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const auto [s, connected] = tryConnect(port_, 300);
        if (s < 0) break;
        if (!connected) {
            ::close(s);
            return;
        }
        queued_.push_back(s);
    }
    throw std::runtime_error("the loopback port's accept queue did not fill");
}

FullBacklogListener::~FullBacklogListener() {
    for (const int s : queued_) ::close(s);
    if (listener_ >= 0) ::close(listener_);
}

}  // namespace tolvo::testkit
