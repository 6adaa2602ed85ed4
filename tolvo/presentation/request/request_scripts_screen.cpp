/*
 * Connects the scripts panel to the tab's bloc and runs the shown script alone. Edits leave the
 * panel as bloc events, and each new state comes back through render(), which refreshes the panel
 * or replaces it. A run copies the draft, executes on a background thread and returns its console
 * lines to the bloc, so the panel shows them through the same path. running_ allows one run at a
 * time.
 */
#include "presentation/request/request_scripts_screen.h"

#include <QVBoxLayout>

#include "core/future.h"
#include "features/scripts/domain/services/script_context_builder.h"

namespace tolvo {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

bool blank(const QString& text) {
    return text.trimmed().isEmpty();
}

}  // namespace

// Static and free of widget state, because run() calls it on the background thread with its own
// copy of the draft.
ScriptExecutionContext RequestScriptsScreen::dryRunContext(ScriptKind kind, const RequestData& request) {
    // The request's own enabled variables only: no environment, collection or folder is read.
    OrderedTextMap variables;
    for (const auto& [name, value] : request.parsedVariables()) variables.set(name, value);
    const ScriptContextBuilder builder;
    if (kind == ScriptKind::preRequest)
        return builder.buildPreScriptContext(std::nullopt, std::nullopt, std::nullopt, request, 0, variables);
    return builder.buildPostScriptContext(std::nullopt, std::nullopt, std::nullopt, request, 0, variables,
                                          sampleScriptResponse());
}

RequestScriptsScreen::RequestScriptsScreen(CodeForgeEditorServices editors, RequestTabBloc& bloc,
                                           std::shared_ptr<ExecuteHierarchicalScriptsUseCase> scripts, QWidget* parent)
    : Themed<QWidget>(parent), editors_(editors), bloc_(bloc), scripts_(std::move(scripts)) {
    setObjectName(QStringLiteral("requestScriptsScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The panel has to exist before the subscription, since render() uses panel_ without checking
    // it.
    makePanel();
    subscription_ = bloc_.listen([this](const RequestTabState& state) { render(state); });
}

// A fresh panel: back on the pre-request script, its console closed.
void RequestScriptsScreen::makePanel() {
    // On the first call this deletes a null pointer, which does nothing. Later, Qt takes the
    // deleted widget out of the layout by itself.
    delete panel_;
    panel_ = new ScriptsTabView(
        editors_,
        {.onPreScriptChanged = [this](const QString& text) { bloc_.add(UpdatePreScript{text.toStdString()}); },
         .onPostScriptChanged = [this](const QString& text) { bloc_.add(UpdatePostScript{text.toStdString()}); },
         .onRunScript = [this](ScriptKind kind) { run(kind); },
         .onClearConsole = [this] { bloc_.add(ClearConsoleEntries{}); },
         .onSkipParentScriptsChanged = [this](bool on) { bloc_.add(UpdateSkipParentScripts{on}); }},
        this);
    layout()->addWidget(panel_);
    ++generation_;
    // The new panel is filled from the current state at once, as no state change may follow.
    // Taking over the revision keeps the next render() from replacing this panel again.
    const auto& state = bloc_.state();
    shownRevision_ = state.syncRevision;
    panel_->setInputs(state.draft.prescript, state.draft.postscript, state.consoleEntries,
                      state.draft.skipParentScripts);
}

void RequestScriptsScreen::render(const RequestTabState& state) {
    // An outside replacement of the scripts (a sync, another window) starts the panel afresh;
    // the user's own edits never do.
    const bool replaced = state.syncRevision != shownRevision_ &&
                          (panel_->editor(ScriptKind::preRequest)->text() != q(state.draft.prescript) ||
                           panel_->editor(ScriptKind::postResponse)->text() != q(state.draft.postscript));
    // The revision is noted even when the scripts were equal. If it goes from 3 to 4 with the same
    // text, the panel stays, and later typing under revision 4 is not mistaken for an outside
    // replacement.
    shownRevision_ = state.syncRevision;
    if (replaced) return makePanel();
    panel_->setInputs(state.draft.prescript, state.draft.postscript, state.consoleEntries,
                      state.draft.skipParentScripts);
}

void RequestScriptsScreen::run(ScriptKind kind) {
    // A second press during a run is dropped, and without a use case nothing runs.
    if (running_ || !scripts_) return;
    // A copy, so edits made during the run do not reach the worker.
    const RequestData draft = bloc_.state().draft;
    const std::string script = kind == ScriptKind::preRequest ? draft.prescript : draft.postscript;
    if (blank(q(script))) return;
    running_ = true;
    const auto source = kind == ScriptKind::preRequest ? ConsoleSource::requestPre : ConsoleSource::requestPost;
    const std::string title = kind == ScriptKind::preRequest ? "pre-request" : "post-response";
    bloc_.add(AddConsoleEntries{{ConsoleEntry(ConsoleLevel::info, "Running " + title + " script...", source)}});
    // The worker holds its own reference and captures no `this`, so the use case lives on if the
    // screen is closed during the run.
    auto scripts = scripts_;
    runInBackground([scripts, kind, draft, script, source] {
        return runScriptOnItsOwn(*scripts, kind, ScriptWithSource{.source = ScriptSource::request, .script = script},
                                 dryRunContext(kind, draft), source);
    }).then(this, [this, alive = std::weak_ptr<bool>(alive_)](const std::vector<ConsoleEntry>& lines) {
        // alive_ goes with the screen; the check has to come before any member is touched.
        if (alive.expired()) return;
        running_ = false;
        bloc_.add(AddConsoleEntries{lines});
    });
}

}  // namespace tolvo
