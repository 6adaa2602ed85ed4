#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "presentation/bloc/environments/environment_bloc.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/theme/themed.h"
#include "presentation/workspace/current_workspace_bloc.h"

class QMenu;
class QVBoxLayout;
class QScrollArea;

namespace tolvo {

class EditableTextView;

struct EnvironmentsListDependencies {
    EnvironmentBloc* environments = nullptr;    // required
    TabsBloc* tabs = nullptr;                   // required
    CurrentWorkspaceBloc* workspace = nullptr;  // required
    // Opens the export dialog of one environment (id, name, workspace id); none: "Export" does nothing.
    std::function<void(QWidget*, std::int64_t, const std::string&, std::int64_t)> exportEnvironment{};
};

// The environments section of the sidebar: the current workspace's environments, opened in tabs,
// created inline, renamed, duplicated, exported and deleted. Everything it lists comes from the
// environment list state holder and every change goes to it as an event.
class EnvironmentsListView : public Themed<QWidget> {
public:
    static constexpr std::int64_t kCreateRowId = -1;

    explicit EnvironmentsListView(EnvironmentsListDependencies deps, QWidget* parent = nullptr);
    ~EnvironmentsListView() override;

    // The mounted panel, if any; the statics act on it and do nothing without one.
    static EnvironmentsListView* current();
    static void requestListFocus();
    static bool hasFocusStatic();
    static void renameSelectedStatic();
    static void duplicateSelectedStatic();

    void startCreatingEnvironment();
    bool listHasFocus() const;
    std::optional<std::int64_t> keyboardCursor() const { return cursor_; }
    std::optional<std::int64_t> menuTarget() const { return menuTarget_; }
    std::optional<EnvironmentModel> selectedEnvironment() const { return selected_; }
    bool hasCreateRow() const { return createRow_.has_value(); }
    QMenu* contextMenu() const;
    // The row of an environment (kCreateRowId for the create row), if shown.
    QWidget* rowOf(std::int64_t id) const;
    EditableTextView* editorOf(std::int64_t id) const;
    bool isHighlighted(std::int64_t id) const;
    void openContextMenu(std::int64_t id, const QPoint& globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void onThemeChanged() override;

private:
    void render();
    void onState(const EnvironmentListState& state);
    void renderList(const std::vector<EnvironmentModel>& list);
    QWidget* buildRow(const EnvironmentModel& env, QWidget* parent);
    QWidget* buildEmptyState(QWidget* parent);
    std::vector<EnvironmentModel> shownList() const;
    std::optional<std::int64_t> workspaceId() const;
    bool canEdit() const;
    std::optional<std::int64_t> activeEnvironmentTab() const;
    void selectEnvironment(const EnvironmentModel& env);
    void openTab(const EnvironmentModel& env);
    void beginRename(std::int64_t id);
    void submitRename(std::int64_t id, const QString& text);
    void endRename(std::int64_t id);
    void submitCreate(const QString& text);
    void cancelCreate();
    void deleteEnvironment(const EnvironmentModel& env);
    void exportEnvironment(const EnvironmentModel& env);
    void closeContextMenu();
    void moveCursorTo(int index, const std::vector<EnvironmentModel>& list);

    EnvironmentsListDependencies deps_;
    std::optional<std::int64_t> cursor_;
    std::optional<std::int64_t> menuTarget_;
    QPointer<QMenu> menu_;
    std::optional<EnvironmentModel> selected_;
    std::optional<EnvironmentModel> createRow_;
    std::optional<QString> createError_;
    std::map<std::int64_t, QString> renameErrors_;
    std::optional<std::int64_t> renaming_;
    std::optional<EnvironmentListState> lastState_;

    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    std::map<std::int64_t, QWidget*> rows_;
    std::map<std::int64_t, EditableTextView*> editors_;
};

}  // namespace tolvo
