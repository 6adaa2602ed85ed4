#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/collection_item_model.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/new_item_dialog/new_item_dialog.h"
#include "presentation/widgets/pointer_control.h"
#include "presentation/widgets/search_list_frame.h"
#include "presentation/widgets/text_inputs.h"
#include "presentation/workspace/current_workspace_bloc.h"
#include "repository/environments/environment_models.h"

class QScrollArea;
class QVBoxLayout;

namespace tolvo {

class GlobalFindRow;

// One match of the global find.
struct GlobalFindResult {
    QString name{};
    QString kind{};  // "Collection", "Folder", "Request" or "Environment"
    char32_t icon{};
    std::int64_t id = 0;
    NodeType type = NodeType::collection;  // collection for environments
    bool isEnvironment = false;

    bool operator==(const GlobalFindResult&) const = default;
};

// The names that contain `query` (ignoring case, spaces counted): the tree depth-first, each
// item before its children, then the environments in their order. No query, no results.
std::vector<GlobalFindResult> globalFindResults(const QString& query, const std::vector<CollectionItemModel>* tree,
                                                const std::vector<EnvironmentModel>* environments);

// What the global find searches, read afresh at every keystroke.
struct GlobalFindDependencies {
    CurrentWorkspaceBloc* workspace = nullptr;  // required
    OpenTabAction openTab{};                    // required
    // The collection tree's roots while it is loaded, else nothing.
    std::function<const std::vector<CollectionItemModel>*()> tree{};
    // The environments while their list is loaded, else nothing.
    std::function<const std::vector<EnvironmentModel>*()> environments{};
};

// "Global Find": searches the names of the collections, folders, requests and environments of
// the current workspace while the user types, and opens the chosen tree item in a tab. Arrow
// Down and Up move the highlight (Up from the first removes it), Enter opens the highlighted
// item, Escape or a click outside closes.
class GlobalFindDialog : public ContentDialog {
public:
    static constexpr int kRowHeight = 40;
    static constexpr int kMaxResultsHeight = 350;
    static constexpr int kWidth = 550;

    GlobalFindDialog(GlobalFindDependencies deps, QWidget* parent);
    // Opens the dialog modally over `parent`'s window and returns when it closed.
    static void showModal(QWidget* parent, GlobalFindDependencies deps);

    // Searches the query again, for names that arrived after the last keystroke.
    void searchAgain() { rebuild(); }

    QLineEdit* searchBox() const { return frame_.search->lineEdit(); }
    const std::vector<GlobalFindResult>& results() const { return results_; }
    int focusedIndex() const { return focused_; }
    const std::vector<GlobalFindRow*>& rows() const { return rows_; }
    TextLabel* caption() const { return frame_.caption; }
    QScrollArea* list() const { return frame_.scroll; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void onThemeChanged() override;

private:
    void rebuild();
    void scrollToFocused();
    void open(const GlobalFindResult& result);

    GlobalFindDependencies deps_;
    QString query_{};
    int focused_ = -1;
    std::vector<GlobalFindResult> results_{};
    SearchListFrame frame_;
    std::vector<GlobalFindRow*> rows_{};
};

// One listed match: its icon, its name and its kind in a chip.
class GlobalFindRow : public PointerControl {
public:
    GlobalFindRow(GlobalFindResult result, bool focused, std::function<void()> onChoose, QWidget* parent);
    const GlobalFindResult& result() const { return result_; }
    bool isFocusedRow() const { return focused_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void tapped(QMouseEvent*) override;

private:
    GlobalFindResult result_;
    bool focused_;
    std::function<void()> onChoose_;
};

}  // namespace tolvo
