#include "log_shipping/log_entry.h"
#include "common/json/ordered_json.h"

namespace tolvo {

namespace {

Result<TextMap> textMapFrom(const tolvo::common::OrderedJson& j, const char* what) {
    if (!j.is_object()) return fail("format", std::string(what) + " is not an object");
    TextMap map;
    for (const auto& [k, v] : j.items()) {
        if (!v.is_string()) return fail("format", std::string(what) + "." + k + " is not a string");
        map[k] = v.get<std::string>();
    }
    return map;
}

}  // namespace

std::string LogEntry::timestampNs() const {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(timestamp.time_since_epoch()).count();
    return std::to_string(ms * 1000000LL);
}

tolvo::common::OrderedJson LogEntry::toJson() const {
    tolvo::common::OrderedJson j = tolvo::common::OrderedJson::object();
    j["timestamp"] = timestampNs();
    j["labels"] = textMapToJson(labels);
    j["message"] = message;
    if (structuredMetadata && !structuredMetadata->empty())
        j["structured_metadata"] = textMapToJson(*structuredMetadata);
    return j;
}

Result<LogEntry> LogEntry::fromJson(const tolvo::common::OrderedJson& json) {
    if (!json.is_object()) return fail("format", "log entry is not an object");
    if (!json.contains("timestamp") || !json["timestamp"].is_string())
        return fail("format", "timestamp is not a string");
    long long ns = 0;
    try {
        ns = std::stoll(json["timestamp"].get<std::string>());
    } catch (const std::exception&) {
        return fail("format", "timestamp is not an integer");
    }
    if (!json.contains("labels")) return fail("format", "labels missing");
    if (!json.contains("message") || !json["message"].is_string()) return fail("format", "message missing");
    auto labels = textMapFrom(json["labels"], "labels");
    if (!labels) return std::unexpected(labels.error());
    LogEntry e;
    e.timestamp = std::chrono::system_clock::time_point(std::chrono::milliseconds(ns / 1000000));
    e.labels = std::move(*labels);
    e.message = json["message"].get<std::string>();
    if (json.contains("structured_metadata") && !json["structured_metadata"].is_null()) {
        auto meta = textMapFrom(json["structured_metadata"], "structured_metadata");
        if (!meta) return std::unexpected(meta.error());
        e.structuredMetadata = std::move(*meta);
    }
    return e;
}

}  // namespace tolvo
