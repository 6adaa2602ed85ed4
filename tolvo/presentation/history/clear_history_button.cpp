/*
 * Keeps a delete button in step with the history state and turns a confirmed click into one
 * delete-all event. The history listener and the theme change both lead to render, which reads the
 * current state again instead of using the one it is notified with. The button removes no entries
 * itself; it hands the event to the history state holder.
 */
#include "presentation/history/clear_history_button.h"

#include <QPointer>

#include "core/required.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/dialogs.h"

namespace tolvo {

namespace {

// A day group may be present yet empty, so the items decide, not the number of groups. A state
// that is not loaded counts as having no entries.
bool hasEntries(const HistoryState& state) {
    const auto* loaded = std::get_if<HistoryLoaded>(&state);
    if (!loaded) return false;
    for (const auto& group : loaded->groups)
        if (!group.items.empty()) return true;
    return false;
}

}  // namespace

ClearAllHistoryButton::ClearAllHistoryButton(HistoryBloc* history, CurrentWorkspaceBloc* workspace, QWidget* parent)
    : Themed<GlyphButton>(glyph::kDelete, 16, 6, parent), history_(history), workspace_(workspace) {
    requireDependency(history_, "ClearAllHistoryButton", "the history state holder");
    requireDependency(workspace_, "ClearAllHistoryButton", "the current workspace state holder");
    setObjectName(QStringLiteral("clearAllHistory"));
    setAccessibleName(QStringLiteral("Clear all history"));
    setToolTip(QStringLiteral("Clear all history"));
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { confirmAndClear(); });
    subscriptions_.push_back(history_->listen([this](const HistoryState&) { render(); }));
    render();
}

void ClearAllHistoryButton::render() {
    const bool enabled = hasEntries(history_->state());
    setEnabled(enabled);
    // Dimmed while there is nothing to clear.
    setColor(enabled ? (isDarkTheme() ? QColor(Qt::white) : QColor(0x1A, 0x1A, 0x1A)) : QColor(0x8A, 0x8A, 0x8A));
}

void ClearAllHistoryButton::confirmAndClear() {
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&workspace_->state());
    if (!loaded) return;
    const auto workspaceId = loaded->workspace.id;
    // The id was copied before the question, so a workspace switch while it is open does not
    // redirect the deletion. The guarded pointer turns null if the button is destroyed meanwhile.
    QPointer<ClearAllHistoryButton> self(this);
    const auto confirmed = CommonDeletionDialog::show(
        window(), QStringLiteral("Clear All History"),
        QStringLiteral("Are you sure you want to delete all history items for this workspace? This action cannot be "
                       "undone."));
    if (self && confirmed.value_or(false)) history_->add(DeleteAllHistoryEvent{workspaceId});
}

}  // namespace tolvo
