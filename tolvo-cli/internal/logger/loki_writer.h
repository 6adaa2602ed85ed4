#pragma once

#include <chrono>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/logger/fields.h"

namespace tolvo::cli::logger {

struct LokiEntry {
    std::chrono::system_clock::time_point timestamp;
    std::string level;  // levelLabel
    std::string message;
    std::optional<std::map<std::string, std::string>> fields;
};

// Ships log entries in batches to a Loki push endpoint. Values of fields with
// secret-like names go out as "[REDACTED]". Failures are reported only on the
// diagnostic stream (standard error) with lines starting "loki: ".
class LokiWriter {
public:
    static constexpr std::size_t kBatchSize = 50;

    LokiWriter(std::string url, std::string authHeader, std::string tenantId, std::map<std::string, std::string> labels,
               std::ostream* diagnostics = nullptr);

    void Push(Level level, std::string_view message, const Fields& fields);
    // Sends everything queued; the taken entries are gone whatever happens.
    // Returns the error text on failure.
    std::optional<std::string> Flush();
    std::optional<std::string> Close() { return Flush(); }

    std::size_t queued() const;

private:
    std::optional<std::string> send(const std::string& body);
    void report(const std::string& line);

    std::string url_;
    std::string authHeader_;
    std::string tenantId_;
    std::map<std::string, std::string> labels_;
    std::ostream* diagnostics_;
    mutable std::mutex mu_;
    std::vector<LokiEntry> entries_;
};

std::shared_ptr<LokiWriter> NewLokiWriter(std::string url, std::string authHeader, std::string tenantId,
                                          std::map<std::string, std::string> labels);

bool isSensitiveKey(std::string_view key);
std::optional<std::map<std::string, std::string>> fieldsToMap(const Fields& fields);
// The push body: one stream per level label present in the entries.
std::string buildLokiPayload(const std::vector<LokiEntry>& entries, const std::map<std::string, std::string>& labels);

}  // namespace tolvo::cli::logger
