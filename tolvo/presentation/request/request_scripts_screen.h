#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/timer.h"
#include "features/scripts/data/models/console_entry.h"
#include "features/scripts/domain/usecases/execute_hierarchical_scripts_use_case.h"
#include "presentation/request/request_tab_bloc.h"
#include "presentation/scripts/scripts_tab_view.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/code_editor/code_forge_editor.h"

namespace tolvo {

// The request tab's "Scripts" sub-tab: the scripts panel over the tab's draft. "Test script" is a
// dry run of the shown script alone, over the request as the real send shows it to scripts, with
// the request's own enabled variables (and a fixed sample response after it); its only outcome
// is console lines in the tab's console.
class RequestScriptsScreen : public Themed<QWidget> {
public:
    RequestScriptsScreen(CodeForgeEditorServices editors, RequestTabBloc& bloc,
                         std::shared_ptr<ExecuteHierarchicalScriptsUseCase> scripts, QWidget* parent = nullptr);
    ScriptsTabView* panel() const { return panel_; }
    bool isRunning() const { return running_; }
    // Counts the panels made: a new one after an outside change of the scripts.
    int generation() const { return generation_; }

    // The context a dry run of `kind` starts from (the real send's mapping of the request).
    static ScriptExecutionContext dryRunContext(ScriptKind kind, const RequestData& request);

private:
    void makePanel();
    void render(const RequestTabState& state);
    void run(ScriptKind kind);

    CodeForgeEditorServices editors_;
    RequestTabBloc& bloc_;
    std::shared_ptr<ExecuteHierarchicalScriptsUseCase> scripts_;
    ScriptsTabView* panel_ = nullptr;
    int generation_ = 0;
    int shownRevision_ = 0;
    Subscription subscription_;
    bool running_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
