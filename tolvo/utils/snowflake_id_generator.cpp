#include "utils/snowflake_id_generator.h"

#include <stdexcept>
#include <string>

#include "core/logging/app_logger.h"
#include "model/date_time.h"

namespace tolvo {
namespace {

struct Installed {
    std::mutex mutex;
    std::shared_ptr<SnowflakeIDGenerator> generator;
};

Installed& installed() {
    static Installed state;
    return state;
}

const AppLogger& logger() {
    static const AppLogger scoped = AppLogger::shared().scoped("lifecycle", "App");
    return scoped;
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
    return toEpochMilliseconds(clock_.now());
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
    logger().info("SnowflakeIDGenerator initialized with node ID: " + std::to_string(nodeId),
                  {.function = "initialize"});
}

bool SnowflakeIDGenerator::initializeFromAuthDB(UserNodeIdStore& accounts) {
    const std::string kFunction = "initializeFromAuthDB";
    std::optional<SignedInUser> user = accounts.currentUser();
    if (!user) {
        logger().debug("No user logged in", {.function = kFunction});
        return false;
    }
    if (!user->nodeId) {
        logger().debug("No node ID found for current user", {.function = kFunction});
        return false;
    }
    std::int64_t nodeId = *user->nodeId;
    if (isValidNodeId(nodeId)) {
        install(std::make_shared<SnowflakeIDGenerator>(nodeId));
        logger().info("SnowflakeIDGenerator initialized from Auth DB with node ID: " + std::to_string(nodeId),
                      {.function = kFunction});
        return true;
    }
    logger().warning("Invalid node ID: " + std::to_string(nodeId) + " (must be 0-" + std::to_string(kMaxNodeId) + ")",
                     {.function = kFunction});
    accounts.setNodeId(user->id, std::nullopt);
    return false;
}

void SnowflakeIDGenerator::initializeOffline() {
    install(std::make_shared<SnowflakeIDGenerator>(0));
    logger().info("SnowflakeIDGenerator initialized for offline/local mode with node ID: 0",
                  {.function = "initializeOffline"});
}

}  // namespace tolvo
