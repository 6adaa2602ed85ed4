#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "presentation/bloc/history/history_bloc.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/theme/themed.h"
#include "presentation/workspace/current_workspace_bloc.h"

class QMenu;
class QScrollArea;

namespace tolvo {

class CollectionBloc;
class CollectionRepository;

// Where a request saved from the history goes, as the collection picker answers.
struct HistorySaveTarget {
    std::int64_t parentId = 0;
    std::string requestName;
};

struct HistoryViewDependencies {
    HistoryBloc* history = nullptr;             // required
    TabsBloc* tabs = nullptr;                   // required
    CurrentWorkspaceBloc* workspace = nullptr;  // required
    // "Save Request": the picker of a collection or folder (proposed name, workspace id), none when
    // cancelled; the repository the request is created through; the tree refreshed afterwards.
    // Without a picker or repository "Save Request" does nothing.
    std::function<std::optional<HistorySaveTarget>(QWidget*, const std::string&, std::int64_t)> pickCollection{};
    std::shared_ptr<CollectionRepository> collections{};
    CollectionBloc* tree = nullptr;
};

// The sidebar's history section: the sent requests of the current workspace grouped by day, with
// collapsible day headers, keyboard navigation and a menu to save an entry into a collection or
// delete it. It renders the history state holder and sends it events; the groups folded away
// are the only thing it remembers, and only until the next load.
class HistoryView : public Themed<QWidget> {
public:
    static constexpr int kMenuWidth = 160;
    static constexpr int kMenuHeight = 80;  // assumed for placement

    explicit HistoryView(HistoryViewDependencies deps, QWidget* parent = nullptr);
    ~HistoryView() override;

    // The mounted view, if any; the statics act on it and do nothing without one.
    static HistoryView* current();
    static void requestListFocus();
    static bool hasFocusStatic();

    // The menu's top-left corner for a right-click at `at` in a window of `window` size.
    static QPoint menuPosition(QPoint at, QSize window);

    std::optional<std::int64_t> keyboardCursor() const { return cursor_; }
    std::optional<std::int64_t> menuTarget() const { return menuTarget_; }
    QMenu* contextMenu() const;
    QWidget* rowOf(std::int64_t id) const;
    QWidget* headerOf(const std::string& dateKey) const;
    bool isSelected(std::int64_t id) const;
    bool isOutlined(std::int64_t id) const;
    bool isCollapsed(const std::string& dateKey) const { return collapsed_.contains(dateKey); }
    void openContextMenu(std::int64_t id, const QPoint& globalPos);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void onThemeChanged() override;

private:
    void reload();
    void render();
    void refreshRows();
    QWidget* buildList(const HistoryLoaded& loaded, QWidget* parent);
    QWidget* buildHeader(const HistoryGroupModel& group, QWidget* parent);
    QWidget* buildRow(const HistoryItemModel& item, QWidget* parent);
    QWidget* buildMessage(char32_t icon, const QString& name, const QString& title, const QString& text,
                          const QString& button, std::function<void()> action, QWidget* parent);
    std::optional<std::int64_t> workspaceId() const;
    std::optional<std::int64_t> activeHistoryTab() const;
    std::vector<HistoryItemModel> visibleItems() const;
    std::optional<HistoryItemModel> itemOf(std::int64_t id) const;
    void toggleGroup(const std::string& dateKey);
    void clickItem(const HistoryItemModel& item);
    void openItem(const HistoryItemModel& item);
    void confirmDelete(const HistoryItemModel& item);
    void saveRequestToCollection(const HistoryItemModel& item);
    void closeContextMenu();
    void moveCursorTo(const HistoryItemModel& item);

    HistoryViewDependencies deps_;
    std::optional<std::int64_t> cursor_;
    // The keys, not the pointer, brought the focus: entries read while it stays get the cursor.
    bool keyboardFocus_ = false;
    std::optional<std::int64_t> menuTarget_;
    QPointer<QMenu> menu_;
    std::set<std::string> collapsed_;
    std::optional<HistoryState> lastState_;
    bool shownBefore_ = false;

    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    std::map<std::int64_t, QWidget*> rows_;
    std::map<std::string, QWidget*> headers_;
};

}  // namespace tolvo
