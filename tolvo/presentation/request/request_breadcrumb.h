#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "presentation/theme/themed.h"
#include "presentation/widgets/pointer_control.h"

class QHBoxLayout;
class QScrollArea;

namespace tolvo {

// One name of the breadcrumb: a link to an ancestor, or plain text for the request itself and
// for names whose node is not known (yet).
class BreadcrumbPart : public PointerControl {
public:
    BreadcrumbPart(QString name, std::function<void()> onTap, QWidget* parent);
    QString name() const { return name_; }
    bool isLink() const { return static_cast<bool>(onTap_); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int kMaxWidth = 200;

protected:
    void paintEvent(QPaintEvent*) override;
    // The size follows the font, which the theme may change once the part is shown.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) updateGeometry();
        PointerControl::changeEvent(event);
    }
    bool acceptsHover() const override { return isLink(); }
    void tapped(QMouseEvent*) override { activated(); }
    bool activated() override;

private:
    QFont partFont() const;

    QString name_;
    std::function<void()> onTap_;
};

// The path of a request from its collection down to it, one part per node name (a name that
// holds " / " stays one part), chevrons between them; it scrolls sideways when it is long.
class RequestBreadcrumb : public Themed<QWidget> {
public:
    explicit RequestBreadcrumb(QWidget* parent = nullptr);

    // `linkCount` leading parts are links; `onOpen` hears the index of the part pressed.
    void setParts(std::vector<QString> names, int linkCount, std::function<void(int)> onOpen);
    const std::vector<QString>& names() const { return names_; }
    std::vector<BreadcrumbPart*> parts() const;

private:
    QScrollArea* scroll_ = nullptr;
    QWidget* row_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    std::vector<QString> names_;
};

}  // namespace tolvo
