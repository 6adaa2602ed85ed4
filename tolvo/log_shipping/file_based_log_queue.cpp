#include "log_shipping/file_based_log_queue.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/json/bounded_json.h"
#include "common/json/ordered_json.h"
#include "core/logging/console_diagnostics.h"

namespace tolvo {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t>& batchCounter() {
    static std::atomic<std::uint64_t> counter{0};
    return counter;
}

std::chrono::system_clock::time_point modifiedAt(const fs::path& file) {
    return std::chrono::file_clock::to_sys(fs::last_write_time(file));
}

}  // namespace

std::string LogBatch::toString() const {
    return "LogBatch(" + std::to_string(logs.size()) + " logs from " + file.filename().string() + ")";
}

FileBasedLogQueue::FileBasedLogQueue(fs::path directory, const Clock& clock, int maxFiles, int retentionDays)
    : directory_(std::move(directory)), clock_(clock), maxFiles_(maxFiles), retentionDays_(retentionDays) {}

bool FileBasedLogQueue::saveBatch(const std::vector<LogEntry>& entries) {
    if (entries.empty()) return true;
    try {
        fs::create_directories(directory_);
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(clock_.now().time_since_epoch()).count();
        const auto counter = batchCounter().fetch_add(1);
        tolvo::common::OrderedJson j = tolvo::common::OrderedJson::object();
        j["timestamp"] = micros;
        j["count"] = entries.size();
        j["logs"] = tolvo::common::OrderedJson::array();
        for (const auto& e : entries) j["logs"].push_back(e.toJson());
        const fs::path file =
            directory_ / ("log_batch_" + std::to_string(micros) + "_" + std::to_string(counter) + ".json");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot open " + file.string());
        out << j.dump(2);
        out.close();
        if (!out) throw std::runtime_error("cannot write " + file.string());
        return true;
    } catch (const std::exception& e) {
        consoleDiagnostic(std::string("FileBasedLogQueue: Failed to save batch: ") + e.what());
        return false;
    }
}

std::vector<fs::path> FileBasedLogQueue::listQueue() const {
    std::vector<std::pair<std::chrono::system_clock::time_point, fs::path>> files;
    if (!fs::exists(directory_)) return {};
    for (const auto& entry : fs::directory_iterator(directory_)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        files.emplace_back(modifiedAt(entry.path()), entry.path());
    }
    // Oldest first; equal times keep the order of their names.
    std::sort(files.begin(), files.end());
    std::vector<fs::path> out;
    for (auto& [t, p] : files) out.push_back(std::move(p));
    return out;
}

std::vector<LogBatch> FileBasedLogQueue::loadAllBatches() {
    std::vector<LogBatch> batches;
    try {
        for (const auto& file : listQueue()) {
            try {
                std::ifstream in(file, std::ios::binary);
                if (!in) throw std::runtime_error("cannot open the file");
                std::stringstream text;
                text << in.rdbuf();
                const auto j = common::parseJson<tolvo::common::OrderedJson>(text.str());
                if (!j.is_object() || !j.contains("logs") || !j["logs"].is_array())
                    throw std::runtime_error("no logs array");
                LogBatch batch{{}, file};
                for (const auto& element : j["logs"]) {
                    auto entry = LogEntry::fromJson(element);
                    if (!entry) throw std::runtime_error(entry.error().message);
                    batch.logs.push_back(std::move(*entry));
                }
                batches.push_back(std::move(batch));
            } catch (const std::exception& e) {
                consoleDiagnostic("FileBasedLogQueue: Failed to parse " + file.string() + ": " + e.what());
                deleteBatch(file);
            }
        }
    } catch (const std::exception& e) {
        consoleDiagnostic(std::string("FileBasedLogQueue: Failed to load batches: ") + e.what());
        return {};
    }
    return batches;
}

void FileBasedLogQueue::deleteBatch(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return;
    if (!fs::remove(file, ec) && ec) {
        consoleDiagnostic("FileBasedLogQueue: Failed to delete " + file.string() + ": " + ec.message());
    }
}

void FileBasedLogQueue::cleanup() {
    try {
        const auto oldest = clock_.now() - std::chrono::hours(24) * retentionDays_;
        for (const auto& file : listQueue()) {
            if (modifiedAt(file) < oldest) deleteBatch(file);
        }
        auto remaining = listQueue();
        const auto excess = static_cast<std::ptrdiff_t>(remaining.size()) - maxFiles_;
        for (std::ptrdiff_t i = 0; i < excess; ++i) deleteBatch(remaining[i]);
    } catch (const std::exception& e) {
        consoleDiagnostic(std::string("FileBasedLogQueue: Cleanup failed: ") + e.what());
    }
}

}  // namespace tolvo
