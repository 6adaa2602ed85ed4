#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/timer.h"
#include "log_shipping/file_based_log_queue.h"
#include "log_shipping/loki_client.h"
#include "log_shipping/network_checker.h"
#include "log_shipping/retry_manager.h"

namespace tolvo {

// Resends queued batches in cycles: up to `maxBatchesPerCycle` oldest files
// per cycle, stopping at the first failure that may pass, with the interval
// of the RetryManager between cycles. Make it with `create`.
class BackgroundRetryService : public std::enable_shared_from_this<BackgroundRetryService> {
public:
    static std::shared_ptr<BackgroundRetryService> create(LokiConfig config, std::shared_ptr<FileBasedLogQueue> queue,
                                                          std::shared_ptr<LokiClient> client, std::string host,
                                                          const Clock& clock, TimerFactory& timers,
                                                          logs::NetworkChecker::Resolver resolver);

    // Begins a cycle at once (without waiting for it), unless disposed.
    void start();
    void stop();
    Future<void> dispose();

    bool isRunning() const { return running_; }
    const logs::RetryManager& retryManager() const { return retry_; }

private:
    struct Cycle {
        std::vector<LogBatch> all;
        std::size_t next = 0;
        std::size_t limit = 0;
        int sent = 0;
        int failed = 0;
        int discarded = 0;
    };

    BackgroundRetryService(LokiConfig config, std::shared_ptr<FileBasedLogQueue> queue,
                           std::shared_ptr<LokiClient> client, std::string host, const Clock& clock,
                           TimerFactory& timers, logs::NetworkChecker::Resolver resolver);

    void runCycle();
    void afterProbe(bool available);
    void sendNext(std::shared_ptr<Cycle> cycle);
    void onSent(const std::shared_ptr<Cycle>& cycle, const SendResult& result);
    void completeCycle(const Cycle& cycle);
    void cycleError(const std::string& what);
    void finish();
    void schedule();

    LokiConfig config_;
    std::shared_ptr<FileBasedLogQueue> queue_;
    std::shared_ptr<LokiClient> client_;
    TimerFactory& timers_;
    logs::NetworkChecker network_;
    logs::RetryManager retry_;
    std::unique_ptr<Timer> timer_;
    bool running_ = false;
    bool disposed_ = false;
};

}  // namespace tolvo
