#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/broadcast_channel.h"

namespace tolvo {

// What happens to a workspace's keys, for the encryption health indicator.
struct EncryptionKeyMissing {
    std::int64_t workspaceId{};
    std::int64_t version = -1;  // -1: no particular version
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
};
struct EncryptionKeyFetchStarted {
    std::int64_t workspaceId{};
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
};
struct EncryptionKeyFetchSucceeded {
    std::int64_t workspaceId{};
    std::vector<std::int64_t> versions;  // highest first
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
};
struct EncryptionKeyFetchFailed {
    std::int64_t workspaceId{};
    std::string error;
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
};
struct EncryptionReDecryptionStarted {
    std::int64_t workspaceId{};
    std::int64_t fieldCount{};
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
};
struct EncryptionReDecryptionCompleted {
    std::int64_t workspaceId{};
    std::int64_t successCount{};
    std::int64_t failedCount{};
    std::chrono::system_clock::time_point timestamp = std::chrono::system_clock::now();
};

using EncryptionEvent =
    std::variant<EncryptionKeyMissing, EncryptionKeyFetchStarted, EncryptionKeyFetchSucceeded, EncryptionKeyFetchFailed,
                 EncryptionReDecryptionStarted, EncryptionReDecryptionCompleted>;

std::string toString(const EncryptionEvent& event);
std::string eventTypeName(const EncryptionEvent& event);
std::int64_t workspaceIdOf(const EncryptionEvent& event);

// One process-wide channel of encryption events; emitting never fails the emitter.
class EncryptionEventBus {
public:
    EncryptionEventBus() = default;

    static EncryptionEventBus& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(EncryptionEventBus* object);

    Subscription listen(std::function<void(const EncryptionEvent&)> listener);
    void emitEvent(EncryptionEvent event);

private:
    BroadcastChannel<EncryptionEvent> channel_;
};

}  // namespace tolvo
