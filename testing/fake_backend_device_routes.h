#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "testing/fake_backend.h"

namespace tolvo::testkit {

// The device registration endpoint of the fake backend (POST /api/v0/devices, signed in).
// A new device UUID gets a new registration (201) and the next node id; the same UUID again
// gets its registration back (200), updated with the sent details. Made on a running
// FakeBackend; lives no longer than it.
class FakeDevices {
public:
    explicit FakeDevices(FakeBackend& backend);

    // The next registration of a known UUID gets a new registration id (node id unchanged).
    void renumberNextRegistration();
    // The node id the next new device gets (default 1, then counting up).
    void setNextNodeId(std::int64_t nodeId);

    std::optional<nlohmann::json> registration(const std::string& deviceUuid) const;
    int registrationCount() const;

    // The store as JSON, and back.
    nlohmann::json saveState() const;
    void loadState(const nlohmann::json& state);

private:
    void registerDevice(FakeBackend::Call& call);

    mutable std::mutex mutex_;
    std::map<std::string, nlohmann::json> devices_;  // by device UUID
    std::int64_t nextRegistrationId_ = 7001;
    std::int64_t nextNodeId_ = 1;
    bool renumberNext_ = false;
    int registrations_ = 0;
    FakeBackend::Scope scope_;  // last: the routes that refer to this go first
};

}  // namespace tolvo::testkit
