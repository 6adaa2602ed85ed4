#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "core/logging/app_logger.h"
#include "features/scripts/data/models/script_context.h"
#include "features/scripts/data/models/script_results.h"
#include "features/scripts/domain/services/lumo_api/lumo_api_generator.h"
#include "features/scripts/domain/services/script_engine/script_worker_runner.h"

namespace tolvo {

// Runs one user script and turns what it did into a result record. Blocks the calling
// thread (never the UI thread) while the script runs on its own worker; never throws.
class ScriptEngine {
public:
    virtual ~ScriptEngine() = default;
    virtual PreScriptResult executePreScript(const std::string& script, const ScriptExecutionContext& context,
                                             std::chrono::milliseconds timeout) const = 0;
    virtual PostScriptResult executePostScript(const std::string& script, const ScriptExecutionContext& context,
                                               std::chrono::milliseconds timeout) const = 0;
};

// The engine over JavaScriptCore: a fresh worker and engine instance per script. Holds
// nothing that changes, so one instance serves any number of runs at once.
class QuickJSScriptEngine : public ScriptEngine {
public:
    using Runner = std::function<ScriptWorkerResult(const ScriptWorkerRequest&)>;

    explicit QuickJSScriptEngine(LumoAPIGenerator generator = {}, Runner runner = runScriptInWorker);

    PreScriptResult executePreScript(const std::string& script, const ScriptExecutionContext& context,
                                     std::chrono::milliseconds timeout) const override;
    PostScriptResult executePostScript(const std::string& script, const ScriptExecutionContext& context,
                                       std::chrono::milliseconds timeout) const override;

    // The run state of a finished script, read into a result (failures become the result's error).
    PreScriptResult parsePreScriptResult(const std::string& stateJson, const ScriptExecutionContext& context,
                                         ScriptDuration duration) const;
    PostScriptResult parsePostScriptResult(const std::string& stateJson, const ScriptExecutionContext& context,
                                           ScriptDuration duration) const;

private:
    template <class Result>
    Result run(const std::string& script, const ScriptExecutionContext& context, std::chrono::milliseconds timeout,
               ScriptExecutionMode mode) const;

    LumoAPIGenerator generator_;
    Runner runner_;
    AppLogger log_ = AppLogger().scoped("execution", "Scripts");
};

struct ExecuteScriptParams {
    std::string script;
    ScriptExecutionContext context;
    std::chrono::milliseconds timeout{30000};

    bool operator==(const ExecuteScriptParams&) const = default;
};
using ExecutePreScriptParams = ExecuteScriptParams;
using ExecutePostScriptParams = ExecuteScriptParams;

// The Run-script buttons of the script editors: a fixed 30-second limit.
class ExecutePreScriptUseCase {
public:
    explicit ExecutePreScriptUseCase(std::shared_ptr<const ScriptEngine> engine) : engine_(std::move(engine)) {}
    PreScriptResult call(const ExecutePreScriptParams& params) const;

private:
    std::shared_ptr<const ScriptEngine> engine_;
};

class ExecutePostScriptUseCase {
public:
    explicit ExecutePostScriptUseCase(std::shared_ptr<const ScriptEngine> engine) : engine_(std::move(engine)) {}
    PostScriptResult call(const ExecutePostScriptParams& params) const;

private:
    std::shared_ptr<const ScriptEngine> engine_;
};

inline constexpr std::chrono::milliseconds kRunScriptButtonTimeout{30000};

// True when the text is empty once surrounding white space is removed.
bool isBlankScript(const std::string& script);

}  // namespace tolvo
