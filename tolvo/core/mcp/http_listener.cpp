#include "core/mcp/http_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace tolvo::mcp {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kWriteTimeout{std::chrono::seconds(5)};
// After the answer, what a client still sends is read and dropped (never kept) before the socket
// is closed: one closed with bytes unread, or with bytes still coming, resets the connection, and
// the client loses the answer it has not read yet. A client refused halfway through its body (a
// call too large) may read the answer only once it has sent the rest, which a busy or slow client
// takes its time over: the rest of the body it declared (up to kLingerBytes of one without a
// length) is dropped as it comes, for kLingerTime at most, until the client closes its end or
// pauses for kLingerIdle. Any other connection has nothing left to send (its request was read
// whole) or nothing to lose (no answer, or a head that never ended): kBriefLinger and
// kBriefLingerBytes at most.
constexpr std::chrono::milliseconds kLingerTime{std::chrono::seconds(30)};
constexpr std::chrono::milliseconds kLingerIdle{std::chrono::seconds(5)};
constexpr std::uint64_t kLingerBytes = 64 * 1024 * 1024;
constexpr std::chrono::milliseconds kBriefLinger{std::chrono::seconds(1)};
constexpr std::uint64_t kBriefLingerBytes = 4 * 1024 * 1024;
// How often a connection that is waited on for its bytes looks whether it must make room, and how
// long it has waited at least before it does.
constexpr std::chrono::milliseconds kGiveWayCheck{100};
constexpr std::chrono::milliseconds kSlowSenderGrace{500};

bool waitFor(socket_t sock, short events, std::chrono::milliseconds within) {
    pollfd p{.fd = sock, .events = events, .revents = 0};
    for (;;) {
        const int n = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(within.count(), 0)));
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

// A peer that closed its end (or reset it) is gone, even while its socket still takes writes.
bool isAlive(socket_t sock) {
    pollfd p{.fd = sock, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, 0) <= 0) return true;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    char c = 0;
    const auto n = ::recv(sock, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

void addressOf(socket_t sock, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(sock, raw, &length) : ::getsockname(sock, raw, &length)) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        port = ntohs(in->sin6_port);
    }
    ip = text;
}

// A connection's stream whose reads end at the limits: the head (request line and headers,
// up to the blank line) within its time and size, the whole request within its time.
// What the listener learns of a connection's reading: `waits` when the connection is first waited
// on for bytes it has not sent yet, and `givesWay` asks, while it is waited on, whether it is the
// slow sender that must make room.
struct SenderHooks {
    std::function<void()> waits;
    std::function<bool()> givesWay;
};

class BoundedSocketStream : public httplib::Stream {
public:
    BoundedSocketStream(socket_t sock, const McpReadLimits& limits, SenderHooks hooks)
        : sock_(sock), limits_(limits), hooks_(std::move(hooks)), started_(SteadyClock::now()) {}

    bool is_readable() const override { return available() > 0 || waitForBytes(); }
    bool is_writable() const override { return waitFor(sock_, POLLOUT, kWriteTimeout) && isAlive(sock_); }

    // After an answer given before the request was read whole: how many bytes of its body may
    // still come, the rest of `declared` or, without a length, kLingerBytes. None while its head
    // has not come whole: a head cut off is no request whose answer a client waits for.
    std::optional<std::uint64_t> bodyStillToCome(std::optional<std::uint64_t> declared) const {
        if (!headDone_) return std::nullopt;
        if (!declared) return kLingerBytes;
        const auto bodyReceived = received_ - headBytes_;
        return *declared > bodyReceived ? *declared - bodyReceived : 0;
    }

