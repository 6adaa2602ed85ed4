#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "core/error.h"
#include "core/future.h"
#include "core/timer.h"

namespace tolvo {

// The thinning operations of the response-history repository.
class ResponseHistoryCleaner {
public:
    virtual ~ResponseHistoryCleaner() = default;
    virtual Future<Result<void>> cleanupOldResponses(std::int64_t workspaceId) = 0;
    virtual Future<Result<void>> deleteOlderThan(Clock::TimePoint cutoff, std::int64_t workspaceId) = 0;
};

// Thins the open workspace's history 120 seconds after it is loaded and then
// every 24 hours: the repository's own pruning, then rows older than 7 days.
class ResponseCleanupService {
public:
    explicit ResponseCleanupService(const Clock& clock = Clock::system(),
                                    TimerFactory& timers = TimerFactory::system());
    static ResponseCleanupService& instance();
    // The composition root installs the one it built at start-up; `instance()` returns it from then on.
    static void install(ResponseCleanupService* object);

    void start(std::shared_ptr<ResponseHistoryCleaner> repository, std::int64_t workspaceId);
    void stop();
    bool isRunning() const { return running_; }

private:
    void runCleanup();

    const Clock& clock_;
    std::unique_ptr<Timer> firstRun_;
    std::unique_ptr<Timer> daily_;
    std::shared_ptr<ResponseHistoryCleaner> repository_;
    std::optional<std::int64_t> workspaceId_;
    bool running_ = false;
};

}  // namespace tolvo
