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
// sidebar is open, and decides what a tap does.
class ActivityBar : public Themed<QWidget> {
public:
    using OnSelected = std::function<void(ActivityBarSection)>;
    ActivityBar(OnSelected onSelected, QWidget* parent = nullptr);

    void setState(ActivityBarSection active, bool sidebarOpen);
    ActivityBarSection activeSection() const { return active_; }
    bool sidebarOpen() const { return sidebarOpen_; }
    QWidget* item(ActivityBarSection section) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    friend class ActivityBarItem;
    OnSelected onSelected_;
    ActivityBarSection active_ = ActivityBarSection::collection;
    bool sidebarOpen_ = true;
    std::vector<class ActivityBarItem*> items_;
};

}  // namespace tolvo
