#pragma once

#include <QPointer>
#include <vector>

#include "model/tab_model.h"
#include "presentation/common/bloc_tabs/tabs_bloc.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/search_list_frame.h"
#include "presentation/widgets/text_inputs.h"

class QScrollArea;
class QVBoxLayout;

namespace tolvo {

class TabSearchRow;

// "Search Tabs": a quick switcher over the open tabs. Typing filters them by name (ignoring
// case), the arrow keys move through the matches, Enter or a click activates one and closes the
// dialog. It follows the tab list while open; a click outside or Escape closes it.
class TabSearchDialog : public ContentDialog {
public:
    static constexpr int kRowHeight = 40;
    static constexpr int kMaxListHeight = 300;

    TabSearchDialog(TabsBloc& tabs, QWidget* parent);
    // Opens the dialog modally over `parent`'s window (Qt's own `show` keeps its meaning).
    static void showModal(QWidget* parent, TabsBloc& tabs);

    QLineEdit* searchBox() const { return frame_.search->lineEdit(); }
    std::vector<TabModel> filteredTabs() const;
    int selectedIndex() const { return selected_; }
    const std::vector<TabSearchRow*>& rows() const { return rows_; }
    TextLabel* emptyCaption() const { return frame_.caption; }
    QScrollArea* list() const { return frame_.scroll; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void onThemeChanged() override;

private:
    void rebuild();
    void moveSelection(int step);
    void scrollToSelected();
    void selectTab(std::int64_t tabId);

    TabsBloc& tabs_;
    QString query_;
    int selected_ = 0;
    SearchListFrame frame_;
    std::vector<TabSearchRow*> rows_;
};

// One listed tab.
class TabSearchRow : public PointerControl {
public:
    TabSearchRow(const TabModel& tab, bool selected, std::function<void()> onChoose, QWidget* parent);
    const TabModel& tab() const { return tab_; }
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void tapped(QMouseEvent*) override { onChoose_(); }
    void keyPressEvent(QKeyEvent* event) override;

private:
    TabModel tab_;
    bool selected_;
    std::function<void()> onChoose_;
};

}  // namespace tolvo
