#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/clock.h"
#include "log_shipping/log_entry.h"

namespace tolvo {

// Entries of one queue file.
struct LogBatch {
    std::vector<LogEntry> logs;
    std::filesystem::path file;

    std::string toString() const;
};

// Undelivered batches as JSON files in one directory (the application's is "pending_logs" in
// its own data folder, given by the composition root). Never throws; failures go to the
// console diagnostics.
class FileBasedLogQueue {
public:
    FileBasedLogQueue(std::filesystem::path directory, const Clock& clock, int maxFiles = 500, int retentionDays = 7);

    bool saveBatch(const std::vector<LogEntry>& entries);
    std::vector<LogBatch> loadAllBatches();
    void deleteBatch(const std::filesystem::path& file);
    void cleanup();

    const std::filesystem::path& directory() const { return directory_; }

private:
    std::vector<std::filesystem::path> listQueue() const;

    std::filesystem::path directory_;
    const Clock& clock_;
    int maxFiles_;
    int retentionDays_;
};

}  // namespace tolvo
