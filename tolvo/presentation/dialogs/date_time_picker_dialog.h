#pragma once

#include <QDateEdit>
#include <QDateTime>
#include <QTimeEdit>
#include <optional>

#include "core/clock.h"
#include "presentation/widgets/dialogs.h"

namespace tolvo {

// Picks a cookie's expiry: a date, a time of day (24-hour clock) or a quick preset.
class DateTimePickerDialog : public ContentDialog {
public:
    DateTimePickerDialog(const QDateTime& initialDateTime, const Clock& clock, QWidget* parent);
    // The chosen local date and time (seconds zero), or nothing when cancelled.
    using ContentDialog::show;  // the widget's own show, beside the modal one
    static std::optional<QDateTime> show(QWidget* parent, const QDateTime& initialDateTime,
                                         const Clock& clock = Clock::system());

    std::optional<QDateTime> result() const { return result_; }
    QDateEdit* datePicker() const { return date_; }
    QTimeEdit* timePicker() const { return time_; }
    ButtonWidget* presetButton(int index) const { return presets_.at(index); }
    ButtonWidget* setButton() const { return set_; }
    ButtonWidget* cancelButton() const { return cancel_; }

private:
    void applyPreset(std::chrono::seconds span);
    void finish();

    const Clock& clock_;
    QDateEdit* date_;
    QTimeEdit* time_;
    std::vector<ButtonWidget*> presets_;
    ButtonWidget* cancel_;
    ButtonWidget* set_;
    std::optional<QDateTime> result_;
};

}  // namespace tolvo
