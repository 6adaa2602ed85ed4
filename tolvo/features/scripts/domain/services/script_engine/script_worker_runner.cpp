#include "features/scripts/domain/services/script_engine/script_worker_runner.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "features/scripts/domain/services/script_engine/host_bridges.h"
#include "features/scripts/domain/services/script_engine/js_context.h"

namespace tolvo {
namespace {

using Clock = std::chrono::steady_clock;

// The engine ends a script and its promise jobs at the limit, so a worker replies by then and
// is joined. Only a fault in the engine could keep it past this grace; then the caller still
// gets its answer and the worker is left behind.
constexpr auto kStopGrace = std::chrono::milliseconds(2000);

constexpr const char* kSandbox =
    "var XMLHttpRequest = undefined; var fetch = undefined; var WebSocket = undefined;"
    " var Worker = undefined; var SharedWorker = undefined; var importScripts = undefined;";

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

Reply runInEngine(JsContext& engine, const ScriptWorkerRequest& request) {
    engine.evaluate(kSandbox);
    injectCryptoBridges(engine);
    injectUtilityBridges(engine);
    if (!engine.setGlobalJson("__ctx", request.contextJson))
        return Reply{std::nullopt, true, "Failed to initialize Lumo API: the script context is not JSON"};
    const auto prelude = engine.evaluate(request.apiText);
    if (engine.timedOut()) return timedOutReply();
    if (prelude.threw) return Reply{std::nullopt, true, "Failed to initialize Lumo API: " + prelude.text};
    const auto script = engine.evaluate(request.script);
    if (engine.timedOut()) return timedOutReply();
    if (script.threw) {
        const auto state = engine.evaluate("JSON.stringify(__state)");
        std::optional<std::string> stateJson;
        if (!state.threw) stateJson = state.text;
        return Reply{stateJson, true, script.text};
    }
    const auto state = engine.evaluate("JSON.stringify(__state)");
    if (engine.timedOut()) return timedOutReply();
    if (state.threw) return Reply{std::nullopt, true, "Failed to extract script state"};
    return Reply{state.text, false, std::nullopt};
}

void workerEntry(const ScriptWorkerRequest& request, Clock::time_point deadline, Channel& channel) {
    pthread_setname_np(pthread_self(), "script-executor");
    try {
        JsContext engine;
        engine.setDeadline(deadline);
        channel.send(runInEngine(engine, request));
    } catch (const std::exception& e) {
        channel.send(Reply{std::nullopt, false, std::string("Unexpected error: ") + e.what()});
    } catch (...) {
        channel.send(Reply{std::nullopt, false, "Unexpected error: unknown failure"});
    }
}

}  // namespace

ScriptWorkerResult runScriptInWorker(const ScriptWorkerRequest& request) {
    try {
        auto channel = std::make_shared<Channel>();
        const auto deadline = Clock::now() + std::chrono::milliseconds(request.timeoutMs);
        std::thread worker([request, deadline, channel] { workerEntry(request, deadline, *channel); });
        std::unique_lock lock(channel->mutex);
        const bool replied = channel->arrived.wait_until(lock, deadline, [&] { return channel->reply.has_value(); });
        if (!replied)
            channel->arrived.wait_until(lock, deadline + kStopGrace, [&] { return channel->reply.has_value(); });
        const std::optional<Reply> reply = channel->reply;
        lock.unlock();
        if (reply) {
            worker.join();
        } else {
            worker.detach();
        }
        if (!reply || reply->timedOut) return ScriptWorkerResult{std::nullopt, false, std::nullopt, true};
        return ScriptWorkerResult{reply->stateJson, reply->isScriptError, reply->errorMessage, false};
    } catch (const std::exception& e) {
        return ScriptWorkerResult{std::nullopt, false, std::string(kWorkerErrorPrefix) + e.what(), false};
    }
}

}  // namespace tolvo
