#include "features/scripts/domain/services/script_engine/script_worker_runner.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/crypto/digest.h"
#include "common/lumo/prelude.h"
#include "features/scripts/domain/services/script_engine/host_bridges.h"
#include "features/scripts/domain/services/script_engine/js_context.h"

namespace tolvo {
namespace {

using Clock = std::chrono::steady_clock;

// The engine ends a script and its promise jobs once they have had the limit's worth of processor
// time: at the limit on an idle machine, later on a loaded one (or never, for a fault in the
// engine). The caller waits this grace past the limit, then has its answer that the script timed
// out, and the worker is left to finish.
constexpr auto kStopGrace = std::chrono::milliseconds(2000);

constexpr const char* kSandbox =
    "var XMLHttpRequest = undefined; var fetch = undefined; var WebSocket = undefined;"
    " var Worker = undefined; var SharedWorker = undefined; var importScripts = undefined;";

// The texts every script's engine evaluates, made engine strings once and never released: a
// worker left running (a script past its limit, or one preparing the next engine) may still use
// them while the program exits.
const jsc::JsString& sandboxText() {
    static const jsc::JsString& text = *new jsc::JsString(kSandbox);
    return text;
}
// Tests whose promise has not settled by now have failed, and say so on the console too.
const jsc::JsString& stateText() {
    static const jsc::JsString& text = *new jsc::JsString(common::lumo::kStateText);
    return text;
}

// The preludes a worker met last, as engine strings: there are only a few different ones, each
// long and evaluated for every script.
class PreludeTexts {
public:
    const jsc::JsString& of(const std::string& text) {
        for (auto& [known, string] : entries_)
            if (known == text) return *string;
        if (entries_.size() == kKept) entries_.erase(entries_.begin());
        entries_.emplace_back(text, std::make_unique<jsc::JsString>(text));
        return *entries_.back().second;
    }

private:
    static constexpr std::size_t kKept = 4;
    std::vector<std::pair<std::string, std::unique_ptr<jsc::JsString>>> entries_;
};

struct Reply {
    std::optional<std::string> stateJson;
    bool isScriptError = false;
    std::optional<std::string> errorMessage;
    bool timedOut = false;
};

struct Channel {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<Reply> reply;

    void send(Reply r) {
        std::lock_guard lock(mutex);
        if (!reply) reply = std::move(r);
        arrived.notify_all();
    }
};

Reply timedOutReply() {
    return Reply{std::nullopt, false, std::nullopt, true};
}

// A fresh engine on the worker's VM with the sandbox and the host bridges: all a script needs
// before its own context and prelude.
std::unique_ptr<JsContext> preparedEngine(const jsc::ContextGroup& vm) {
    auto engine = std::make_unique<JsContext>(&vm);
    engine->evaluate(sandboxText());
    injectCryptoBridges(*engine);
    injectUtilityBridges(*engine);
    return engine;
}

Reply runInEngine(JsContext& engine, const ScriptWorkerRequest& request, PreludeTexts& preludes) {
    if (!engine.setGlobalJson("__ctx", request.contextJson))
        return Reply{std::nullopt, true, "Failed to initialize Lumo API: the script context is not JSON"};
    const auto prelude = engine.evaluate(preludes.of(request.apiText));
    if (engine.timedOut()) return timedOutReply();
    if (prelude.threw) return Reply{std::nullopt, true, "Failed to initialize Lumo API: " + prelude.text};
    const auto script = engine.evaluate(request.script);
    if (engine.timedOut()) return timedOutReply();
    if (script.threw) {
        const auto state = engine.evaluate(stateText());
        std::optional<std::string> stateJson;
        if (!state.threw) stateJson = common::lumo::withPairedSurrogates(state.text);
        return Reply{stateJson, true, script.text};
    }
    const auto state = engine.evaluate(stateText());
    if (engine.timedOut()) return timedOutReply();
    if (state.threw) return Reply{std::nullopt, true, "Failed to extract script state"};
    return Reply{common::lumo::withPairedSurrogates(state.text), false, std::nullopt};
}

// Runs the script in `engine` (made here when none was prepared), which then goes.
Reply runJob(std::unique_ptr<JsContext> engine, const jsc::ContextGroup& vm, PreludeTexts& preludes,
             const ScriptWorkerRequest& request, Clock::time_point deadline) {
    try {
        if (!engine) engine = preparedEngine(vm);
        engine->setDeadline(deadline);
        return runInEngine(*engine, request, preludes);
    } catch (const std::exception& e) {
        return Reply{std::nullopt, false, std::string("Unexpected error: ") + e.what()};
    } catch (...) {
        return Reply{std::nullopt, false, "Unexpected error: unknown failure"};
    }
}

std::unique_ptr<JsContext> tryPreparedEngine(const jsc::ContextGroup& vm) {
    try {
        return preparedEngine(vm);
    } catch (...) {
        return nullptr;  // made again when the script comes
    }
}

struct Job {
    ScriptWorkerRequest request;
    Clock::time_point deadline;
    std::shared_ptr<Channel> channel;
};

// The kept script workers, each with its engine VM. A script goes to a worker that waits for
// one, or to a new worker when none does, so scripts never queue behind each other. A worker
// whose script is done waits for the next one, unless enough others already wait, and makes the
// next script's fresh engine while it waits. A worker held past its script's grace (a runaway
// script on a loaded machine, or a fault in the engine) is back only once the engine lets go.
//
// The program's exit waits, for a bounded time, until no worker is in the engine: a worker that
// made its next engine, let a finished VM go or ended a script past its limit while the engine
// library's own globals were torn down aborted the program. From then on no worker enters the
// engine again.
class WorkerPool {
public:
    // Never destroyed: waiting workers may still be blocked in it while the program exits.
    static WorkerPool& shared() {
        static WorkerPool* pool = [] {
            auto* made = new WorkerPool;
            std::atexit([] { shared().close(); });
            return made;
        }();
        return *pool;
    }

