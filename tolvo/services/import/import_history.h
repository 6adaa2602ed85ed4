#pragma once

// Past imports kept in the preferences under "import_history" (newest first), the recorder that
// adds each import of the import dialog, and a small in-memory log of reading them.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/preferences_store.h"
#include "model/json_read.h"

namespace tolvo {

struct ImportPerformanceMetrics {
    std::int64_t filesPerSecond = 0;
    std::int64_t requestsPerSecond = 0;
    double averageFileSize = 0.0;
    std::chrono::milliseconds averageProcessingTime{0};
    std::int64_t peakMemoryUsage = 0;

    bool operator==(const ImportPerformanceMetrics&) const = default;
    Json toMap() const;
    // Missing or null values read as zero; a value of another type throws.
    static ImportPerformanceMetrics fromMap(const Json& map);
};

struct ImportSummary {
    std::string importId;
    Clock::TimePoint timestamp{};
    std::int64_t totalFiles = 0;
    std::int64_t successfulFiles = 0;
    std::int64_t failedFiles = 0;
    std::int64_t totalRequests = 0;
    std::int64_t totalFolders = 0;
    std::chrono::microseconds duration{0};  // stored in whole milliseconds
    std::vector<std::string> importedCollectionNames;
    std::vector<std::string> warnings;
    ImportPerformanceMetrics performance;

    bool operator==(const ImportSummary&) const = default;
    Json toMap() const;
    std::string toJson() const { return toMap().dump(); }
    // Throws when a key is missing or holds another JSON type.
    static ImportSummary fromMap(const Json& map);
};

struct ImportHistoryEntry {
    std::string importId;
    Clock::TimePoint timestamp{};
    ImportSummary summary;
    bool canUndo = false;
    std::vector<std::int64_t> importedCollectionIds;
    Json metadata = Json::object();

    bool operator==(const ImportHistoryEntry&) const = default;
    Json toMap() const;
    std::string toJson() const { return toMap().dump(); }
    static ImportHistoryEntry fromMap(const Json& map);
};

struct ImportLogEntry {
    enum class Level { info, error };
    Clock::TimePoint time{};
    Level level = Level::info;
    std::string message;
    std::optional<std::string> error;

    bool operator==(const ImportLogEntry&) const = default;
};

// The newest 1000 steps of reading the history, in memory only.
class ImportLogger {
public:
    static constexpr std::size_t kCapacity = 1000;

    explicit ImportLogger(const Clock& clock) : clock_(clock) {}
    void log(const std::string& message);
    void logError(const std::string& error);
    std::vector<ImportLogEntry> entries() const;

private:
    void append(ImportLogEntry entry);

    const Clock& clock_;
    mutable std::mutex mutex_;
    std::deque<ImportLogEntry> entries_;
};

class ImportHistoryService {
public:
    static constexpr const char* kKey = "import_history";

    ImportHistoryService(const PreferencesStore& preferences, ImportLogger& log)
        : preferences_(preferences), log_(log) {}
    // The stored entries in their stored order; empty when there are none or when any of them
    // does not read (one bad entry empties the whole history). Never throws.
    std::vector<ImportHistoryEntry> getImportHistory() const;
    // The same of a stored text taken from the preferences before: a stored history may be large,
    // and this part may run on any thread.
    static std::vector<ImportHistoryEntry> fromStored(const std::optional<std::string>& stored, ImportLogger& log);

private:
    const PreferencesStore& preferences_;
    ImportLogger& log_;
};

// Adds each import in front of the stored history and keeps the newest `kKept` entries.
class ImportHistoryRecorder {
public:
    static constexpr std::size_t kKept = 50;

    ImportHistoryRecorder(PreferencesStore& preferences, ImportLogger& log) : preferences_(preferences), log_(log) {}
    // A stored history that does not read is replaced by the new entry alone. Never throws.
    void record(const ImportHistoryEntry& entry);
    // The text `record` stores: the entry in front of the stored history taken from the
    // preferences before. It may run on any thread; throws when the entry does not write.
    static std::string withEntry(const ImportHistoryEntry& entry, const std::optional<std::string>& stored,
                                 ImportLogger& log);

private:
    PreferencesStore& preferences_;
    ImportLogger& log_;
};

}  // namespace tolvo
