#pragma once

#include <QString>
#include <QWidget>

#include <algorithm>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "core/broadcast_channel.h"
#include "model/workspace/workspace_records.h"
#include "presentation/theme/themed.h"
#include "services/context/context_switching_state.h"

class QScrollArea;
class QVBoxLayout;

namespace tolvo {

// What the organization and workspace pickers open outside themselves, after they have closed.
// A hook left empty makes its row only close the picker.
struct ContextPickerActions {
    // Shows the switch overlay over `progress`, then runs `start` a moment later; none: `start`
    // runs at once without an overlay.
    std::function<void(ContextSwitchType, BroadcastChannel<ContextSwitchingState>& progress,
                       std::function<void()> start)>
        switchContext{};
    std::function<void()> createOrganization{};
    // The organization management dialog, preselecting one organization or none.
    std::function<void(std::optional<std::int64_t> organizationId)> manageOrganizations{};
    // The create-workspace dialog in the active organization, or in the personal space.
    std::function<void(std::optional<std::int64_t> organizationId)> createWorkspace{};
    std::function<void(std::int64_t workspaceId)> importInto{};
    // The workspace management dialog, preselecting one workspace or none.
    std::function<void(std::optional<Workspace> workspace)> manageWorkspaces{};
};

// Earlier creation first; a pair whose creation times cannot both be read goes by name.
template <class T>
std::vector<T> inCreationOrder(std::vector<T> items, std::optional<std::int64_t> (*readTime)(const std::string&)) {
    std::stable_sort(items.begin(), items.end(), [readTime](const T& a, const T& b) {
        const auto ta = readTime(a.createdAt);
        const auto tb = readTime(b.createdAt);
        if (ta && tb) return *ta < *tb;
        return a.name < b.name;
    });
    return items;
}
// Milliseconds since the epoch of an ISO 8601 date and time; none when it does not parse.
std::optional<std::int64_t> readIsoTime(const std::string& text);

// Takes a card's old body out of view and deletes it once the event being delivered has returned:
// the row whose click or key led to the new body may still be inside its handler. Until then it
// stays a hidden child of `owner`, so it never outlives the card.
void retireBody(QWidget* body, QWidget* owner);

// One row of a picker card: hover and keyboard focus look alike; the active row is tinted. A row
// that is not `interactive` shows no shade and ignores clicks.
class PickerRow : public Themed<QWidget> {
public:
    PickerRow(bool active, std::function<bool()> focused, QWidget* parent);
    std::function<void()> onTap;
    bool interactive = true;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    bool active_;
    std::function<bool()> focused_;
    bool pressed_ = false;
};

// Where a context list comes from, as its title line tells it.
struct ListSyncFacts {
    bool stale = false;
    bool refreshing = false;
    std::optional<QString> lastUpdated{};  // the list state's age text, none when it has none
};

// The title line's note: "Offline" for a stale list not being refreshed, "Syncing..." while one
// is, "Not synced" without an age, else the age behind `agePrefix`.
QString syncNoteOf(const ListSyncFacts& facts, const QString& agePrefix);

// The card of the organization and workspace pickers: a title line, a scrolling list of rows
// and action rows below it, all reached with the arrow keys (wrapping round) and chosen with
// Enter or Space; Escape dismisses. Subclasses fill the card in `render` and the items' actions
// in display order.
class ContextListPicker : public Themed<QWidget> {
public:
    static constexpr int kMaxHeight = 500;
    static constexpr int kListMin = 52;
    static constexpr int kListMax = 200;

    int focusedIndex() const { return focused_; }
    int itemCount() const { return static_cast<int>(actions_.size()); }
    // The row of a keyboard item, list rows and action rows alike.
    QWidget* rowOf(int index) const;
    QScrollArea* listArea() const { return list_; }

protected:
    ContextListPicker(std::function<void()> onDismiss, int width, QWidget* parent);

    virtual void render() = 0;
    void rebuild();
    void dismiss();
    // Starts a fresh card; the list rows go into `listColumn()`, the rest into `column()`.
    void beginCard();
    void endCard();
    QVBoxLayout* column() const { return column_; }
    QVBoxLayout* listColumn() const { return listColumn_; }
    void addDivider(QVBoxLayout* into);
    void addTitleLine(const QString& title, const ListSyncFacts& facts, const QString& agePrefix);
    void addEmptyBlock(char32_t icon, const QString& title, const QString& hint, bool loading);
    struct RowSpec {
        int index = 0;
        char32_t icon = 0;
        QColor iconColor{};
        QString title{};
        QString subtitle{};
        bool active = false;
        bool interactive = true;
        QString objectName{};
        std::function<void()> onTap{};
    };
    // A list row in `into`; trailing widgets are added after its title column.
    PickerRow* addRow(QVBoxLayout* into, const RowSpec& spec, const std::vector<QWidget*>& trailing = {});
    PickerRow* addActionRow(int index, char32_t icon, const QString& label, bool enabled, const QString& objectName,
                            std::function<void()> onTap);
    // Runs after the picker has gone, on the event loop of `context`.
    static void afterFrame(QObject* context, std::function<void()> work);

    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void onThemeChanged() override { rebuild(); }

    int focused_ = 0;
    std::vector<std::function<void()>> actions_;

private:
    void moveFocus(int step);

    std::function<void()> onDismiss_;
    std::map<int, QWidget*> rows_;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    QScrollArea* list_ = nullptr;
};

}  // namespace tolvo
