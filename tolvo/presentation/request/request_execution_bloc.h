#pragma once

#include <deque>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "features/scripts/data/models/console_entry.h"
#include "features/scripts/data/models/request_execution_phase.h"
#include "features/scripts/data/models/script_execution_config.h"
#include "features/scripts/data/models/test_result.h"
#include "features/scripts/data/repositories/script_aware_request_repository.h"
#include "features/scripts/domain/services/node_scripts_service.h"
#include "network/cancel_token.h"
#include "presentation/bloc/bloc.h"
#include "presentation/common/response_viewer/response_viewer_bloc.h"
#include "repository/requests/request_repository.h"

namespace tolvo {

class ScriptExecutionFactory;
class ScriptSettings;

struct ExecuteRequest {
    RequestData requestData{};
    std::string requestName{};
    std::optional<std::int64_t> nodeId{};  // none for a request without a node
    std::optional<std::int64_t> environmentId{};
    std::int64_t workspaceId = 0;
    std::optional<std::string> breadcrumbPath{};
    std::optional<std::int64_t> ephemeralSourceId{};  // the tab's source id when it has no node
    // The node whose response history records the send: `nodeId`, or the node of a request not
    // yet placed in a collection (its responses stay with it when it is saved).
    std::optional<std::int64_t> historyNodeId{};
    bool executeScripts = true;
    bool operator==(const ExecuteRequest&) const = default;
};
struct CancelRequest {};
// ResponseFileSaved (the response panel's event of the same meaning): the background save
// wrote the response file.
// A phase reported by the scripted path of execution `execution` (internal).
struct ExecutionPhaseReached {
    std::uint64_t execution = 0;
    RequestExecutionPhase phase = RequestExecutionPhase::preparing;
};

struct RequestExecutionInitial {
    bool operator==(const RequestExecutionInitial&) const = default;
};
struct RequestExecutionLoading {
    std::optional<RequestExecutionPhase> phase{};
    std::optional<std::string> message{};
    bool operator==(const RequestExecutionLoading&) const = default;
};
struct RequestExecutionFailure {
    std::string message;
    ResponsePtr response{};
    std::vector<ConsoleEntry> consoleOutput{};
    std::vector<TestResult> testResults{};
    bool isScriptError = false;
    std::optional<RequestExecutionPhase> phase{};
    bool operator==(const RequestExecutionFailure&) const = default;
};
// Each execution's response is a new object, so two equal answers in a row are two states.
struct LoadRequestResponse {
    ResponsePtr response{};
    std::optional<std::string> responseFilePath{};
    std::vector<ConsoleEntry> consoleOutput{};
    std::vector<TestResult> testResults{};
    bool hasScriptError = false;
    std::optional<std::string> scriptErrorMessage{};
    std::optional<ScriptDuration> scriptDuration{};
    bool operator==(const LoadRequestResponse&) const = default;

    LoadRequestResponse withFilePath(std::string path) const {
        auto copy = *this;
        copy.responseFilePath = std::move(path);
        return copy;
    }
};

using RequestExecutionState =
    std::variant<RequestExecutionInitial, RequestExecutionLoading, RequestExecutionFailure, LoadRequestResponse>;

// Records the oldest shown response not yet recorded (internal): handled on the turn of the event
// loop after the one that showed it, so that the response is on screen first.
struct RecordShownResponse {};

using RequestExecutionEvent =
    std::variant<ExecuteRequest, CancelRequest, ResponseFileSaved, ExecutionPhaseReached, RecordShownResponse>;

struct RequestExecutionDependencies {
    std::shared_ptr<RequestRepository> requests{};  // required
    // The scripted path; without all three, scripts never run.
    ScriptAwareRequestRepository* scriptAware = nullptr;
    const NodeScriptsService* nodeScripts = nullptr;
    WorkspaceDatabaseGetter getDatabase{};
    std::function<ScriptExecutionConfig()> scriptConfig{};  // none: the defaults
    // What scripts set earlier in the session: every send resolves with it, over the stored
    // variables of the same name. None: only the send whose script set a value sees it.
    const ScriptRuntimeVariables* runtimeVariables = nullptr;
};

// Sends the request of one tab and reports the outcome. Sends are not queued: a new one cancels
// the running one ("New request started"), whose result is then dropped. Without scripts the
// request goes through the request repository; with scripts in the request or its hierarchy,
// through the script-aware repository. A shown response is then recorded (response file and
// history) in the background.
class RequestExecutionBloc : public Bloc<RequestExecutionBloc, RequestExecutionEvent, RequestExecutionState> {
    friend Bloc;

public:
    explicit RequestExecutionBloc(RequestExecutionDependencies deps, QObject* parent = nullptr);
    ~RequestExecutionBloc() override;

