/*
 * Declares the ordered script lists, the builder that fills them and the use case that runs them
 * through a shared ScriptEngine. A caller adds the nodes to the builder from the collection down
 * to the request, builds the params for one kind of script and hands them to the matching execute
 * method. The builder does not sort, so the order of the add calls becomes the order of the list.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "features/scripts/data/models/combined_script_results.h"
#include "features/scripts/data/models/script_context.h"
#include "features/scripts/domain/services/script_engine/script_engine.h"

namespace tolvo {

struct ScriptWithSource {
    ScriptSource source = ScriptSource::request;
    std::int64_t nodeId = 0;
    std::string script;
    bool operator==(const ScriptWithSource&) const = default;
};

// The scripts of one kind for one request, in hierarchy order (collection, folders from the
// outermost, request), with the context they start from and the limit of each script.
struct HierarchicalScriptParams {
    std::vector<ScriptWithSource> scripts;
    ScriptExecutionContext context;
    // Given to the engine anew for each script, not shared: three scripts have up to 30 s each, 90
    // s together.
    std::chrono::milliseconds timeout{30000};

    bool operator==(const HierarchicalScriptParams&) const = default;
    // Returns a reversed copy; scripts itself stays in hierarchy order for post scripts too.
    std::vector<ScriptWithSource> postScriptOrder() const { return {scripts.rbegin(), scripts.rend()}; }
};

class HierarchicalScriptParamsBuilder {
public:
    void addCollectionScript(std::int64_t collectionId, const std::string& postScript, const std::string& preScript);
    void addFolderScript(std::int64_t folderId, const std::string& postScript, const std::string& preScript);
    void addRequestScript(std::int64_t requestId, const std::string& postScript, const std::string& preScript);

    // Copies the list, so one builder can give both kinds of params and still take more scripts.
    HierarchicalScriptParams buildPreScriptParams(ScriptExecutionContext context,
                                                  std::chrono::milliseconds timeout) const {
        return {pre_, std::move(context), timeout};
    }
    HierarchicalScriptParams buildPostScriptParams(ScriptExecutionContext context,
                                                   std::chrono::milliseconds timeout) const {
        return {post_, std::move(context), timeout};
    }

private:
    void add(ScriptSource source, std::int64_t id, const std::string& postScript, const std::string& preScript);
    // Filled by add in call order, without the blank scripts; a node may appear in one list and
    // not in the other.
    std::vector<ScriptWithSource> pre_;
    std::vector<ScriptWithSource> post_;
};

// Runs the scripts one after another; each sees the variables the earlier ones set.
class ExecuteHierarchicalScriptsUseCase {
public:
    explicit ExecuteHierarchicalScriptsUseCase(std::shared_ptr<const ScriptEngine> engine)
        : engine_(std::move(engine)) {}

    CombinedPreScriptResult executePreScripts(const HierarchicalScriptParams& params) const;
    CombinedPostScriptResult executePostScripts(const HierarchicalScriptParams& params) const;
    void dispose() {}

private:
    std::shared_ptr<const ScriptEngine> engine_;
};

}  // namespace tolvo
