/*
 * Converts import history records to JSON and back, keeps them as one text in the preferences, and
 * logs outcomes in memory. Writing goes from record() through withEntry(), which puts the new
 * entry before the stored ones and returns the text to store. Reading goes from getImportHistory()
 * through fromStored() to the nested fromMap() calls. These throw on the first bad value; the
 * reader then returns an empty list, while the recorder drops just the bad entry.
 */
#include "services/import/import_history.h"

#include <stdexcept>

#include "common/json/bounded_json.h"
#include "model/cookies/cookie_time.h"
#include "model/date_time.h"

namespace tolvo {
namespace {

// Being [[noreturn]], it lets callers use the value straight after the check. The text names the
// key, as in: import history: "canUndo" is not a boolean.
[[noreturn]] void typeError(const char* key, const char* expected) {
    throw std::invalid_argument(std::string("import history: \"") + key + "\" is not " + expected);
}

// Returns a reference into `map`, so the result must not outlive it. A key that holds null counts
// as present here and is turned down later by the caller's type check.
const Json& field(const Json& map, const char* key) {
    if (!map.is_object()) throw std::invalid_argument("import history: an entry is not an object");
    const auto it = map.find(key);
    if (it == map.end()) throw std::invalid_argument(std::string("import history: \"") + key + "\" is missing");
    return *it;
}

std::string text(const Json& map, const char* key) {
    const auto& v = field(map, key);
    if (!v.is_string()) typeError(key, "a string");
    return v.get<std::string>();
}

std::int64_t integer(const Json& map, const char* key) {
    const auto& v = field(map, key);
    if (!v.is_number_integer()) typeError(key, "an integer");
    return v.get<std::int64_t>();
}

Clock::TimePoint isoTime(const Json& map, const char* key) {
    const auto parsed = parseIsoTimestamp(text(map, key));
    if (!parsed) typeError(key, "an ISO 8601 date");
    return *parsed;
}

std::vector<std::string> texts(const Json& map, const char* key) {
    const auto& v = field(map, key);
    if (!v.is_array()) typeError(key, "an array of strings");
    std::vector<std::string> out;
    for (const auto& item : v) {
        if (!item.is_string()) typeError(key, "an array of strings");
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Missing or null: the default; another type throws.
template <class T>
T optionalNumber(const Json& map, const char* key, bool integral) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return T{};
    // `integral` decides how strict the check is: 3.5 throws for filesPerSecond but reads for
    // averageFileSize, which also takes a plain 3.
    if (integral ? !it->is_number_integer() : !it->is_number()) typeError(key, integral ? "an integer" : "a number");
    return it->get<T>();
}

// Cuts the time to microseconds, so a timestamp with finer ticks does not compare equal after a
// round trip.
std::string iso(Clock::TimePoint time) {
    return formatIsoUtc(std::chrono::time_point_cast<std::chrono::microseconds>(time));
}

}  // namespace

Json ImportPerformanceMetrics::toMap() const {
    Json map = Json::object();
    map["filesPerSecond"] = filesPerSecond;
    map["requestsPerSecond"] = requestsPerSecond;
    map["averageFileSize"] = averageFileSize;
    map["averageProcessingTimeMs"] = averageProcessingTime.count();
    map["peakMemoryUsage"] = peakMemoryUsage;
    return map;
}

ImportPerformanceMetrics ImportPerformanceMetrics::fromMap(const Json& map) {
    // Without this check a value such as an array would have no keys to find and read as all
    // zeros, since optionalNumber() treats a missing key as zero.
    if (!map.is_object()) typeError("performance", "an object");
    return {.filesPerSecond = optionalNumber<std::int64_t>(map, "filesPerSecond", true),
            .requestsPerSecond = optionalNumber<std::int64_t>(map, "requestsPerSecond", true),
            .averageFileSize = optionalNumber<double>(map, "averageFileSize", false),
            .averageProcessingTime =
                std::chrono::milliseconds(optionalNumber<std::int64_t>(map, "averageProcessingTimeMs", true)),
            .peakMemoryUsage = optionalNumber<std::int64_t>(map, "peakMemoryUsage", true)};
}

Json ImportSummary::toMap() const {
    Json map = Json::object();
    map["importId"] = importId;
    map["timestamp"] = iso(timestamp);
    map["totalFiles"] = totalFiles;
    map["successfulFiles"] = successfulFiles;
    map["failedFiles"] = failedFiles;
    map["totalRequests"] = totalRequests;
    map["totalFolders"] = totalFolders;
    // The cast cuts towards zero: 1999 microseconds are stored as 1 and come back as 1000, so a
    // duration survives a round trip unchanged only in whole milliseconds.
    map["durationMs"] = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    map["importedCollectionNames"] = importedCollectionNames;
    map["warnings"] = warnings;
    map["performance"] = performance.toMap();
    return map;
}

ImportSummary ImportSummary::fromMap(const Json& map) {
    const auto& performance = field(map, "performance");
    if (!performance.is_object()) typeError("performance", "an object");
    return {.importId = text(map, "importId"),
            .timestamp = isoTime(map, "timestamp"),
            .totalFiles = integer(map, "totalFiles"),
            .successfulFiles = integer(map, "successfulFiles"),
            .failedFiles = integer(map, "failedFiles"),
            .totalRequests = integer(map, "totalRequests"),
            .totalFolders = integer(map, "totalFolders"),
            .duration = std::chrono::milliseconds(integer(map, "durationMs")),
            .importedCollectionNames = texts(map, "importedCollectionNames"),
            .warnings = texts(map, "warnings"),
            .performance = ImportPerformanceMetrics::fromMap(performance)};
}

Json ImportHistoryEntry::toMap() const {
    Json map = Json::object();
    // The id and timestamp are written here and again inside the summary; fromMap() reads the two
    // pairs separately and does not compare them.
    map["importId"] = importId;
    map["timestamp"] = iso(timestamp);
    map["summary"] = summary.toMap();
    map["canUndo"] = canUndo;
    map["importedCollectionIds"] = importedCollectionIds;
    map["metadata"] = metadata;
    return map;
}

ImportHistoryEntry ImportHistoryEntry::fromMap(const Json& map) {
    ImportHistoryEntry entry;
    entry.importId = text(map, "importId");
    entry.timestamp = isoTime(map, "timestamp");
    const auto& summary = field(map, "summary");
    if (!summary.is_object()) typeError("summary", "an object");
    entry.summary = ImportSummary::fromMap(summary);
    const auto& canUndo = field(map, "canUndo");
    if (!canUndo.is_boolean()) typeError("canUndo", "a boolean");
    entry.canUndo = canUndo.get<bool>();
    const auto& ids = field(map, "importedCollectionIds");
    if (!ids.is_array()) typeError("importedCollectionIds", "an array of integers");
    for (const auto& id : ids) {
        if (!id.is_number_integer()) typeError("importedCollectionIds", "an array of integers");
        entry.importedCollectionIds.push_back(id.get<std::int64_t>());
    }
    const auto& metadata = field(map, "metadata");
    if (!metadata.is_object()) typeError("metadata", "an object");
    entry.metadata = metadata;
    return entry;
}

void ImportLogger::append(ImportLogEntry entry) {
    // The push and the trim share one lock, so entries() does not see more than kCapacity items.
    // The 1001st entry pushes out the oldest.
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    while (entries_.size() > kCapacity) entries_.pop_front();
}

void ImportLogger::log(const std::string& message) {
    append({.time = clock_.now(), .level = ImportLogEntry::Level::info, .message = message, .error = std::nullopt});
}

void ImportLogger::logError(const std::string& error) {
    append({.time = clock_.now(),
            .level = ImportLogEntry::Level::error,
            .message = "Failed to get import history",
            .error = error});
}

std::vector<ImportLogEntry> ImportLogger::entries() const {
    std::lock_guard lock(mutex_);
    return {entries_.begin(), entries_.end()};
}

std::vector<ImportHistoryEntry> ImportHistoryService::getImportHistory() const {
    std::optional<std::string> stored;
    try {
        stored = preferences_.getString(kKey);
    } catch (const std::exception& e) {
        log_.logError(e.what());
        return {};
    }
    return fromStored(stored, log_);
}

std::vector<ImportHistoryEntry> ImportHistoryService::fromStored(const std::optional<std::string>& stored,
                                                                 ImportLogger& log) {
    try {
        // No stored text is the normal state before the first import and leaves no log line.
        if (!stored) return {};
        const auto list = common::parseJson<Json>(*stored);
        if (!list.is_array()) throw std::invalid_argument("import history: the stored value is not a list");
        std::vector<ImportHistoryEntry> out;
        // A throw from any entry abandons `out` and ends at the empty return below, so no partly
        // read history gets out.
        for (const auto& item : list) out.push_back(ImportHistoryEntry::fromMap(item));
        log.log("Retrieved import history: " + std::to_string(out.size()) + " entries");
        return out;
    } catch (const std::exception& e) {
        log.logError(e.what());
    } catch (...) {
        log.logError("unknown failure");
    }
    return {};
}

std::string ImportHistoryRecorder::withEntry(const ImportHistoryEntry& entry, const std::optional<std::string>& stored,
                                             ImportLogger& log) {
    Json list = Json::array();
    // Converted outside the try below, so a failure on the new entry reaches the caller instead of
    // being taken for a bad stored history.
    list.push_back(entry.toMap());
    if (stored) {
        try {
            const Json old = common::parseJson<Json>(*stored);
            // Valid JSON that is not a list is passed over without a log line, and the new entry
            // is stored alone.
            if (old.is_array())
                for (const auto& item : old) {
                    // The count includes the new entry and leaves out skipped ones: with 50 good
                    // stored entries, 49 are kept and the last is dropped; a bad one among them
                    // makes room for that last one.
                    if (list.size() >= kKept) break;
                    // An entry that does not read would empty the whole history for its reader.
                    try {
                        // Reading and writing again also drops keys that fromMap() does not know,
                        // apart from those inside `metadata`.
                        list.push_back(ImportHistoryEntry::fromMap(item).toMap());
                    } catch (const std::exception&) {
                    }
                }
        } catch (const std::exception& e) {
            log.log(std::string("Replacing an import history that does not read: ") + e.what());
        }
    }
    return list.dump();
}

void ImportHistoryRecorder::record(const ImportHistoryEntry& entry) {
    try {
        // The arguments are worked out before the call, so a failure to read or build the text
        // leaves the stored history untouched.
        preferences_.setString(ImportHistoryService::kKey,
                               withEntry(entry, preferences_.getString(ImportHistoryService::kKey), log_));
        log_.log("Recorded import " + entry.importId);
    } catch (const std::exception& e) {
        log_.logError(std::string("could not record the import: ") + e.what());
    }
}

}  // namespace tolvo
