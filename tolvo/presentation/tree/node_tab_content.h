#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/broadcast_channel.h"
#include "core/events/event_buses.h"
#include "core/timer.h"
#include "features/scripts/domain/usecases/execute_hierarchical_scripts_use_case.h"
#include "network/auth_tester.h"
#include "presentation/common/bloc/variable_scope_bloc.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/common/variable_options_feed.h"
#include "presentation/theme/themed.h"
#include "presentation/tree/bloccollection/collection_bloc.h"
#include "presentation/tree/node_auth_bloc.h"
#include "presentation/workspace/current_workspace_bloc.h"

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace tolvo {

class TextLabel;
class GlyphView;
class NodeBreadcrumb;
class ButtonWidget;
class ScriptsTabView;
class VariablesEditorView;
class McpAuditRepository;
class RequestSettingsRepository;
class Clock;
enum class ScriptKind;

struct NodeTabDependencies {
    CollectionBloc* collections = nullptr;           // required
    TabsBloc* tabs = nullptr;                        // required
    CurrentWorkspaceBloc* workspace = nullptr;       // required
    CollectionEventBus* collectionEvents = nullptr;  // required: rename and sync notices
    TimerFactory* timers = nullptr;                  // required: the script editors
    // Runs "Test script" of the Scripts page; none: the page runs nothing.
    std::shared_ptr<ExecuteHierarchicalScriptsUseCase> scripts{};
    std::function<std::int64_t()> userId{};  // the signed-in user's id (orders of new variables); none: 0
    // The Runner page of the node (its presets); none: the tab has no Runner sub-tab.
    std::function<QWidget*(std::int64_t nodeId, NodeType kind, const QString& name, std::int64_t workspaceId,
                           QWidget* host)>
        runnerPage{};
    // Whether the node has runner presets: `onChange` hears it once known and after every change,
    // until the returned handle goes; none: the Runner sub-tab has no dot.
    std::function<std::shared_ptr<void>(std::int64_t nodeId, NodeType kind, std::int64_t workspaceId,
                                        std::function<void(bool hasPresets)> onChange)>
        watchRunnerPresets{};
    // "Run All": opens the runner for the node, calling `onRunStarted` when a run starts from it;
    // none: no button.
    std::function<void(std::int64_t nodeId, NodeType kind, const QString& name, std::int64_t workspaceId, QWidget* host,
                       std::function<void()> onRunStarted)>
        runAll{};
    // "Export Collection" of a collection's overview (collection id, name, workspace id); none: no
    // such button.
    std::function<void(QWidget* host, std::int64_t collectionId, const QString& name, std::int64_t workspaceId)>
        exportCollection{};
    // "Readiness" of a collection's overview: the agent-readiness reports of the collection (its id
    // and name); none: no such button.
    std::function<void(QWidget* host, std::int64_t collectionId, const QString& name)> openReadiness{};
    // The node's auth holder reads and stores through it, and the collection's shared-with-AI
    // flag is read from it; none: no Authentication sub-tab.
    std::shared_ptr<CollectionRepository> repository{};
    VariableInputServices inputs{};     // the auth editors' inputs
    VariableScopeDependencies scope{};  // the node's variables offered in them
    // A collection's request settings (its Settings sub-tab); none: no Settings sub-tab.
    std::shared_ptr<RequestSettingsRepository> requestSettings{};
    // The AI activity of a collection shared with AI (its AI Audit sub-tab); none: no such sub-tab.
    std::shared_ptr<McpAuditRepository> audit{};
    const Clock* clock = nullptr;  // the AI activity's ages; required with `audit`
};

// The body of a collection or folder tab: a header with the node's name (and "Local Only" for
// users who cannot edit) above a row of sub-tabs and the page of the selected one. Only that
// page exists; leaving it drops what it held. Everything it shows comes from the tree's state
// holder, which it asks for the node's overview, scripts and variables.
class NodeTabContent : public Themed<QWidget> {
public:
    enum Page { overview, authentication, variables, scripts, runner, settings, aiAudit };

    // `knownName` (the tab's title) stands in for the node's name until its overview arrives.
    NodeTabContent(NodeType kind, std::int64_t nodeId, NodeTabDependencies deps,
                   std::optional<std::string> knownName = std::nullopt, QWidget* parent = nullptr);
    ~NodeTabContent() override;

    std::int64_t nodeId() const { return nodeId_; }
    NodeType kind() const { return kind_; }
    QString title() const;
    Page page() const { return page_; }
    void selectPage(Page page);
    // None when the tab has no such sub-tab.
    QAbstractButton* subTabButton(Page page) const;
    bool canEdit() const;
    // Whether a sub-tab's label carries the dot that says it holds something.
    bool hasDot(Page page) const;
    // A folder's header: the names from its collection down to it, each ancestor a link to its tab.
    NodeBreadcrumb* breadcrumb() const { return breadcrumb_; }
    ButtonWidget* runAllButton() const { return runAll_; }
    NodeAuthHolder* authHolder() const { return auth_.get(); }
    // The authentication tester of the tab, made with its auth holder.
    AuthTester* authTester() const { return authTester_.get(); }
    bool sharedWithAi() const { return sharedWithAi_; }

protected:
    void onThemeChanged() override;
    void showEvent(QShowEvent* event) override;

private:
    void render();
    // The Variables and Scripts pages ask for the node's data when they show: the tree's holder
    // keeps one node's at a time, and another tab may have taken it.
    void loadPageData();
    void loadBreadcrumb();
    void onNodeRenamed(const NodeRenamed& renamed);
    void openAncestor(std::int64_t ancestorId);
    void buildPage();
    QWidget* buildOverview();
    QWidget* buildVariables();
    QWidget* buildScripts();
    void renderOverview(const CollectionLoaded& s);
    void renderVariables(const CollectionLoaded& s);
    void renderScripts(const CollectionLoaded& s);
    void runScript(ScriptKind kind);
    void saveName();
    void setEditing(bool editing);
    void exportCollection();
    void openReadiness();
    void showMessage(const QString& text, bool error);
    void confirmDelete();
    void duplicate();
    void runAll();
    void buildSubTabs();
    void refreshSharedWithAi();
    void watchPresets();
    QWidget* buildSettings();
    std::optional<std::int64_t> workspaceId() const;
    QString kindWord() const;  // "Collection" or "Folder"
    bool ownAuth() const;

    NodeType kind_;
    std::int64_t nodeId_;
    NodeTabDependencies deps_;
    Page page_ = overview;
    std::optional<std::string> name_;
    std::optional<CollectionItemModel> lastOverview_;
    std::optional<std::string> variablesText_;
    std::optional<std::string> preScript_;
    std::optional<std::string> postScript_;
    int syncRevision_ = -1;
    std::vector<Subscription> subscriptions_;
    // A folder's breadcrumb text and its ancestors (nearest first), none until they arrived.
    std::string breadcrumbText_;
    std::optional<std::vector<std::int64_t>> ancestorIds_;

    GlyphView* icon_ = nullptr;
    TextLabel* title_ = nullptr;
    NodeBreadcrumb* breadcrumb_ = nullptr;
    QWidget* badge_ = nullptr;
    ButtonWidget* runAll_ = nullptr;
    QScrollArea* strip_ = nullptr;
    QHBoxLayout* bar_ = nullptr;
    std::vector<std::pair<Page, QAbstractButton*>> subTabs_;
    std::unique_ptr<NodeAuthHolder> auth_;
    std::unique_ptr<AuthTester> authTester_;
    bool authSelectionDone_ = false;
    bool sharedWithAi_ = false;
    bool hasPresets_ = false;
    std::shared_ptr<void> presetsWatch_;
    QVBoxLayout* pageArea_ = nullptr;
    QPointer<QWidget> pageWidget_;

    // Overview
    QPointer<QWidget> nameRow_;
    QPointer<TextLabel> nameText_;
    QPointer<QWidget> editRow_;
    QPointer<QLineEdit> nameField_;
    QPointer<ButtonWidget> editButton_;
    QPointer<QLabel> message_;
    bool editing_ = false;
    // Variables and Scripts: each made afresh when the node's stored data was reloaded from outside.
    QPointer<VariablesEditorView> variablesEditor_;
    QPointer<ScriptsTabView> scriptsPanel_;
    // The node's texts in the state the scripts panel last rendered (pre, post).
    std::pair<std::string, std::string> panelScripts_;
    QPointer<TextLabel> scriptsError_;
    bool running_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