    ssize_t read(char* ptr, size_t size) override {
        if (size == 0) return 0;
        if (readTimeLeft().count() <= 0) return -1;
        if (available() == 0) {
            if (!waitForBytes()) return -1;
            const auto n = receive();
            if (n <= 0) return n;
        }
        std::size_t n = std::min(size, available());
        if (!headDone_) {
            for (std::size_t i = 0; i < n; ++i) {
                tail_ = (tail_ << 8) | static_cast<unsigned char>(buffer_[next_ + i]);
                ++headBytes_;
                if (tail_ == 0x0D0A0D0A) {
                    headDone_ = true;
                    n = i + 1;
                    break;
                }
            }
            if (!headDone_ && headBytes_ > limits_.headBytes) return -1;
        }
        std::copy_n(buffer_ + next_, n, ptr);
        next_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!waitFor(sock_, POLLOUT, kWriteTimeout)) return -1;
        for (;;) {
            const auto n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            wrote_ = wrote_ || n > 0;
            return n;
        }
    }
    // Some of an answer has been sent.
    bool wrote() const { return wrote_; }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(sock_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(sock_, false, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    std::size_t available() const { return filled_ - next_; }

    // Bytes to read within the time left. A client whose bytes are there is never waited on, and
    // so never counted as a slow sender, however many others send at the same moment.
    bool waitForBytes() const {
        if (waitFor(sock_, POLLIN, std::chrono::milliseconds(0))) return true;
        if (!waited_) {
            waited_ = true;
            hooks_.waits();
        }
        for (;;) {
            const auto left = readTimeLeft();
            if (left.count() <= 0) return false;
            const bool readable = waitFor(sock_, POLLIN, std::min(left, kGiveWayCheck));
            if (hooks_.givesWay()) return false;
            if (readable) return true;
        }
    }

    std::chrono::milliseconds readTimeLeft() const {
        const auto limit = headDone_ ? limits_.requestTime : std::min(limits_.headTime, limits_.requestTime);
        return std::chrono::duration_cast<std::chrono::milliseconds>(started_ + limit - SteadyClock::now());
    }

    ssize_t receive() {
        for (;;) {
            const auto n = ::recv(sock_, buffer_, sizeof buffer_, 0);
            if (n < 0 && errno == EINTR) continue;
            next_ = 0;
            filled_ = n > 0 ? static_cast<std::size_t>(n) : 0;
            received_ += filled_;
            return n;
        }
    }

    socket_t sock_;
    McpReadLimits limits_;
    SenderHooks hooks_;
    SteadyClock::time_point started_;
    mutable bool waited_ = false;
    char buffer_[4096];
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    bool headDone_ = false;
    std::size_t headBytes_ = 0;
    std::uint32_t tail_ = 0;
    std::uint64_t received_ = 0;
    bool wrote_ = false;
};

// What the thread that runs a connection knows of it.
struct CurrentConnection {
    McpHttpListener* listener = nullptr;
    socket_t sock = -1;
    bool stream = false;
    bool read = false;                      // the request has been read whole
    std::optional<std::uint64_t> declared;  // the length its body declared
};
thread_local CurrentConnection current;
thread_local McpWorkerPool* currentPool = nullptr;
thread_local bool currentHoldsStream = false;

}  // namespace

McpWorkerPool::McpWorkerPool(std::size_t requestWorkers) : requestWorkers_(requestWorkers) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < requestWorkers_; ++i) spawnLocked();
}

McpWorkerPool::~McpWorkerPool() {
    shutdown();
}

void McpWorkerPool::spawnLocked() {
    auto done = std::make_shared<bool>(false);
    ++serving_;
    workers_.push_back(Worker{.thread = std::thread([this, done] { work(done); }), .done = done});
}

void McpWorkerPool::reapLocked() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (*it->done) {
            finished_.push_back(std::move(it->thread));
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void McpWorkerPool::enqueue(std::function<void()> job) {
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
        reapLocked();
        ended.swap(finished_);
    }
    jobsChanged_.notify_one();
    for (auto& t : ended) t.join();
}

void McpWorkerPool::shutdown() {
    std::list<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && workers_.empty()) return;
        stopping_ = true;
    }
    jobsChanged_.notify_all();
    // A worker that ends its stream meanwhile is still joined: it stays in the list until then.
    for (;;) {
        std::vector<std::thread> ended;
        std::optional<std::thread> next;
        {
            std::lock_guard lock(mutex_);
            ended.swap(finished_);
            if (!workers_.empty()) {
                next = std::move(workers_.front().thread);
                workers_.pop_front();
            }
        }
        for (auto& t : ended) t.join();
        if (!next) break;
        next->join();
    }
}

void McpWorkerPool::currentWorkerHoldsStream() {
    auto* pool = currentPool;
    if (!pool || currentHoldsStream) return;
    currentHoldsStream = true;
    std::lock_guard lock(pool->mutex_);
    --pool->serving_;
    if (!pool->stopping_ && pool->serving_ < pool->requestWorkers_) pool->spawnLocked();
}

std::size_t McpWorkerPool::threadCount() const {
    std::lock_guard lock(mutex_);
    std::size_t alive = 0;
    for (const auto& w : workers_) alive += *w.done ? 0 : 1;
    return alive;
}

