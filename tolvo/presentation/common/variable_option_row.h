#pragma once

#include <functional>

#include "presentation/common/bloc/request_url_option_model.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

// One row of a variable suggestion list: the option's name and (masked) value, its kind and
// scope, and an eye that reveals a secret.
class VariableOptionRow : public Themed<QWidget> {
public:
    enum class Look {
        line,  // the single-line inputs: glyph for functions, "Function" or the scope as badge
        code,  // the code editor: a leading mark, "FN" or "ENV" as badge
    };

    VariableOptionRow(const RequestUrlOptionModel& option, bool highlighted, bool revealed, Look look,
                      std::function<void()> onToggleReveal, QWidget* parent = nullptr);

    // "Empty value", eight bullets for a hidden secret, else the value (or the initial value).
    static QString valueText(const RequestUrlOptionModel& option, bool revealed);
    QString shownValue() const { return value_->text(); }
    QString badgeText() const { return badge_->text(); }
    GlyphButton* eye() const { return eye_; }
    bool isHighlighted() const { return highlighted_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    RequestUrlOptionModel option_;
    bool highlighted_;
    Look look_;
    TextLabel* name_;
    TextLabel* value_;
    TextLabel* badge_;
    QWidget* markBox_ = nullptr;
    GlyphView* mark_ = nullptr;
    GlyphButton* eye_ = nullptr;
};

}  // namespace tolvo