    void submit(Job job) {
        std::unique_lock lock(mutex_);
        if (closing_) {  // the program is ending: no script runs any more
            lock.unlock();
            job.channel->send(timedOutReply());
            return;
        }
        if (waiting_ > jobs_.size()) {
            jobs_.push_back(std::move(job));
            lock.unlock();
            available_.notify_one();
            return;
        }
        ++busy_;
        lock.unlock();
        std::thread([this, job = std::move(job)]() mutable {
            work(std::move(job));
            // Before leave(): the program's exit may go on from there (close()), and a detached
            // thread that ends then loses OpenSSL's state of its scripts' crypto calls.
            common::releaseThreadCryptoState();
            leave();
        }).detach();
    }

private:
    static constexpr std::size_t kMaxWaiting = 2;
    static constexpr auto kExitWait = std::chrono::seconds(5);

    void close() {
        std::unique_lock lock(mutex_);
        closing_ = true;
        idle_.wait_for(lock, kExitWait, [this] { return busy_ == 0; });
    }
    void leave() {
        std::lock_guard lock(mutex_);
        if (--busy_ == 0 && closing_) idle_.notify_all();
    }
    // Blocks for good a worker that would enter the engine once the program is ending.
    [[noreturn]] void park(std::unique_lock<std::mutex>& lock) {
        for (;;) parked_.wait(lock);
    }

    // Runs between its caller's ++busy_ and leave(): everything here may use the engine.
    void work(Job job) {
        pthread_setname_np(pthread_self(), "script-executor");
        const jsc::ContextGroup vm;
        PreludeTexts preludes;
        std::unique_ptr<JsContext> next;
        for (;;) {
            Reply reply = runJob(std::move(next), vm, preludes, job.request, job.deadline);
            bool stays = false;
            {
                // Counted as waiting before the caller has its answer, so that the caller's next
                // script finds this worker.
                std::lock_guard lock(mutex_);
                stays = waiting_ < kMaxWaiting && !closing_;
                if (stays) ++waiting_;
            }
            job.channel->send(std::move(reply));
            if (!stays) return;
            next = tryPreparedEngine(vm);
            std::unique_lock lock(mutex_);
            if (--busy_ == 0 && closing_) idle_.notify_all();
            available_.wait(lock, [this] { return !jobs_.empty() || closing_; });
            if (closing_) park(lock);
            ++busy_;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            --waiting_;
        }
    }

    std::mutex mutex_;  // guards everything below
    std::condition_variable available_;
    std::condition_variable idle_;    // busy_ fell to 0 while closing
    std::condition_variable parked_;  // never notified
    std::deque<Job> jobs_;
    std::size_t waiting_ = 0;
    std::size_t busy_ = 0;  // workers in the engine
    bool closing_ = false;
};

}  // namespace

ScriptWorkerResult runScriptInWorker(const ScriptWorkerRequest& request) {
    try {
        auto channel = std::make_shared<Channel>();
        const auto deadline = Clock::now() + std::chrono::milliseconds(request.timeoutMs);
        WorkerPool::shared().submit(Job{request, deadline, channel});
        std::unique_lock lock(channel->mutex);
        const bool replied = channel->arrived.wait_until(lock, deadline, [&] { return channel->reply.has_value(); });
        if (!replied)
            channel->arrived.wait_until(lock, deadline + kStopGrace, [&] { return channel->reply.has_value(); });
        const std::optional<Reply> reply = channel->reply;
        lock.unlock();
        if (!reply || reply->timedOut) return ScriptWorkerResult{std::nullopt, false, std::nullopt, true};
        return ScriptWorkerResult{reply->stateJson, reply->isScriptError, reply->errorMessage, false};
    } catch (const std::exception& e) {
        return ScriptWorkerResult{std::nullopt, false, std::string(kWorkerErrorPrefix) + e.what(), false};
    }
}

}  // namespace tolvo
