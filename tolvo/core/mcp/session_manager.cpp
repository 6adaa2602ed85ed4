/*
 * Keeps a capped list of client sessions and carries server-sent events to each one through queued
 * writers. A producer appends bytes to a writer, and the consumer that calls next() drains them;
 * the writer's mutex guards both the queue and the closed flag. Attaching and detaching writers
 * changes which idle limits a session falls under. Creating a session first evicts expired ones,
 * then, if the cap is still reached, ends the longest-idle session or refuses. The same eviction
 * runs on a repeating timer between start() and stop().
 */
#include "core/mcp/session_manager.h"

#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

#include "core/logging/app_logger.h"

namespace tolvo::mcp {
namespace {

const AppLogger& logger() {
    static const AppLogger log = AppLogger::shared().scoped("mcp", "McpSessionManager");
    return log;
}

}  // namespace

// The JSON must be on one line, since a raw line break would end the data field early; the blank
// line at the end completes the event.
bool McpSseWriter::writeJsonRpc(const std::string& json) {
    return writeRaw("event: message\ndata: " + json + "\n\n");
}

bool McpSseWriter::writeRaw(std::string bytes) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        queue_.push_back(std::move(bytes));
    }
    // Notifying after the lock is released keeps a woken reader from blocking on the mutex at
    // once.
    changed_.notify_all();
    return true;
}

void McpSseWriter::markClosed() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // Bytes not yet read are dropped, so closing does not flush.
        queue_.clear();
    }
    changed_.notify_all();
}

bool McpSseWriter::isClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

// Has three outcomes: nullopt once closed, an empty string when the wait passes with nothing
// queued, otherwise all queued chunks joined in write order.
std::optional<std::string> McpSseWriter::next(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [this] { return closed_ || !queue_.empty(); });
    if (closed_) return std::nullopt;
    if (queue_.empty()) return std::string();
    std::string out;
    while (!queue_.empty()) {
        out += queue_.front();
        queue_.pop_front();
    }
    return out;
}

void McpSession::attachSseWriter(std::shared_ptr<McpSseWriter> writer, TimePoint now) {
    writers_.push_back(std::move(writer));
    // Clears the countdown left by an earlier detach, so a client that reconnects in time keeps
    // its session.
    streamsEmptiedAt_.reset();
    kind_ = McpSessionKind::sseCapable;
    markUsed(now);
}

void McpSession::detachSseWriter(const std::shared_ptr<McpSseWriter>& writer, TimePoint now) {
    writer->markClosed();
    std::erase(writers_, writer);
    if (writers_.empty()) streamsEmptiedAt_ = now;
}

// A post-only session lasts 300 idle seconds. A streaming one lasts 3600, even with a stream open,
// but only 30 after its last stream is detached. All limits are strict: at exactly 300 seconds it
// still lives.
bool McpSession::isExpired(TimePoint now) const {
    using std::chrono::seconds;
    if (kind_ == McpSessionKind::postOnly) return now - lastActivity_ > seconds(300);
    if (now - lastActivity_ > seconds(3600)) return true;
    if (!writers_.empty()) return false;
    return streamsEmptiedAt_ && now - *streamsEmptiedAt_ > seconds(30);
}

void McpSessionManager::start() {
    if (sweepTimer_) return;
    sweepTimer_ = timers_.startRepeating(kSweepInterval, [this] { sweepExpired(); });
}

void McpSessionManager::stop() {
    sweepTimer_.reset();
    sessions_.clear();
}

std::shared_ptr<McpSession> McpSessionManager::createSession() {
    // Expired sessions must go first, or they would count towards the cap and cost a live session
    // its place.
    sweepExpired();
    if (sessions_.size() >= kSessionCap && !giveWayToNewSession()) {
        logger().warning("Session cap reached (10); refusing new session");
        return nullptr;
    }
    auto session = std::make_shared<McpSession>(generateUuidV4(), clock_.now());
    sessions_.push_back(session);
    logger().info("Session created: " + shortId(session->id()));
    return session;
}

bool McpSessionManager::giveWayToNewSession() {
    const auto now = clock_.now();
    auto idlest = sessions_.end();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (now - (*it)->lastUse() < kIdleBeforeGivingWay) continue;
        // The strict comparison keeps the earlier-created session on a tie.
        if (idlest == sessions_.end() || (*it)->lastUse() < (*idlest)->lastUse()) idlest = it;
    }
    if (idlest == sessions_.end()) return false;
    // This copy keeps the session alive past the erase, which invalidates the iterator, so its
    // writers can still be closed.
    const auto ended = *idlest;
    sessions_.erase(idlest);
    // Its client learns of it: its streams end, and its next request is answered 404.
    for (const auto& writer : ended->writers()) writer->markClosed();
    logger().info("Session cap reached (10); idle session " + shortId(ended->id()) + " gives way to a new one");
    return true;
}

std::shared_ptr<McpSession> McpSessionManager::get(const std::string& id) const {
    for (const auto& s : sessions_) {
        if (s->id() == id) return s;
    }
    return nullptr;
}

bool McpSessionManager::remove(const std::string& id) {
    const auto before = sessions_.size();
    std::erase_if(sessions_, [&](const auto& s) { return s->id() == id; });
    if (sessions_.size() == before) return false;
    logger().info("Session removed: " + shortId(id));
    return true;
}

std::vector<std::shared_ptr<McpSession>> McpSessionManager::allSessions() const {
    return sessions_;
}

void McpSessionManager::sweepExpired() {
    const auto now = clock_.now();
    // Ids are collected first because erasing inside the range loop would invalidate its
    // iterators.
    std::vector<std::string> expired;
    for (const auto& s : sessions_) {
        if (s->isExpired(now)) expired.push_back(s->id());
    }
    for (const auto& id : expired) {
        std::erase_if(sessions_, [&](const auto& s) { return s->id() == id; });
        logger().debug("Session expired and evicted: " + shortId(id));
    }
}

std::string McpSessionManager::generateUuidV4() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("secure random source failed");
    // Sets the version nibble to 4 and, below, the variant bits to binary 10: 0xB7 becomes 0x47,
    // and 0xFF in byte 8 becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0F];
    }
    return out;
}

std::string McpSessionManager::shortId(const std::string& id) {
    return id.size() > 8 ? id.substr(0, 8) : id;
}

}  // namespace tolvo::mcp
