/*
 * Answers device registrations from an in-memory map with one record per device_id. The
 * constructor ties registerDevice to a signed-in route; it checks the body, finds or numbers the
 * record, writes the sent fields over it and replies. The setters and readers share that state
 * with the route handler, so each takes mutex_ first.
 */
#include "testing/fake_backend_device_routes.h"

namespace tolvo::testkit {

namespace {

using json = nlohmann::json;
constexpr const char* kStamp = "2026-01-02T03:04:05Z";
constexpr const char* kFields[] = {"device_id", "device_type", "os", "os_version", "app_version", "device_name"};

bool hasAllFields(const json& body) {
    if (!body.is_object()) return false;
    for (const char* key : kFields)
        if (!body.contains(key) || !body[key].is_string() || body[key].get<std::string>().empty()) return false;
    return true;
}

}  // namespace

FakeDevices::FakeDevices(FakeBackend& backend) : scope_(backend) {
    backend.route(
        "POST", "/api/v0/devices", [this](FakeBackend&, FakeBackend::Call& call) { registerDevice(call); }, true);
}

void FakeDevices::registerDevice(FakeBackend::Call& call) {
    if (!hasAllFields(call.body)) {
        FakeBackend::sendError(call.response, 400, "Missing required device fields", "VALIDATION_ERROR");
        return;
    }
    std::lock_guard lock(mutex_);
    ++registrations_;
    const std::string uuid = call.body["device_id"].get<std::string>();
    auto known = devices_.find(uuid);
    const bool isNew = known == devices_.end();
    // A new device takes both ids from the counters, while a known one starts from its stored
    // record. With the default counters the first device gets id 7001 and node_id 1; if it
    // registers again after renumberNextRegistration, it gets id 7002 and keeps node_id 1.
    json device = isNew ? json{{"id", nextRegistrationId_++}, {"node_id", nextNodeId_++}, {"registered_at", kStamp}}
                        : known->second;
    if (!isNew && renumberNext_) device["id"] = nextRegistrationId_++;
    renumberNext_ = false;
    for (const char* key : kFields) device[key] = call.body[key];
    device["user_id"] = *call.userId;
    device["is_active"] = true;
    device["last_active"] = kStamp;
    devices_[uuid] = device;
    json answer = device;
    // The owner stays in the stored record, which registration() returns, but is left out of the
    // reply.
    answer.erase("user_id");
    FakeBackend::sendJson(
        call.response, isNew ? 201 : 200,
        FakeBackend::envelope({{"device", answer}, {"message", isNew ? "Device registered" : "Device updated"}}));
}

void FakeDevices::renumberNextRegistration() {
    std::lock_guard lock(mutex_);
    renumberNext_ = true;
}

void FakeDevices::setNextNodeId(std::int64_t nodeId) {
    std::lock_guard lock(mutex_);
    nextNodeId_ = nodeId;
}

std::optional<nlohmann::json> FakeDevices::registration(const std::string& deviceUuid) const {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(deviceUuid);
    if (it == devices_.end()) return std::nullopt;
    return it->second;
}

int FakeDevices::registrationCount() const {
    std::lock_guard lock(mutex_);
    return registrations_;
}

nlohmann::json FakeDevices::saveState() const {
    std::lock_guard lock(mutex_);
    return {{"devices", devices_}, {"next_registration_id", nextRegistrationId_}, {"next_node_id", nextNodeId_}};
}

// A missing devices entry empties the store, while a missing counter keeps its present value.
// registrations_ and renumberNext_ are not part of the state and stay as they are.
void FakeDevices::loadState(const nlohmann::json& state) {
    std::lock_guard lock(mutex_);
    devices_ = state.value("devices", decltype(devices_)());
    nextRegistrationId_ = state.value("next_registration_id", nextRegistrationId_);
    nextNodeId_ = state.value("next_node_id", nextNodeId_);
}

}  // namespace tolvo::testkit
