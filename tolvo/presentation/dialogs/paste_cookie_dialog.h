#pragma once

#include <QLabel>
#include <optional>

#include "model/cookies/http_cookie_model.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

// Takes one raw Set-Cookie text and parses it into a cookie of the workspace; the two
// input errors show under the text box and the dialog stays open.
class PasteRawCookieDialog : public ContentDialog {
public:
    PasteRawCookieDialog(std::int64_t workspaceId, QWidget* parent);
    // The parsed cookie, once "Add Cookie" succeeded.
    const std::optional<HttpCookieModel>& cookie() const { return cookie_; }
    TextFieldWidget* input() const { return input_; }
    QString errorText() const { return error_->isVisible() ? error_->text() : QString(); }
    ButtonWidget* addButton() const { return add_; }
    void submit();

private:
    void showError(const QString& text);

    std::int64_t workspaceId_;
    TextFieldWidget* input_;
    QLabel* error_;
    ButtonWidget* add_;
    std::optional<HttpCookieModel> cookie_;
};

}  // namespace tolvo
