#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "presentation/theme/themed.h"

namespace tolvo {

enum class ActivityBarSection { collection, environment, history };

// The sections the bar shows; all three whether or not the user is signed in.
std::vector<ActivityBarSection> displaySections(bool isAuthenticated);
QString sectionLabel(ActivityBarSection section);
char32_t sectionGlyph(ActivityBarSection section);

// The narrow strip at the left edge of the home page: one square item per sidebar section. It
// keeps no selection of its own: the home page hands in the active section and whether the
// sidebar is open, and decides what a tap does. Tab lands on the bar as one stop (a click
// does not take the focus): Up and Down move a frame over the items, Home and End go to the
// first and last, Space and Enter act as a tap on the framed one.
class ActivityBar : public Themed<QWidget> {
public:
    using OnSelected = std::function<void(ActivityBarSection)>;
    ActivityBar(OnSelected onSelected, QWidget* parent = nullptr);

    void setState(ActivityBarSection active, bool sidebarOpen);
    ActivityBarSection activeSection() const { return active_; }
    bool sidebarOpen() const { return sidebarOpen_; }
    QWidget* item(ActivityBarSection section) const;
    // The item the keyboard is on.
    ActivityBarSection keyboardSection() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class ActivityBarItem;
    OnSelected onSelected_;
    ActivityBarSection active_ = ActivityBarSection::collection;
    bool sidebarOpen_ = true;
    std::vector<class ActivityBarItem*> items_;
    int keyboardIndex_ = 0;
};

}  // namespace tolvo
