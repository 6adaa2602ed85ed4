#pragma once

#include <QScrollArea>
#include <QStackedWidget>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "core/preferences_store.h"
#include "core/timer.h"
#include "presentation/bloc/sync/pending_changes_bloc.h"
#include "presentation/bloc/sync/sync_bloc.h"
#include "presentation/sync/sync_widgets.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/dialogs.h"

namespace tolvo {

class SyncCoordinator;

// What the sync dialog works with; the shell's sync button passes them.
struct SyncDialogServices {
    SyncBloc* sync = nullptr;                                      // app-wide, never closed here
    SyncCoordinator* coordinator = nullptr;                        // the next automatic run
    PreferencesStore* preferences = nullptr;                       // the automatic-sync interval
    std::function<std::shared_ptr<WorkspaceDatabase>()> database;  // fails when no workspace is open
    // Makes the environments panel reload the workspace's environments (after a discard touched them).
    std::function<void(std::int64_t workspaceId)> reloadEnvironments;
    CollectionEventBus* collections = nullptr;
    EnvironmentEventBus* environments = nullptr;
    const Clock* clock = nullptr;
    TimerFactory* timers = nullptr;
};

class ChipButton;
class TextAction;

// The window in which the user looks at and steers cloud sync of the current workspace: a main
// view (status, the first pending changes, the automatic-sync interval with its countdown, and
// push-only, pull-only and discard-all) and an all-changes view with selection. Its pending-changes
// state holder lives exactly as long as the dialog.
class SyncDialog : public ContentDialog {
public:
    SyncDialog(std::int64_t workspaceId, SyncDialogServices services, QWidget* parent);
    ~SyncDialog() override;

    // Opens the dialog modally and returns when it has closed.
    using ContentDialog::show;
    static void show(QWidget* context, SyncDialogServices services, std::int64_t workspaceId);

    PendingChangesBloc& pendingChanges() { return *pending_; }
    bool showsAllChanges() const;
    QString titleText() const;
    ButtonWidget* syncNowButton() const { return syncNow_; }
    SyncStatusCard* statusCard() const { return card_; }
    std::vector<PendingChangeRow*> previewRows() const;
    std::vector<PendingChangeRow*> allChangesRows() const;
    QWidget* viewAllLink() const { return viewAll_; }
    QWidget* advancedHeader() const { return advancedHeader_; }
    bool isAdvancedExpanded() const { return expanded_; }
    CompactActionButton* pushButton() const { return push_; }
    CompactActionButton* pullButton() const { return pull_; }
    CompactActionButton* discardAllButton() const { return discardAll_; }
    std::vector<ChipButton*> intervalChips() const { return chips_; }
    QString countdownText() const;
    QString lastSyncedText() const;
    std::int64_t secondsShown() const { return secondsRemaining_; }
    TextAction* selectAllAction() const { return selectAll_; }
    QString selectionText() const;
    ButtonWidget* backButton() const { return back_; }
    ButtonWidget* discardSelectedButton() const { return discardSelected_; }
    std::vector<QString> groupHeadings() const;
    QWidget* allChangesEmptyState() const { return allEmpty_; }

    void navigateToAllChanges();
    void navigateBack();

private:
    QWidget* buildMainView();
    QWidget* buildAllChangesView();
    QWidget* buildAutoSyncSection(QWidget* parent);
    QWidget* buildAdvancedSection(QWidget* parent);

    void onSyncState();
    void onPendingState();
    void refreshActions();
    void rebuildPreview();
    void rebuildAllChanges();
    void refreshAdvanced();
    void refreshAutoSync();
    void selectInterval(std::optional<std::int64_t> seconds);
    void startTickWatcher();
    void refreshSecondsRemaining();
    void confirmDiscardAll();
    void confirmDiscardSelected();
    bool isSyncing() const;
    bool isOffline() const;

    std::int64_t workspaceId_;
    SyncDialogServices services_;
    std::unique_ptr<PendingChangesBloc> pending_;
    bool wasSyncing_ = false;

    DialogTitleBar* titleBar_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* main_ = nullptr;
    QScrollArea* mainScroll_ = nullptr;
    SyncStatusCard* card_ = nullptr;
    QWidget* preview_ = nullptr;
    QWidget* viewAll_ = nullptr;
    QWidget* autoSync_ = nullptr;
    TextLabel* countdown_ = nullptr;
    TextLabel* lastSynced_ = nullptr;
    QWidget* lastSyncedRow_ = nullptr;
    std::vector<ChipButton*> chips_;
    std::optional<std::int64_t> interval_;
    bool intervalLoaded_ = false;
    std::int64_t secondsRemaining_ = 0;
    std::unique_ptr<Timer> tick_;
    QWidget* advancedHeader_ = nullptr;
    QWidget* advancedContent_ = nullptr;
    bool expanded_ = false;
    CompactActionButton* push_ = nullptr;
    CompactActionButton* pull_ = nullptr;
    CompactActionButton* discardAll_ = nullptr;
    QWidget* mainActions_ = nullptr;
    ButtonWidget* syncNow_ = nullptr;

    QWidget* all_ = nullptr;
    QWidget* allBody_ = nullptr;
    QWidget* allEmpty_ = nullptr;
    QWidget* toolbar_ = nullptr;
    TextLabel* selection_ = nullptr;
    TextAction* selectAll_ = nullptr;
    QWidget* groups_ = nullptr;
    QWidget* allActions_ = nullptr;
    ButtonWidget* back_ = nullptr;
    ButtonWidget* discardSelected_ = nullptr;
};

}  // namespace tolvo
