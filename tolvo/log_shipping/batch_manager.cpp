#include "log_shipping/batch_manager.h"

#include "core/logging/console_diagnostics.h"

namespace tolvo {

BatchManager::BatchManager(LokiConfig config, FlushCallback onFlush, TimerFactory& timers)
    : config_(std::move(config)), onFlush_(std::move(onFlush)), timers_(timers) {
    restartTimer();
}

BatchManager::~BatchManager() = default;

void BatchManager::restartTimer() {
    if (disposed_) return;
    if (!timer_) timer_ = timers_.createTimer(TimerMode::repeating, [this] { flush(); });
    timer_->start(config_.flushInterval);
}

Future<void> BatchManager::add(LogEntry entry) {
    if (disposed_) return makeReadyFuture();
    auto level = entry.labels.find("level");
    const std::string levelName = level == entry.labels.end() ? std::string() : level->second;
    buffer_.push_back(std::move(entry));
    const bool urgent = levelName == "error" || levelName == "warn";
    if (urgent || static_cast<int>(buffer_.size()) >= config_.batchSize) {
        return flush().then([](bool) {});
    }
    return makeReadyFuture();
}

Future<bool> BatchManager::flush() {
    if (disposed_) return makeReadyFuture(false);
    if (buffer_.empty()) return makeReadyFuture(true);
    std::vector<LogEntry> batch;
    batch.swap(buffer_);
    restartTimer();
    try {
        return onFlush_(std::move(batch));
    } catch (const std::exception& e) {
        consoleDiagnostic(std::string("BatchManager: Flush failed: ") + e.what());
        return makeReadyFuture(false);
    }
}

Future<void> BatchManager::dispose() {
    disposed_ = true;
    timer_.reset();
    buffer_.clear();
    return makeReadyFuture();
}

}  // namespace tolvo
