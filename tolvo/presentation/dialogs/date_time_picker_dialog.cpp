#include "presentation/dialogs/date_time_picker_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/widgets/modal_dialog.h"

namespace tolvo {
namespace {

struct Preset {
    const char* caption;
    std::chrono::seconds span;
};
constexpr Preset kPresets[] = {
    {"1 Hour", std::chrono::seconds(3600)},
    {"1 Day", std::chrono::seconds(86400)},
    {"1 Week", std::chrono::seconds(604800)},
    {"1 Month", std::chrono::seconds(2592000)},
};

// Tab leaves the field as it leaves every other control (Qt's own goes from day to month to
// year first); the arrows still move between the parts.
template <class Edit>
class OneStopEdit : public Edit {
public:
    using Edit::Edit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

}  // namespace

DateTimePickerDialog::DateTimePickerDialog(const QDateTime& initial, const Clock& clock, QWidget* parent)
    : ContentDialog(QStringLiteral("Set Expiry Date"), parent), clock_(clock) {
    setObjectName(QStringLiteral("dateTimePickerDialog"));
    setBarrierDismissible(false);
    const TextStyle caption = AppTextStyles::fluentCaption(theme());
    auto* content = new QWidget(this);
    auto* column = columnOf(content, 0);
    column->addWidget(styledLabel(QStringLiteral("Date"), caption, content));
    date_ = new OneStopEdit<QDateEdit>(initial.date(), content);
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    date_->setObjectName(QStringLiteral("expiryDate"));
    date_->setAccessibleName(QStringLiteral("Date"));
    column->addWidget(date_);
    column->addSpacing(12);
    column->addWidget(styledLabel(QStringLiteral("Time"), caption, content));
    time_ = new OneStopEdit<QTimeEdit>(QTime(initial.time().hour(), initial.time().minute()), content);
    time_->setDisplayFormat(QStringLiteral("HH:mm"));
    time_->setObjectName(QStringLiteral("expiryTime"));
    time_->setAccessibleName(QStringLiteral("Time"));
    column->addWidget(time_);
    column->addSpacing(16);
    column->addWidget(styledLabel(QStringLiteral("Quick presets"), caption, content));
    column->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (const Preset& preset : kPresets) {
        auto* button = makeButton(
            QString::fromUtf8(preset.caption), ButtonVariant::secondary, ButtonSize::small,
            [this, span = preset.span] { applyPreset(span); }, std::nullopt, content);
        button->setObjectName(QStringLiteral("expiryPreset_") + QString::fromUtf8(preset.caption).remove(u' '));
        presets_.push_back(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    column->addLayout(row);
    setContent(content);
    cancel_ = makeButton(QStringLiteral("Cancel"), ButtonVariant::secondary, ButtonSize::medium,
                         [this] { closeWith(false); });
    set_ = makeButton(QStringLiteral("Set"), ButtonVariant::primary, ButtonSize::medium, [this] { finish(); });
    cancel_->setObjectName(QStringLiteral("expiryCancel"));
    set_->setObjectName(QStringLiteral("expirySet"));
    addAction(cancel_);
    addAction(set_);
}

void DateTimePickerDialog::applyPreset(std::chrono::seconds span) {
    const auto at = clock_.now() + span;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count(), Qt::LocalTime);
    date_->setDate(local.date());
    time_->setTime(local.time());
}

void DateTimePickerDialog::finish() {
    const QTime time = time_->time();
    result_ = QDateTime(date_->date(), QTime(time.hour(), time.minute()), Qt::LocalTime);
    closeWith(true);
}

std::optional<QDateTime> DateTimePickerDialog::show(QWidget* parent, const QDateTime& initial, const Clock& clock) {
    ModalDialog<DateTimePickerDialog> dialog(initial, clock, parent);
    dialog.exec();
    return dialog && dialog->answer() == true ? dialog->result() : std::nullopt;
}

}  // namespace tolvo
