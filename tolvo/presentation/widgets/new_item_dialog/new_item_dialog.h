#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "model/node_type.h"
#include "model/tab_model.h"
#include "presentation/home/activity_bar.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/pointer_control.h"
#include "presentation/workspace/current_workspace_bloc.h"
#include "repository/environments/environment_models.h"

namespace tolvo {

class NewItemOption;
class NewItemTitleBar;

// Opens a tab (or activates the open tab of the same source and kind).
using OpenTabAction = std::function<void(std::int64_t workspaceId, const std::string& name, TabType type,
                                         std::int64_t sourceId, bool isNewRequest)>;

// What the "Create New..." dialog creates things with. The tree and environment hooks are
// optional: without them collections, folders and environments cannot be created here.
struct NewItemDialogDependencies {
    CurrentWorkspaceBloc* workspace = nullptr;  // required: the workspace and the user's role
    const Clock* clock = nullptr;               // the placeholder source id of a new request
    OpenTabAction openTab{};                    // required
    // The collection tree: the node under its keyboard cursor, else its selected node.
    std::function<std::optional<std::int64_t>()> folderParent{};
    // Adds a collection (no parent) or folder; `onCreated` gets the new node's id.
    std::function<void(std::int64_t workspaceId, const std::string& name, NodeType type,
                       std::optional<std::int64_t> parentId, std::function<void(std::int64_t nodeId)> onCreated)>
        addNode{};
    std::function<void(std::int64_t workspaceId, std::int64_t nodeId, NodeType type)> selectNode{};
    // The environments of the workspace as their list shows them, none while not loaded.
    std::function<std::optional<std::vector<EnvironmentModel>>()> environments{};
    std::function<void(std::int64_t workspaceId, const std::string& name)> addEnvironment{};
    // Shows a side panel of the home page; none: the mounted home page's.
    std::function<void(ActivityBarSection)> showSection{};
};

// "Create New...": a request, a collection, a folder or an environment, each enabled by the
// user's role and the tree's selection. The keyboard moves a cursor over the enabled options
// and the close button (arrows and Tab), Enter or Space activates, Escape closes; a click
// outside closes too.
class NewItemDialog : public ContentDialog {
public:
    static constexpr int kOptionCount = 4;
    static constexpr int kCloseButtonIndex = kOptionCount;

    NewItemDialog(NewItemDialogDependencies deps, QWidget* parent);
    // Opens the dialog modally over `parent`'s window and returns when it closed.
    static void showModal(QWidget* parent, NewItemDialogDependencies deps);

    int focusedIndex() const { return focusedIndex_; }
    bool isOptionEnabled(int index) const;
    NewItemOption* option(int index) const { return options_.at(static_cast<std::size_t>(index)); }
    NewItemTitleBar* titleBar() const { return titleBar_; }
    // The enabled options in order, then the close button.
    std::vector<int> navigableIndices() const;

    // The first free name of a new environment: "New Environment", then "New Environment 2", ...
    static std::string newEnvironmentName(const std::vector<EnvironmentModel>& existing);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void onThemeChanged() override;

private:
    std::array<bool, kOptionCount> enabledOptions() const;
    void runOption(int index);
    void rebuild();
    void moveFocus(int step);
    void activateFocused();
    std::optional<std::int64_t> workspaceId() const;
    bool mayCreate() const;
    std::optional<std::int64_t> folderParent() const;
    void showSectionLater(ActivityBarSection section);
    void newRequest();
    void newCollection();
    void newFolder();
    void newEnvironment();

    NewItemDialogDependencies deps_;
    int focusedIndex_ = 0;
    NewItemTitleBar* titleBar_ = nullptr;
    std::vector<NewItemOption*> options_{};
    QMetaObject::Connection workspaceConnection_;
};

// The dialog's header: the shared dialog title bar's look, with a highlight on the close button
// while the keyboard cursor rests on it.
class NewItemTitleBar : public DialogTitleBar {
public:
    NewItemTitleBar(std::function<void()> onClose, QWidget* parent);
    void setCloseFocused(bool focused);
    bool closeFocused() const { return closeFocused_; }

protected:
    void onThemeChanged() override;

private:
    bool closeFocused_ = false;
};

// One option of the dialog: an icon, a label and a one-line description.
class NewItemOption : public PointerControl {
public:
    NewItemOption(char32_t icon, QString title, QString description, QWidget* parent);
    // `focused`: the dialog's cursor rests on it; `keys`: the dialog holds the keyboard, and the
    // row then shows the kit's ring (the pointer's hover shows only the background).
    void setState(bool enabled, bool focused, std::function<void()> onTap, bool keys = false);
    bool isEnabledOption() const { return enabled_; }
    bool isFocusedOption() const { return focused_; }
    bool showsRing() const { return enabled_ && focused_ && keys_; }
    // Whether the row shows the hover background now.
    bool showsHighlight() const { return enabled_ && (focused_ || isHovered()); }
    QString title() const { return title_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool acceptsHover() const override { return true; }
    void tapped(QMouseEvent*) override;

private:
    char32_t icon_;
    QString title_;
    QString description_;
    bool enabled_ = false;
    bool focused_ = false;
    bool keys_ = false;
    std::function<void()> onTap_{};
};

}  // namespace tolvo
