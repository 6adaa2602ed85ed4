#include "log_shipping/background_retry_service.h"

#include "core/logging/console_diagnostics.h"

namespace tolvo {

namespace {

const char* kPrefix = "BackgroundRetryService: ";

}  // namespace

std::shared_ptr<BackgroundRetryService> BackgroundRetryService::create(
    LokiConfig config, std::shared_ptr<FileBasedLogQueue> queue, std::shared_ptr<LokiClient> client, std::string host,
    const Clock& clock, TimerFactory& timers, logs::NetworkChecker::Resolver resolver) {
    return std::shared_ptr<BackgroundRetryService>(new BackgroundRetryService(
        std::move(config), std::move(queue), std::move(client), std::move(host), clock, timers, std::move(resolver)));
}

BackgroundRetryService::BackgroundRetryService(LokiConfig config, std::shared_ptr<FileBasedLogQueue> queue,
                                               std::shared_ptr<LokiClient> client, std::string host, const Clock& clock,
                                               TimerFactory& timers, logs::NetworkChecker::Resolver resolver)
    : config_(std::move(config)),
      queue_(std::move(queue)),
      client_(std::move(client)),
      timers_(timers),
      network_(std::move(host), clock, timers, std::move(resolver)) {}

void BackgroundRetryService::start() {
    if (!disposed_) runCycle();
}

void BackgroundRetryService::stop() {
    if (timer_) timer_->stop();
}

Future<void> BackgroundRetryService::dispose() {
    disposed_ = true;
    stop();
    return makeReadyFuture();
}

void BackgroundRetryService::runCycle() {
    if (running_ || disposed_) return;
    running_ = true;
    auto self = shared_from_this();
    try {
        network_.isNetworkAvailable().then([self](bool available) { self->afterProbe(available); });
    } catch (const std::exception& e) {
        cycleError(e.what());
    }
}

void BackgroundRetryService::afterProbe(bool available) {
    try {
        if (!available) {
            consoleDiagnostic(std::string(kPrefix) + "Network unavailable, skipping cycle");
            finish();
            return;
        }
        auto cycle = std::make_shared<Cycle>();
        cycle->all = queue_->loadAllBatches();
        if (cycle->all.empty()) {
            retry_.recordSuccess();
            finish();
            return;
        }
        consoleDiagnostic(std::string(kPrefix) + std::to_string(cycle->all.size()) +
                          " pending batch(es), processing up to " + std::to_string(config_.maxBatchesPerCycle));
        cycle->limit = std::min<std::size_t>(cycle->all.size(), config_.maxBatchesPerCycle);
        sendNext(cycle);
    } catch (const std::exception& e) {
        cycleError(e.what());
    }
}

void BackgroundRetryService::sendNext(std::shared_ptr<Cycle> cycle) {
    if (cycle->next >= cycle->limit || cycle->failed > 0) {
        completeCycle(*cycle);
        return;
    }
    auto self = shared_from_this();
    try {
        client_->sendBatch(cycle->all[cycle->next].logs).then([self, cycle](const SendResult& result) {
            self->onSent(cycle, result);
        });
    } catch (const std::exception& e) {
        cycleError(e.what());
    }
}

void BackgroundRetryService::onSent(const std::shared_ptr<Cycle>& cycle, const SendResult& result) {
    try {
        const LogBatch& batch = cycle->all[cycle->next++];
        const std::string name = batch.file.filename().string();
        const std::string message = result.message.value_or("");
        switch (result.outcome) {
            case SendOutcome::success:
                queue_->deleteBatch(batch.file);
                ++cycle->sent;
                break;
            case SendOutcome::nonRetryable:
                queue_->deleteBatch(batch.file);
                consoleDiagnostic(std::string(kPrefix) + "Discarded " + name + " (non-retryable): " + message);
                ++cycle->discarded;
                break;
            case SendOutcome::retryable:
                consoleDiagnostic(std::string(kPrefix) + "Retryable error for " + name + ": " + message);
                ++cycle->failed;
                break;
            case SendOutcome::rateLimited:
                consoleDiagnostic(std::string(kPrefix) + "Rate limited for " + name + ": " + message);
                ++cycle->failed;
                break;
        }
        sendNext(cycle);
    } catch (const std::exception& e) {
        cycleError(e.what());
    }
}

void BackgroundRetryService::completeCycle(const Cycle& cycle) {
    try {
        if (cycle.failed > 0) {
            retry_.recordFailure();
        } else if (cycle.sent > 0) {
            retry_.recordSuccess();
        }
        const auto remaining = static_cast<long>(cycle.all.size()) - cycle.sent - cycle.discarded;
        consoleDiagnostic(std::string(kPrefix) + "Cycle complete - sent: " + std::to_string(cycle.sent) + ", failed: " +
                          std::to_string(cycle.failed) + ", discarded: " + std::to_string(cycle.discarded) +
                          ", remaining: " + std::to_string(remaining) + ", status: " + retry_.getStatusDescription());
        queue_->cleanup();
        finish();
    } catch (const std::exception& e) {
        cycleError(e.what());
    }
}

void BackgroundRetryService::cycleError(const std::string& what) {
    consoleDiagnostic(std::string(kPrefix) + "Cycle error: " + what);
    retry_.recordFailure();
    finish();
}

void BackgroundRetryService::finish() {
    running_ = false;
    schedule();
}

void BackgroundRetryService::schedule() {
    stop();
    if (disposed_) return;
    if (!timer_) {
        std::weak_ptr<BackgroundRetryService> weak = shared_from_this();
        timer_ = timers_.createTimer(TimerMode::singleShot, [weak] {
            if (auto self = weak.lock()) self->runCycle();
        });
    }
    timer_->start(retry_.currentInterval());
}

}  // namespace tolvo
