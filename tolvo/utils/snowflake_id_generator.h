#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "core/clock.h"

namespace tolvo {

// The signed-in user's row of the account database, as far as the id
// generator reads and writes it.
struct SignedInUser {
    std::int64_t id{};
    std::optional<std::int64_t> nodeId{};  // assigned by device registration, 0..1023 when valid
};

class UserNodeIdStore {
public:
    virtual ~UserNodeIdStore() = default;
    // The first row of `users`, or none. Failures throw and reach the caller.
    virtual std::optional<SignedInUser> currentUser() = 0;
    // Sets `node_id` alone (NULL for none) in the row whose id is `userId`.
    virtual void setNodeId(std::int64_t userId, std::optional<std::int64_t> nodeId) = 0;
};

// The source of 64-bit ids of every new entity row: (milliseconds since
// 2024-01-01T00:00:00Z << 22) | (node id << 12) | sequence within the millisecond.
class SnowflakeIDGenerator {
public:
    static constexpr std::int64_t kEpochMs = 1704067200000;
    static constexpr std::int64_t kMaxNodeId = 1023;
    static constexpr std::int64_t kMaxSequence = 4095;

    explicit SnowflakeIDGenerator(std::int64_t nodeId, const Clock& clock = Clock::system());

    // The next id. Fails with std::runtime_error when the clock runs backwards
    // or reads before the epoch; waits for the next millisecond after 4096 ids
    // in one. Safe to call from several threads.
    std::int64_t generate();
    std::int64_t nodeId() const { return nodeId_; }

    // The installed process-wide generator; throws std::logic_error when none is.
    static std::shared_ptr<SnowflakeIDGenerator> instance();
    static bool isInitialized();
    // Replaces the installed generator with a fresh one.
    static void install(std::shared_ptr<SnowflakeIDGenerator> generator);

    // Installs a generator for the node id and records it in the signed-in user's row.
    static void initialize(UserNodeIdStore& accounts, std::int64_t nodeId);
    // Installs a generator from the stored node id; false when there is none usable.
    static bool initializeFromAuthDB(UserNodeIdStore& accounts);
    // Installs a generator with node id 0 (local mode).
    static void initializeOffline();

private:
    std::int64_t currentMillis() const;

    const std::int64_t nodeId_;
    const Clock& clock_;
    std::mutex mutex_;
    std::int64_t lastMillis_ = -1;
    std::int64_t sequence_ = 0;
};

}  // namespace tolvo