void McpWorkerPool::work(const std::shared_ptr<bool>& done) {
    currentPool = this;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            jobsChanged_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) break;  // stopping, nothing left
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        if (!currentHoldsStream) continue;
        // Back from a stream: the worker serves requests again, unless enough others do.
        currentHoldsStream = false;
        std::lock_guard lock(mutex_);
        if (serving_ >= requestWorkers_) break;
        ++serving_;
    }
    std::lock_guard lock(mutex_);
    *done = true;
}

McpHttpListener::McpHttpListener(McpReadLimits limits) : limits_(limits) {
    new_task_queue = [this] {
        pool_ = new McpWorkerPool(kRequestWorkers);
        return pool_;
    };
}

void McpHttpListener::currentRequestRead() {
    if (!current.listener) return;
    current.read = true;
    current.listener->doneReading(current.sock);
}

void McpHttpListener::currentBodyDeclares(std::uint64_t bytes) {
    current.declared = bytes;
}

void McpHttpListener::currentRequestIsStream() {
    McpWorkerPool::currentWorkerHoldsStream();
}

void McpHttpListener::senderWaits(socket_t sock) {
    std::lock_guard lock(mutex_);
    reading_.push_back(Reading{.sock = sock, .since = std::chrono::steady_clock::now()});
}

bool McpHttpListener::senderGivesWay(socket_t sock) {
    std::lock_guard lock(mutex_);
    if (closing_) return true;
    // A sender too many: the one that has been sending longest makes room.
    if (reading_.size() <= kMaxReading || reading_.front().sock != sock) return false;
    if (std::chrono::steady_clock::now() - reading_.front().since < kSlowSenderGrace) return false;
    reading_.pop_front();
    return true;
}

void McpHttpListener::doneReading(socket_t sock) {
    std::lock_guard lock(mutex_);
    reading_.remove_if([sock](const Reading& r) { return r.sock == sock; });
}

void McpHttpListener::lingerAndDrop(socket_t sock, std::optional<std::uint64_t> stillToCome) {
    ::shutdown(sock, SHUT_WR);
    const bool restOfBody = stillToCome && *stillToCome > 0;
    const auto idle = restOfBody ? kLingerIdle : kBriefLinger;
    const auto until = SteadyClock::now() + (restOfBody ? kLingerTime : kBriefLinger);
    std::uint64_t left = restOfBody ? *stillToCome : kBriefLingerBytes;
    auto lastBytes = SteadyClock::now();
    bool waited = false;
    char sink[16384];
    while (left > 0) {
        const auto now = SteadyClock::now();
        const auto time =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::min(until, lastBytes + idle) - now);
        if (time.count() <= 0) break;
        if (!waitFor(sock, POLLIN, std::chrono::milliseconds(0))) {
            // A connection waited on counts among the slow senders, as while its request was read.
            if (!waited) {
                waited = true;
                senderWaits(sock);
            }
            const bool readable = waitFor(sock, POLLIN, std::min(time, kGiveWayCheck));
            if (senderGivesWay(sock)) break;
            if (!readable) continue;
        }
        const auto n = ::recv(sock, sink, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof sink, left)), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        left -= static_cast<std::uint64_t>(n);
        lastBytes = SteadyClock::now();
    }
    doneReading(sock);
}

void McpHttpListener::closeConnections() {
    std::lock_guard lock(mutex_);
    closing_ = true;
    for (const auto sock : open_) ::shutdown(sock, SHUT_RDWR);
}

bool McpHttpListener::process_and_close_socket(socket_t sock) {
    {
        std::lock_guard lock(mutex_);
        if (closing_) {
            ::close(sock);
            return false;
        }
        open_.insert(sock);
    }
    current =
        CurrentConnection{.listener = this, .sock = sock, .stream = false, .read = false, .declared = std::nullopt};
    bool served = false;
    std::optional<std::uint64_t> stillToCome;
    {
        BoundedSocketStream stream(sock, limits_,
                                   SenderHooks{.waits = [this, sock] { senderWaits(sock); },
                                               .givesWay = [this, sock] { return senderGivesWay(sock); }});
        bool connectionClosed = false;
        served = process_request(stream, true, connectionClosed, nullptr);
        // Only an answer to a request not read whole may still meet bytes of its request.
        if (stream.wrote() && !current.read) stillToCome = stream.bodyStillToCome(current.declared);
    }
    current = CurrentConnection{};
    doneReading(sock);
    lingerAndDrop(sock, stillToCome);
    {
        // Taken out before it is closed, so that closeConnections never reaches a reused number.
        std::lock_guard lock(mutex_);
        open_.erase(sock);
    }
    ::close(sock);
    return served;
}

}  // namespace tolvo::mcp
