#pragma once

#include <QHash>
#include <QLineEdit>
#include <memory>

#include "presentation/common/custom_auto_suggest_box.h"
#include "presentation/common/environment_variable_tooltip.h"
#include "presentation/common/variable_highlight_text_editing_controller.h"
#include "presentation/common/variable_options_feed.h"

namespace tolvo {

// The single-line input for values that may hold variable references (parameter, header and
// form cells, the fields of the authentication editors): suggestions after "{{" or on
// Ctrl+Space, references coloured by whether they resolve, and a hover card per reference.
// Its options are the active environment's and the built-in functions (the variable search)
// with the variables of the scope it stands in: a variable scope provider above it, else the
// request tab's hierarchy variables.
class EnvironmentVariableSuggestBox : public Themed<QWidget> {
public:
    struct Props {
        QString text{};
        QString placeholder{};
        bool obscure = false;   // secret fields
        bool highlight = true;  // colour references (and show the hover card)
        std::function<void(const QString&)> onChanged{};
        QWidget* suffix = nullptr;
    };

    EnvironmentVariableSuggestBox(VariableInputServices services, Props props, QWidget* parent = nullptr);
    ~EnvironmentVariableSuggestBox() override;

    QLineEdit* lineEdit() const { return box_->lineEdit(); }
    CustomAutoSuggestBox* suggestBox() const { return box_; }
    VariableHighlightTextEditingController* highlighter() const { return highlighter_; }
    EnvironmentVariableTooltipController* hoverCard() const { return tooltip_; }
    const VariableOptions& options() const { return feed_->options(); }
    // Reports each change of the options.
    VariableOptionsFeed* feed() const { return feed_; }
    ChangeFlag& suggestionsVisible() { return visible_; }
    // The parent's value: replaces the text without a report.
    void setText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onThemeChanged() override;

private:
    void optionsChanged();
    void insert(int item);
    void hoverRested(QPoint local);

    VariableInputServices services_;
    Props props_;
    ChangeFlag visible_;
    VariableOptionsFeed* feed_;
    CustomAutoSuggestBox* box_;
    VariableHighlightTextEditingController* highlighter_ = nullptr;
    EnvironmentVariableTooltipController* tooltip_ = nullptr;
    QHash<QString, bool> revealed_;
    std::unique_ptr<Timer> restTimer_;
    bool settingText_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
