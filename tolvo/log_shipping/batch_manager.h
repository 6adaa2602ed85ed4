#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/future.h"
#include "core/timer.h"
#include "log_shipping/log_entry.h"
#include "log_shipping/loki_config.h"

namespace tolvo {

// Buffers entries and hands them to the flush callback: at once for warn and
// error, at `batchSize` entries, and every `flushInterval`.
class BatchManager {
public:
    using FlushCallback = std::function<Future<bool>(std::vector<LogEntry>)>;

    BatchManager(LokiConfig config, FlushCallback onFlush, TimerFactory& timers);
    ~BatchManager();

    // Completes when any flush it caused has completed.
    Future<void> add(LogEntry entry);
    // False when disposed or when the callback failed; true when empty or delivered.
    Future<bool> flush();
    Future<void> dispose();
    bool isEmpty() const { return buffer_.empty(); }
    bool isDisposed() const { return disposed_; }

private:
    void restartTimer();

    LokiConfig config_;
    FlushCallback onFlush_;
    TimerFactory& timers_;
    std::vector<LogEntry> buffer_;
    std::unique_ptr<Timer> timer_;
    bool disposed_ = false;
};

}  // namespace tolvo
