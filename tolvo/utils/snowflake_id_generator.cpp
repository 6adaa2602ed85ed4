#include "utils/snowflake_id_generator.h"

#include <stdexcept>
#include <string>

namespace tolvo {
namespace {

struct Installed {
    std::mutex mutex;
    std::shared_ptr<SnowflakeIDGenerator> generator;
    LogSink log;
};

Installed& installed() {
    static Installed state;
    return state;
}

void log(LogSeverity severity, std::string_view function, const std::string& message) {
    LogSink sink;
    {
        std::lock_guard lock(installed().mutex);
        sink = installed().log;
    }
    if (sink) sink(severity, function, message, {});
}

bool isValidNodeId(std::int64_t nodeId) {
    return nodeId >= 0 && nodeId <= SnowflakeIDGenerator::kMaxNodeId;
}

}  // namespace

SnowflakeIDGenerator::SnowflakeIDGenerator(std::int64_t nodeId, const Clock& clock) : nodeId_(nodeId), clock_(clock) {
    if (nodeId > kMaxNodeId) throw std::invalid_argument("Node ID can't be greater than 1023");
    if (nodeId < 0) throw std::invalid_argument("Node ID can't be negative");
}

std::int64_t SnowflakeIDGenerator::currentMillis() const {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(clock_.now().time_since_epoch()).count();
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

std::int64_t SnowflakeIDGenerator::generate() {
    std::lock_guard lock(mutex_);
    std::int64_t now = currentMillis();
    if (now < lastMillis_) throw std::runtime_error("Invalid system clock");
    if (now == lastMillis_) {
        sequence_ = (sequence_ + 1) & kMaxSequence;
        if (sequence_ == 0) {
            while (now <= lastMillis_) now = currentMillis();
        }
    } else {
        sequence_ = 0;
    }
    lastMillis_ = now;
    if (now < kEpochMs)
        throw std::runtime_error("Time is moving backwards.  Refusing to generate id for " +
                                 std::to_string(kEpochMs - now) + " milliseconds");
    return ((now - kEpochMs) << 22) | (nodeId_ << 12) | sequence_;
}

std::shared_ptr<SnowflakeIDGenerator> SnowflakeIDGenerator::instance() {
    std::lock_guard lock(installed().mutex);
    if (!installed().generator)
        throw std::logic_error(
            "SnowflakeIDGenerator not initialized. Call initialize() or initializeFromStorage() first.");
    return installed().generator;
}

bool SnowflakeIDGenerator::isInitialized() {
    std::lock_guard lock(installed().mutex);
    return installed().generator != nullptr;
}

void SnowflakeIDGenerator::install(std::shared_ptr<SnowflakeIDGenerator> generator) {
    std::lock_guard lock(installed().mutex);
    installed().generator = std::move(generator);
}

void SnowflakeIDGenerator::setLogSink(LogSink sink) {
    std::lock_guard lock(installed().mutex);
    installed().log = std::move(sink);
}

void SnowflakeIDGenerator::initialize(UserNodeIdStore& accounts, std::int64_t nodeId) {
    if (!isValidNodeId(nodeId))
        throw std::invalid_argument("Node ID must be between 0 and " + std::to_string(kMaxNodeId) + " (got " +
                                    std::to_string(nodeId) + ")");
    std::optional<SignedInUser> user = accounts.currentUser();
    if (!user) throw std::logic_error("No user logged in. Cannot initialize Snowflake ID generator.");
    // Installed before the row is written: a failed write leaves the new
    // generator in place and reaches the caller.
    install(std::make_shared<SnowflakeIDGenerator>(nodeId));
    accounts.setNodeId(user->id, nodeId);
    log(LogSeverity::info, "initialize", "SnowflakeIDGenerator initialized with node ID: " + std::to_string(nodeId));
}

bool SnowflakeIDGenerator::initializeFromAuthDB(UserNodeIdStore& accounts) {
    constexpr std::string_view kFunction = "initializeFromAuthDB";
    std::optional<SignedInUser> user = accounts.currentUser();
    if (!user) {
        log(LogSeverity::debug, kFunction, "No user logged in");
        return false;
    }
    if (!user->nodeId) {
        log(LogSeverity::debug, kFunction, "No node ID found for current user");
        return false;
    }
    std::int64_t nodeId = *user->nodeId;
    if (isValidNodeId(nodeId)) {
        install(std::make_shared<SnowflakeIDGenerator>(nodeId));
        log(LogSeverity::info, kFunction,
            "SnowflakeIDGenerator initialized from Auth DB with node ID: " + std::to_string(nodeId));
        return true;
    }
    log(LogSeverity::warning, kFunction,
        "Invalid node ID: " + std::to_string(nodeId) + " (must be 0-" + std::to_string(kMaxNodeId) + ")");
    accounts.setNodeId(user->id, std::nullopt);
    return false;
}

void SnowflakeIDGenerator::initializeOffline() {
    install(std::make_shared<SnowflakeIDGenerator>(0));
    log(LogSeverity::info, "initializeOffline",
        "SnowflakeIDGenerator initialized for offline/local mode with node ID: 0");
}

}  // namespace tolvo