    bool scriptsAvailable() const { return deps_.scriptAware && deps_.nodeScripts && deps_.getDatabase; }
    // The reason the running execution was cancelled with, for the tests and the log.
    const std::string& lastCancelReason() const { return lastCancelReason_; }

private:
    void on(const ExecuteRequest&);
    void on(const CancelRequest&);
    void on(const ResponseFileSaved&);
    void on(const ExecutionPhaseReached&);
    void on(const RecordShownResponse&);

    struct Running {
        std::uint64_t id = 0;
        CancelTokenPtr token;
    };
    // An execution's event, shared by its hops instead of copied into each (a request is large).
    using EventPtr = std::shared_ptr<const ExecuteRequest>;
    // What the last plain send of a stored request read of the workspace (its hierarchy has no
    // scripts; its variables, inherited auth and settings), with the count of
    // committed database changes it was read at. A send of the same request needs no visit to
    // the database while that count stands.
    struct KeptReads {
        std::weak_ptr<WorkspaceDatabase> database{};
        std::uint64_t changeCount = 0;
        std::int64_t nodeId = 0;
        std::int64_t workspaceId = 0;
        std::optional<std::int64_t> environmentId{};
        std::optional<std::int64_t> ephemeralSourceId{};
        bool hasVariables = false;
        ExtraVariables variables{};
        ExecutionReads reads{};
    };
    // What a send of a stored request without scripts of its own found on the worker.
    struct StoredSend;
    static std::optional<StoredSend> readStoredSend(const std::shared_ptr<WorkspaceDatabase>& db,
                                                    const NodeScriptsService& nodeScripts, RequestRepository& requests,
                                                    const ExecuteRequest& e);
    const KeptReads* keptReadsFor(const ExecuteRequest& e) const;
    void keep(KeptReads reads);
    void cancelRunning(const std::string& reason);
    static RequestExecution plainExecution(const ExecuteRequest& e, CancelTokenPtr token, ExtraVariables extra);
    void executeWithoutScripts(const EventPtr& e, std::uint64_t id, CancelTokenPtr token, ExtraVariables extra = {});
    ExtraVariables runtimeVariablesOf(const ExecuteRequest& e) const;
    void showPlainResult(std::uint64_t id, const EventPtr& e, Result<ResponseWithMetrics> result,
                         EventPtr rereadFor = nullptr);
    void failPlain(std::uint64_t id, const CancelTokenPtr& token, std::exception_ptr failure);
    void executeWithScripts(const EventPtr& e, std::uint64_t id, CancelTokenPtr token);
    void showResponse(std::uint64_t id, const EventPtr& e, ResponseWithMetrics response, LoadRequestResponse shown,
                      EventPtr rereadFor = nullptr);
    // `rereadFor`: the stored request whose reads are made again after the write, while the
    // response is on screen, so that its next send finds them kept.
    void recordInBackground(const ExecuteRequest& e, const LoadRequestResponse& shown, EventPtr rereadFor = nullptr);
    struct Recorded {
        std::string path;
        std::optional<KeptReads> fresh{};
    };
    // The worker's part of recording a shown response: the history row and the response file.
    std::function<Recorded()> recordJob(const ExecuteRequest& e, const LoadRequestResponse& shown,
                                        EventPtr rereadFor) const;
    struct Unrecorded {
        EventPtr event;
        LoadRequestResponse shown;
        EventPtr rereadFor;
    };
    // Shown responses whose recording waits for the next turn of the event loop; a holder that
    // goes first still records them.
    std::deque<Unrecorded> unrecorded_;
    bool isCurrent(std::uint64_t id, const CancelTokenPtr& token) const;
    void release(std::uint64_t id);

    RequestExecutionDependencies deps_;
    std::optional<Running> running_;
    std::optional<KeptReads> kept_;
    std::uint64_t nextId_ = 0;
    std::string lastCancelReason_;
    std::shared_ptr<RequestExecutionBloc*> self_;
};

// Text for what the response panel shows while a request runs.
std::string loadingMessage(const RequestExecutionLoading& loading);

// The state holder of a request tab: script-aware when the application has a script provider,
// plain otherwise.
std::unique_ptr<RequestExecutionBloc> createRequestExecutionBloc(std::shared_ptr<RequestRepository> requests,
                                                                 ScriptExecutionFactory* scripts,
                                                                 std::function<ScriptExecutionConfig()> scriptConfig,
                                                                 QObject* parent = nullptr);

}  // namespace tolvo
