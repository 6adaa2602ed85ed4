#pragma once

#include <QComboBox>
#include <QScrollArea>
#include <functional>
#include <optional>

#include "core/clock.h"
#include "model/cookies/http_cookie_model.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/selection_controls.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

struct CookieEditProps {
    QString title;
    HttpCookieModel cookie;  // fields the form does not show are carried over from it
    bool isDark = false;     // colours of the hint and status texts
    std::function<void(const HttpCookieModel&)> onSave;
};

// The form that adds or changes one cookie. Save is enabled only while the cookie is valid;
// it hands the tidied cookie to `onSave` and closes.
class CookieEditDialog : public ContentDialog {
public:
    CookieEditDialog(CookieEditProps props, const Clock& clock, QWidget* parent);
    using ContentDialog::show;  // the widget's own show, beside the modal one
    static void show(QWidget* parent, CookieEditProps props, const Clock& clock = Clock::system());

    // The cookie the form describes right now (never stored).
    HttpCookieModel formCookie() const;
    QString validationMessage() const { return message_; }
    QColor statusColor() const;
    QString sameSiteHint() const;
    QColor sameSiteHintColor() const;
    std::optional<CookieTime> selectedExpiry() const { return expiry_; }

    TextFieldWidget* nameField() const { return name_; }
    TextFieldWidget* valueField() const { return value_; }
    TextFieldWidget* domainField() const { return domain_; }
    TextFieldWidget* pathField() const { return path_; }
    TextFieldWidget* expiresField() const { return expires_; }
    GlyphButton* calendarButton() const { return calendar_; }
    QComboBox* sameSiteBox() const { return sameSiteBox_; }
    CheckboxWidget* secureBox() const { return secureBox_; }
    CheckboxWidget* httpOnlyBox() const { return httpOnlyBox_; }
    CheckboxWidget* sessionBox() const { return sessionBox_; }
    QWidget* statusBox() const { return status_; }
    ButtonWidget* saveButton() const { return save_; }
    ButtonWidget* cancelButton() const { return cancel_; }

protected:
    void onThemeChanged() override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildForm();
    void fitToForm();
    QWidget* labelled(const QString& label, QWidget* field, QWidget* parent);
    QWidget* expiryRow(QWidget* parent);
    QWidget* checkBoxRow(QWidget* parent);
    CheckboxWidget* flagBox(const QString& label, bool* flag, QWidget* parent);
    void setSessionCookie(bool on);
    void chooseExpiry();
    void showExpiry();
    void chooseSameSite(int index);
    void validate();
    void refresh();
    void save();
    CookieTime now() const;

    CookieEditProps props_;
    const Clock& clock_;
    std::optional<CookieTime> expiry_;
    bool secure_, httpOnly_, session_;
    std::optional<std::string> sameSite_;
    QString message_;

    QScrollArea* scroll_ = nullptr;
    TextFieldWidget* name_ = nullptr;
    TextFieldWidget* value_ = nullptr;
    TextFieldWidget* domain_ = nullptr;
    TextFieldWidget* path_ = nullptr;
    TextFieldWidget* expires_ = nullptr;
    GlyphButton* calendar_ = nullptr;
    QComboBox* sameSiteBox_ = nullptr;
    QLabel* sameSiteHint_ = nullptr;
    CheckboxWidget* secureBox_ = nullptr;
    CheckboxWidget* httpOnlyBox_ = nullptr;
    CheckboxWidget* sessionBox_ = nullptr;
    QWidget* status_ = nullptr;
    QLabel* statusText_ = nullptr;
    ButtonWidget* cancel_ = nullptr;
    ButtonWidget* save_ = nullptr;
};

}  // namespace tolvo
