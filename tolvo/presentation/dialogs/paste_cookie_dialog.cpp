/*
 * Builds a dialog with a text box, an error label and two buttons, and turns the text into a
 * cookie on submit(). A failed check puts its message in the label and returns without closing,
 * and the next edit clears the message. The result is true only after a cookie was parsed.
 */
#include "presentation/dialogs/paste_cookie_dialog.h"

#include <QVBoxLayout>

#include "core/cookies/cookie_parser_service.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/app_text_styles.h"

namespace tolvo {

PasteRawCookieDialog::PasteRawCookieDialog(std::int64_t workspaceId, QWidget* parent)
    : ContentDialog(QStringLiteral("Paste Raw Cookie"), parent), workspaceId_(workspaceId) {
    setObjectName(QStringLiteral("pasteRawCookieDialog"));
    // A click beside the panel doesn't close the dialog, so pasted text isn't lost by a stray
    // click.
    setBarrierDismissible(false);
    panel()->setMaximumSize(400, 500);
    auto* content = new QWidget(this);
    auto* column = columnOf(content, 8);
    column->addWidget(styledLabel(QStringLiteral("Paste your raw cookie string here (Set-Cookie header format):"),
                                  AppTextStyles::fluentBody(theme()), content, true));
    TextFieldProps props;
    props.maxLines = 6;
    props.placeholder =
        QStringLiteral("sessionId=abc123; Domain=example.com; Path=/; Expires=Wed, 21 Oct 2030 07:28:00 GMT");
    // error_ is assigned further down; the handler reads it only when it runs, so this order works
    // for edits made once the dialog is built.
    props.onChanged = [this](const QString&) { showError(QString()); };
    input_ = new TextFieldWidget(std::move(props), content);
    input_->textEdit()->setObjectName(QStringLiteral("rawCookieInput"));
    input_->textEdit()->setAccessibleName(QStringLiteral("Raw cookie"));
    column->addWidget(input_);
    error_ = styledLabel(QString(), AppTextStyles::errorText(theme()), content, true);
    error_->hide();
    column->addWidget(error_);
    column->addWidget(styledLabel(QStringLiteral("Example formats:\n"
                                                 "\u2022 sessionId=abc123; Domain=example.com; Path=/\n"
                                                 "\u2022 Simple: name=value"),
                                  AppTextStyles::codeText(theme()), content, true));
    setContent(content);
    addAction(makeButton(QStringLiteral("Cancel"), ButtonVariant::secondary, ButtonSize::medium,
                         [this] { closeWith(false); }));
    add_ = makeButton(QStringLiteral("Add Cookie"), ButtonVariant::primary, ButtonSize::medium, [this] { submit(); });
    addAction(add_);
}

// Empty text means no error and also hides the label.
void PasteRawCookieDialog::showError(const QString& text) {
    error_->setText(text);
    error_->setVisible(!text.isEmpty());
}

void PasteRawCookieDialog::submit() {
    const QString text = input_->text().trimmed();
    // Blank input gets its own message before the parser is called.
    if (text.isEmpty()) return showError(QStringLiteral("Please enter a cookie string"));
    auto parsed = CookieParserService::parseRawCookie(text.toStdString(), workspaceId_);
    if (!parsed) return showError(QStringLiteral("Invalid cookie format. Please check your input."));
    // Must come before closeWith(true), so that cookie() is filled by the time the dialog reports
    // success.
    cookie_ = std::move(parsed);
    closeWith(true);
}

}  // namespace tolvo
