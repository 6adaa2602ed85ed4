#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/logging/app_logger.h"
#include "features/scripts/data/models/script_aware_execution_result.h"
#include "features/scripts/data/models/script_execution_config.h"
#include "features/scripts/domain/services/built_in_functions_service.h"
#include "features/scripts/domain/services/script_context_builder.h"
#include "features/scripts/domain/usecases/execute_hierarchical_scripts_use_case.h"
#include "model/request_data.h"
#include "model/request_settings_model.h"
#include "network/cancel_token.h"
#include "network/response_with_metrics.h"

namespace tolvo {

// One folder of a request's folder chain.
struct FolderScripts {
    std::int64_t folderId = 0;
    std::string prescript;
    std::string postscript;
    OrderedTextMap variables;
};

// Sends the final request: (request, cancel token, extra variables, settings, workspace id).
// An Error means nothing was sent; the HTTP layer's error records come back as responses.
using ScriptSendFunction = std::function<Result<ResponseWithMetrics>(
    const RequestData&, const CancelTokenPtr&, const std::map<std::string, std::string>&,
    const std::optional<RequestSettingsModel>&, std::optional<std::int64_t>)>;

struct ScriptAwareExecuteArgs {
    CancelTokenPtr cancelToken;
    std::optional<std::int64_t> collectionId;
    std::string collectionPostScript;
    std::string collectionPreScript;
    OrderedTextMap collectionVariables;
    ScriptExecutionConfig config;
    std::optional<std::int64_t> environmentId;
    OrderedTextMap environmentVariables;
    std::optional<std::int64_t> folderId;
    std::vector<FolderScripts> folderScripts;
    std::vector<OrderedTextMap> folderVariables;
    std::function<void(RequestExecutionPhase)> onPhaseChange;
    RequestData request;
    std::optional<std::int64_t> requestId;
    std::string requestPostScript;
    std::string requestPreScript;
    OrderedTextMap requestVariables;
    // What scripts set earlier in the session and did not store (ScriptRuntimeVariables): over
    // every stored variable of the same name.
    OrderedTextMap runtimeVariables;
    std::optional<RequestSettingsModel> settings;
    std::int64_t workspaceId = 0;
};

// Runs the pre-request scripts of a hierarchy, applies their changes, substitutes variables and
// built-in functions, sends, and runs the post-response scripts. Blocks its caller (a worker,
// never the UI thread) until the run is done; never throws.
class ScriptAwareRequestExecutionService {
public:
    ScriptAwareRequestExecutionService(std::shared_ptr<ExecuteHierarchicalScriptsUseCase> scripts,
                                       ScriptContextBuilder contextBuilder, BuiltInFunctionsService& builtIns,
                                       ScriptSendFunction send);

    ScriptAwareExecutionResult execute(const ScriptAwareExecuteArgs& args) const;
    void dispose() { scripts_->dispose(); }

    RequestData applyPreScriptModifications(const RequestData& request, const CombinedPreScriptResult& pre) const;
    static RequestForScript buildModifiedRequestForScript(const RequestData& request, const ModifiedRequest& modified);
    RequestData substituteVariables(const RequestData& request, const OrderedTextMap& variables) const;
    static ResponseForScript convertToResponseForScript(const ResponseWithMetrics& response);

private:
    std::shared_ptr<ExecuteHierarchicalScriptsUseCase> scripts_;
    ScriptContextBuilder contextBuilder_;
    BuiltInFunctionsService& builtIns_;
    ScriptSendFunction send_;
    AppLogger log_ = AppLogger().scoped("execution", "Scripts");
};

}  // namespace tolvo
