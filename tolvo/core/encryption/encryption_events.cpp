/*
 * Turns encryption events into log text and carries them from emitters to listeners. emitEvent
 * takes the type name and workspace id from the event, publishes it on the bus's channel and then
 * writes a log entry. The text and name functions visit the event variant with one overload per
 * alternative. Emitters and listeners meet only when they use the same bus object.
 */
#include "core/encryption/encryption_events.h"

#include <exception>

#include "core/installed_instance.h"
#include "core/logging/encryption_logger.h"
#include "core/logging/log_metadata_helpers.h"

namespace tolvo {

namespace {

std::string ws(std::int64_t id) {
    return std::to_string(id);
}

// std::visit needs an overload for every alternative, so a new event type in the variant does not
// compile until it is added here and in TypeName. The timestamp is left out of the text.
struct Describe {
    std::string operator()(const EncryptionKeyMissing& e) const {
        return "EncryptionKeyMissing(workspace: " + ws(e.workspaceId) + ", version: " + std::to_string(e.version) + ")";
    }
    std::string operator()(const EncryptionKeyFetchStarted& e) const {
        return "EncryptionKeyFetchStarted(workspace: " + ws(e.workspaceId) + ")";
    }
    std::string operator()(const EncryptionKeyFetchSucceeded& e) const {
        return "EncryptionKeyFetchSucceeded(workspace: " + ws(e.workspaceId) + ", versions: " + listText(e.versions) +
               ")";
    }
    std::string operator()(const EncryptionKeyFetchFailed& e) const {
        return "EncryptionKeyFetchFailed(workspace: " + ws(e.workspaceId) + ", error: " + e.error + ")";
    }
    std::string operator()(const EncryptionReDecryptionStarted& e) const {
        return "EncryptionReDecryptionStarted(workspace: " + ws(e.workspaceId) +
               ", fields: " + std::to_string(e.fieldCount) + ")";
    }
    std::string operator()(const EncryptionReDecryptionCompleted& e) const {
        return "EncryptionReDecryptionCompleted(workspace: " + ws(e.workspaceId) +
               ", success: " + std::to_string(e.successCount) + ", failed: " + std::to_string(e.failedCount) + ")";
    }
};

struct TypeName {
    const char* operator()(const EncryptionKeyMissing&) const { return "EncryptionKeyMissing"; }
    const char* operator()(const EncryptionKeyFetchStarted&) const { return "EncryptionKeyFetchStarted"; }
    const char* operator()(const EncryptionKeyFetchSucceeded&) const { return "EncryptionKeyFetchSucceeded"; }
    const char* operator()(const EncryptionKeyFetchFailed&) const { return "EncryptionKeyFetchFailed"; }
    const char* operator()(const EncryptionReDecryptionStarted&) const { return "EncryptionReDecryptionStarted"; }
    const char* operator()(const EncryptionReDecryptionCompleted&) const { return "EncryptionReDecryptionCompleted"; }
};

}  // namespace

std::string toString(const EncryptionEvent& event) {
    return std::visit(Describe{}, event);
}
std::string eventTypeName(const EncryptionEvent& event) {
    return std::visit(TypeName{}, event);
}
// Works for every alternative because each has a workspaceId of the same type; a new event needs
// one too.
std::int64_t workspaceIdOf(const EncryptionEvent& event) {
    return std::visit([](const auto& e) { return e.workspaceId; }, event);
}

// An installed bus wins over the local static, which is built on the first call that finds none
// installed.
EncryptionEventBus& EncryptionEventBus::instance() {
    if (auto* installed = InstalledInstance<EncryptionEventBus>::installed()) return *installed;
    static EncryptionEventBus bus;
    return bus;
}

void EncryptionEventBus::install(EncryptionEventBus* object) {
    InstalledInstance<EncryptionEventBus>::install(object);
}

Subscription EncryptionEventBus::listen(std::function<void(const EncryptionEvent&)> listener) {
    return channel_.subscribe(std::move(listener));
}

void EncryptionEventBus::emitEvent(EncryptionEvent event) {
    // Both values are read before the event is moved into publish, since the log entry below still
    // needs them.
    auto type = eventTypeName(event);
    auto workspaceId = workspaceIdOf(event);
    try {
        channel_.publish(std::move(event));
    } catch (const std::exception& e) {
        // A std::exception from publish ends here as a log entry and does not reach the emitter.
        // The return skips "event_emitted", so that entry stands for a publish that came back
        // normally.
        EncryptionLogger::shared().logOperationError("emit_event", LogError(e));
        return;
    }
    EncryptionLogger::shared().logEncryptionAction("event_emitted",
                                                   LogMetadata{{"event_type", type}, {"workspace_id", workspaceId}});
}

}  // namespace tolvo
