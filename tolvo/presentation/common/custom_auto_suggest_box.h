#pragma once

#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <optional>

#include "presentation/common/suggest_dropdown.h"
#include "presentation/theme/themed.h"

namespace tolvo {

// A single-line text box that drops down matching suggestions while the caret stands in an
// unfinished variable reference ("{{" and part of a name), or on Ctrl+Space. The caller gives
// the items (as indices), the filter, the rows and what a pick does.
class CustomAutoSuggestBox : public Themed<QWidget> {
public:
    struct Props {
        SuggestListSource source{};
        std::function<void(int item)> onSelected{};
        QString placeholder{};
        bool obscure = false;
        std::function<void(const QString&)> onChanged{};  // whenever the text changes
        ChangeFlag* visibility = nullptr;                 // yes while the list is shown
        QWidget* suffix = nullptr;                        // shown at the end of the input
    };

    CustomAutoSuggestBox(SuggestServices services, Props props, QWidget* parent = nullptr);
    ~CustomAutoSuggestBox() override;

    QLineEdit* lineEdit() const { return input_; }
    SuggestDropdown* dropdown() const { return dropdown_; }
    bool isOpen() const { return dropdown_ != nullptr; }
    // The items were replaced: an open list is filtered again.
    void itemsChanged();
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void onTextChanged();
    void open();
    void place();
    void pick(int item);
    void triggerManually();

    SuggestServices services_;
    Props props_;
    QLineEdit* input_;
    QPointer<SuggestDropdown> dropdown_;
    QString lastText_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolvo
