#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/timer.h"
#include "features/scripts/data/models/console_entry.h"
#include "features/scripts/data/models/script_context.h"
#include "features/scripts/data/models/script_templates.h"
#include "features/scripts/domain/usecases/execute_hierarchical_scripts_use_case.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/code_editor/code_forge_editor.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tolvo {

enum class ScriptKind { preRequest, postResponse };

// "Script Snippets": the snippets of one kind of script, searched and grouped by category (a
// click on a category's header folds it), the selected one previewed with its syntax coloured;
// "Insert" hands it back, a double click at once.
class ScriptSnippetPickerDialog : public Themed<QDialog> {
public:
    ScriptSnippetPickerDialog(ScriptKind kind, QWidget* parent = nullptr);
    QLineEdit* search() const { return search_; }
    QListWidget* list() const { return list_; }
    QPlainTextEdit* preview() const { return preview_; }
    QLabel* previewEmpty() const { return previewEmpty_; }
    QLabel* noMatches() const { return noMatches_; }
    QLabel* categoryBadge() const { return categoryBadge_; }
    QPushButton* insertButton() const { return insert_; }
    std::optional<ScriptTemplate> chosen() const { return chosen_; }
    // The header item of a category in the list, or null while it has no match.
    QListWidgetItem* categoryHeader(ScriptTemplateCategory category) const;
    // Shows the dialog modally (tests answer it through ModalDialogs).
    static std::optional<ScriptTemplate> pick(ScriptKind kind, QWidget* parent);

protected:
    void onThemeChanged() override;

private:
    void fill();
    void select(const std::optional<ScriptTemplate>& snippet);
    void renderPreview();

    ScriptTemplateType type_;
    QLineEdit* search_;
    QListWidget* list_;
    QLabel* noMatches_;
    QWidget* previewPane_;
    QLabel* previewEmpty_;
    QWidget* previewHead_;
    QLabel* categoryBadge_;
    QPlainTextEdit* preview_;
    QPushButton* insert_;
    std::set<ScriptTemplateCategory> collapsed_;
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

// One script run on its own, outside any send (the "Test script" of a scripts panel): the
// script's console lines, each given `source` when it carries none, then "Script completed in
// <n>ms" or "Script error: <message>"; a single "Failed to run script: <text>" line when it could
// not be run at all. Blocks: call it from a worker.
std::vector<ConsoleEntry> runScriptOnItsOwn(const ExecuteHierarchicalScriptsUseCase& scripts, ScriptKind kind,
                                            ScriptWithSource script, const ScriptExecutionContext& context,
                                            ConsoleSource source);
// What a post-response script sees in such a run: 200 "OK", a small JSON body, 100 ms.
ResponseForScript sampleScriptResponse();

}  // namespace tolvo
