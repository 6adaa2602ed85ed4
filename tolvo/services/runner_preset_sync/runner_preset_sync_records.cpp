/*
 * Turns preset changes into the JSON of a batch push and decodes the answers to pushes and pulls
 * into records. On the way out the request writes its changes, and each change writes its preset
 * data. On the way in payloadOf picks the object to read, objectItems walks the record lists, and
 * the small typed readers take single members. A numeric member or record list of the wrong kind
 * raises an error, while flags, texts, id lists and dates are read leniently. No state is kept
 * between calls, and the fallback date comes in as an argument.
 */
#include "services/runner_preset_sync/runner_preset_sync_records.h"

#include <charconv>
#include <cmath>

#include "common/json/bounded_json.h"
#include "model/date_time.h"

namespace tolvo {
namespace {

using namespace json_read;

constexpr std::int64_t kMillisecondThreshold = 1'000'000'000'000;

// Returns a reference into `body`, so the body must outlive the result. A "data" member that is
// not an object is ignored and the members are then looked for at the top level.
const Json& payloadOf(const Json& body) {
    requireObject(body, "runner preset answer");
    const Json* data = present(body, "data");
    return data != nullptr && data->is_object() ? *data : body;
}

// Reals are cut toward zero, so 7.9 gives 7 and -7.9 gives -7. This differs from exactId, which
// drops a real with a fraction instead of cutting it.
std::optional<std::int64_t> number(const Json& map, std::string_view key) {
    const Json* value = present(map, key);
    if (!value) return std::nullopt;
    if (!value->is_number()) typeError(key, "a number");
    if (value->is_number_float()) return static_cast<std::int64_t>(std::trunc(value->get<double>()));
    return value->get<std::int64_t>();
}

double realNumber(const Json& map, std::string_view key, double fallback) {
    const Json* value = present(map, key);
    if (!value) return fallback;
    if (!value->is_number()) typeError(key, "a number");
    return value->get<double>();
}

// Strings are taken as they are because dump() would put quotes around them; other values become
// their JSON text, so 42 gives "42" and true gives "true".
std::string textForm(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

std::optional<std::string> optionalTextForm(const Json& map, std::string_view key) {
    const Json* value = present(map, key);
    return value ? std::optional<std::string>(textForm(*value)) : std::nullopt;
}

// Anything but the JSON literal true counts as false, including 1, "true" and null, and none of
// these raises an error.
bool literalTrue(const Json& map, std::string_view key) {
    auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

// Items that are not objects are skipped, so a position in the result need not match the position
// in the JSON array. A member that is present but is not an array is an error, not an empty list.
template <typename Item>
std::vector<Item> objectItems(const Json& map, std::string_view key, auto read) {
    std::vector<Item> out;
    const Json* list = present(map, key);
    if (!list) return out;
    if (!list->is_array()) typeError(key, "a list");
    for (const Json& item : *list) {
        if (item.is_object()) out.push_back(read(item));
    }
    return out;
}

std::optional<std::string> optionalSyncMode(const Json& map) {
    return optionalTextForm(map, "sync_mode");
}

// An unset value is written as an explicit null, so its key still appears in the message.
Json optionalJson(const auto& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Request ids go out as text: a reader that keeps numbers as doubles (a JavaScript server) would
// round every id past 2^53 to another one.
Json idTexts(const std::vector<std::int64_t>& ids) {
    // Starting from array() makes an empty list go out as [] and not as null; ids 7 and 9 go out
    // as ["7","9"].
    Json out = Json::array();
    for (const auto id : ids) out.push_back(std::to_string(id));
    return out;
}

// A number that stands for one id exactly: an integer, or a real with no fraction within the
// range a double holds every integer of. Another real would name a rounded id.
std::optional<std::int64_t> exactId(const Json& item) {
    // Integers return before the conversion to double, so 9007199254740993 (2^53 + 1) keeps its
    // exact value.
    if (item.is_number_integer()) return item.get<std::int64_t>();
    constexpr double kExact = 9007199254740992.0;  // 2^53
    const double v = item.get<double>();
    // 5.0 passes and gives 5, while 5.5 and 1e17 give nothing. The range test must stay ahead of
    // the cast below, because casting a double that does not fit the integer type is undefined.
    if (!std::isfinite(v) || std::trunc(v) != v || std::fabs(v) > kExact) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

}  // namespace

Json RunnerPresetSyncDataDTO::toJson() const {
    Json j;
    j["name"] = name;
    j["description"] = optionalJson(description);
    j["collection_id"] = optionalJson(collectionId);
    j["folder_id"] = optionalJson(folderId);
    j["execution_mode"] = executionMode;
    j["delay_between_requests"] = delayBetweenRequests;
    j["parallel_limit"] = parallelLimit;
    // Only the two id lists are turned into texts; collection_id and folder_id go out as JSON
    // numbers.
    j["selected_request_ids"] = idTexts(selectedRequestIds);
    j["request_order"] = idTexts(requestOrder);
    j["is_default"] = isDefault;
    j["sort_order"] = sortOrder;
    return j;
}

Json RunnerPresetSyncChangeDTO::toJson() const {
    Json j;
    j["operation"] = operation;
    j["id"] = id;
    // The presence of `data` alone decides between object and null; `operation` is not consulted,
    // so the caller must keep the two in step.
    j["data"] = data ? data->toJson() : Json(nullptr);
    return j;
}

Json RunnerPresetBatchSyncRequest::toJson() const {
    Json j;
    j["workspace_id"] = workspaceId;
    // Set before the loop so that a request without changes still carries "changes": [].
    j["changes"] = Json::array();
    for (const auto& change : changes) j["changes"].push_back(change.toJson());
    return j;
}

// A missing index reads as 0 and a missing success flag as failure, while id and version stay
// unset so that callers can tell absence from zero.
RunnerPresetSyncResultDTO RunnerPresetSyncResultDTO::fromJson(const Json& map) {
    RunnerPresetSyncResultDTO r;
    r.index = number(map, "index").value_or(0);
    r.success = literalTrue(map, "success");
    r.id = number(map, "id");
    r.version = number(map, "version");
    const Json* error = present(map, "error");
    // An error that is not an object is ignored. For {"code": 409} the result holds code "409" and
    // an empty message, since numbers are accepted as text here.
    if (error && error->is_object()) {
        r.error = RunnerPresetSyncErrorDTO{optionalTextForm(*error, "code").value_or(""),
                                           optionalTextForm(*error, "message").value_or("")};
    }
    return r;
}

RunnerPresetPushResponseData RunnerPresetPushResponseData::fromJson(const Json& body) {
    const Json& p = payloadOf(body);
    RunnerPresetPushResponseData r;
    r.results = objectItems<RunnerPresetSyncResultDTO>(p, "results", RunnerPresetSyncResultDTO::fromJson);
    const Json* summary = present(p, "summary");
    // Without a summary object the three counts stay 0; they are not computed from `results`.
    if (summary && summary->is_object()) {
        r.summary = {number(*summary, "total").value_or(0), number(*summary, "succeeded").value_or(0),
                     number(*summary, "failed").value_or(0)};
    }
    r.serverTimestamp = number(p, "server_timestamp").value_or(0);
    r.syncMode = optionalSyncMode(p);
    return r;
}

RunnerPresetSyncDTO RunnerPresetSyncDTO::fromJson(const Json& map, const db::DateTime& now) {
    RunnerPresetSyncDTO r;
    // Both ids are read before either is checked, so a workspace_id of the wrong kind is reported
    // ahead of a missing id. The dereferences further down rely on missingKey not returning.
    const auto id = number(map, "id");
    const auto workspaceId = number(map, "workspace_id");
    if (!id) missingKey("id");
    if (!workspaceId) missingKey("workspace_id");
    r.id = *id;
    r.workspaceId = *workspaceId;
    r.name = optionalTextForm(map, "name").value_or("");
    r.description = optionalTextForm(map, "description");
    r.collectionId = number(map, "collection_id");
    r.folderId = number(map, "folder_id");
    // The fallbacks here and for parallel_limit and version repeat the defaults of the struct's
    // fields, so change them together. The mode text is taken as it comes, with no change of case
    // and no check against known modes.
    r.executionMode = optionalTextForm(map, "execution_mode").value_or("sequential");
    r.delayBetweenRequests = realNumber(map, "delay_between_requests", 0.0);
    r.parallelLimit = number(map, "parallel_limit").value_or(5);
    // An absent member becomes null and then an empty list. A member of another kind is also read
    // as empty, unlike the record lists that objectItems rejects.
    r.selectedRequestIds = readIntegerList(map.value("selected_request_ids", Json()));
    r.requestOrder = readIntegerList(map.value("request_order", Json()));
    r.isDefault = literalTrue(map, "is_default");
    r.sortOrder = realNumber(map, "sort_order", 0.0);
    r.version = number(map, "version").value_or(1);
    r.createdAt = readPresetDate(map.value("created_at", Json()), now);
    r.updatedAt = readPresetDate(map.value("updated_at", Json()), now);
    return r;
}

RunnerPresetPullResponseData RunnerPresetPullResponseData::fromJson(const Json& body, const db::DateTime& now) {
    const Json& p = payloadOf(body);
    RunnerPresetPullResponseData r;
    // The lambda holds `now` by reference, which is enough because objectItems calls it before
    // returning. One preset without its required ids makes the whole answer fail.
    r.presets = objectItems<RunnerPresetSyncDTO>(
        p, "presets", [&now](const Json& m) { return RunnerPresetSyncDTO::fromJson(m, now); });
    r.deleted = objectItems<RunnerPresetDeletedDTO>(p, "deleted", [](const Json& m) {
        number(m, "deleted_at");  // must be a number when present
        // A deletion entry without an id is kept with id 0, whereas a preset without one is an
        // error.
        return RunnerPresetDeletedDTO{number(m, "id").value_or(0)};
    });
    r.serverTimestamp = number(p, "server_timestamp").value_or(0);
    r.syncMode = optionalSyncMode(p);
    return r;
}

// Order and duplicates are kept. For [3, 4.0, 4.5, "12", " 7", null, true] the result is 3, 4, 12:
// the fraction, the leading space and the non-numeric text are dropped.
std::vector<std::int64_t> readIntegerList(const Json& value) {
    std::vector<std::int64_t> out;
    if (!value.is_array()) return out;
    for (const auto& item : value) {
        if (item.is_number()) {
            if (const auto id = exactId(item)) out.push_back(*id);
            continue;
        }
        if (item.is_null()) continue;
        const std::string text = textForm(item);
        std::int64_t parsed = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
        // The whole text must be consumed, which rejects "12abc", and the error code rejects
        // values outside 64 bits.
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) out.push_back(parsed);
    }
    return out;
}

// Accepts the array of texts that idTexts produces as well as plain numbers, since both pass
// through readIntegerList.
std::vector<std::int64_t> decodeIntList(const std::string& text) {
    if (text.empty() || text == "[]") return {};
    return readIntegerList(common::parseJson<Json>(text, false));
}

db::DateTime readPresetDate(const Json& value, const db::DateTime& now) {
    // Text is handled as a date only; digits inside a string are not tried as epoch seconds.
    if (value.is_string()) {
        const auto parsed = parseIsoTimestamp(value.get<std::string>());
        return parsed ? db::DateTime::fromTimePoint(*parsed) : now;
    }
    if (value.is_number()) {
        const auto n = value.is_number_float() ? static_cast<std::int64_t>(std::trunc(value.get<double>()))
                                               : value.get<std::int64_t>();
        // 1700000000 lies below the threshold, so it is taken as seconds and becomes
        // 1700000000000; a value of 1700000000000 is already milliseconds and passes unchanged.
        return db::DateTime::fromMilliseconds(n >= kMillisecondThreshold ? n : n * 1000);
    }
    return now;
}

}  // namespace tolvo
