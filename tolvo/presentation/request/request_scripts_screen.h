#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/timer.h"
#include "features/scripts/data/models/console_entry.h"
#include "features/scripts/data/models/script_templates.h"
#include "features/scripts/domain/usecases/execute_hierarchical_scripts_use_case.h"
#include "presentation/request/request_tab_bloc.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/code_editor/code_forge_editor.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tolvo {

enum class ScriptKind { preRequest, postResponse };

// The snippets of one kind of script, searched and grouped by category; the chosen one, or none.
class ScriptSnippetPickerDialog : public Themed<QDialog> {
public:
    ScriptSnippetPickerDialog(ScriptKind kind, QWidget* parent = nullptr);
    QLineEdit* search() const { return search_; }
    QListWidget* list() const { return list_; }
    QPlainTextEdit* preview() const { return preview_; }
    std::optional<ScriptTemplate> chosen() const { return chosen_; }
    // Shows the dialog modally (tests answer it through ModalDialogs).
    static std::optional<ScriptTemplate> pick(ScriptKind kind, QWidget* parent);

private:
    void fill();

    ScriptTemplateType type_;
    QLineEdit* search_;
    QListWidget* list_;
    QPlainTextEdit* preview_;
    std::optional<ScriptTemplate> chosen_;
};

// The panel in which the pre-request and post-response scripts of a node are written: the
// switch between them, "Skip parent" (requests only), the snippet picker, "Test script" and the
// console. It shows what its host gives and reports every edit, run and clear back.
class ScriptsTabView : public Themed<QWidget> {
public:
    struct Props {
        std::function<void(const QString&)> onPreScriptChanged{};
        std::function<void(const QString&)> onPostScriptChanged{};
        std::function<void(ScriptKind)> onRunScript{};
        std::function<void()> onClearConsole{};
        std::function<void(bool)> onSkipParentScriptsChanged{};  // none: no "Skip parent" control
    };
    ScriptsTabView(CodeForgeEditorServices editors, Props props, QWidget* parent = nullptr);

    // The host's texts and console; an editor takes a text only when it differs from its own.
    void setInputs(const std::string& preScript, const std::string& postScript,
                   const std::vector<ConsoleEntry>& console, bool skipParentScripts);

    ScriptKind selected() const { return selected_; }
    void select(ScriptKind kind);
    CodeForgeEditor* editor(ScriptKind kind) const { return kind == ScriptKind::preRequest ? pre_ : post_; }
    QPushButton* segment(ScriptKind kind) const { return kind == ScriptKind::preRequest ? preTab_ : postTab_; }
    QCheckBox* skipParent() const { return skip_; }
    QToolButton* snippetButton() const { return snippet_; }
    QToolButton* testButton() const { return test_; }
    QToolButton* consoleButton() const { return console_; }
    QToolButton* clearButton() const { return clear_; }
    QToolButton* copyButton() const { return copy_; }
    QPlainTextEdit* consoleText() const { return consoleText_; }
    bool consoleShown() const { return consoleShown_; }
    // The console as "Copy logs" puts it on the clipboard.
    static QString consoleAsText(const std::vector<ConsoleEntry>& entries);
    void insertSnippet(const ScriptTemplate& snippet);

protected:
    void onThemeChanged() override;

private:
    void renderToolbar();
    void renderConsole();
    void showConsole(bool shown);

    Props props_;
    TimerFactory* timers_;
    std::unique_ptr<Timer> copied_;  // "Copied!" shows until it fires
    ScriptKind selected_ = ScriptKind::preRequest;
    bool consoleShown_ = false;
    std::vector<ConsoleEntry> entries_;
    QPushButton* preTab_;
    QPushButton* postTab_;
    QCheckBox* skip_ = nullptr;
    QToolButton* snippet_;
    QToolButton* test_;
    QToolButton* console_;
    QStackedWidget* editors_;
    CodeForgeEditor* pre_;
    CodeForgeEditor* post_;
    QWidget* consolePanel_;
    QLabel* consoleEmpty_;
    QPlainTextEdit* consoleText_;
    QToolButton* wrap_;
    QToolButton* copy_;
    QToolButton* clear_;
};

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
    static ResponseForScript sampleResponse();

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
