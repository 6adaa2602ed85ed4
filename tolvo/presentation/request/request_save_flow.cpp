/*
 * Proposes a name for a request from its method and URL, and shows the modal notices of the save
 * flow. The name is plain text work on trimmed copies of the draft's fields, falling from path
 * segment to host to shortened URL. The notice builds its whole content in its constructor and
 * sizes and colors it there. present() then runs it modally until the OK button closes it.
 */
#include "presentation/request/request_save_flow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/modal_dialog.h"

namespace tolvo {

namespace {

// " GET " has its first kept character at 1 and its last at 3, so 3 - 1 + 1 = 3 characters are
// taken. Text of blanks alone must return early, because substr would throw for a start of npos.
std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

}  // namespace

// With method "get", a path of /users/42 gives "GET 42", and a valid URL without path segments
// gives "GET" and its host. With no URL, the method is used as typed: "get Request".
std::string suggestedRequestName(const RequestData& draft) {
    const std::string url = trimmed(draft.url);
    const std::string method = trimmed(draft.method);
    if (url.empty()) return method.empty() ? std::string("New Request") : method + " Request";
    // Strict parsing refuses text that the tolerant mode would repair, such as a lone percent
    // sign. Such a URL falls through to the shortened text below.
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (parsed.isValid()) {
        const QString upper = QString::fromStdString(method).toUpper();
        // Empty parts are skipped, so a path of /users/ still ends in "users" and a bare slash
        // counts as no path.
        const QStringList segments = parsed.path().split(u'/', Qt::SkipEmptyParts);
        if (!segments.isEmpty()) return (upper + u' ' + segments.last()).toStdString();
        if (!parsed.host().isEmpty()) return (upper + u' ' + parsed.host()).toStdString();
    }
    constexpr std::size_t kShownLength = 30;
    // Cut on a character, not inside one: the proposal is shown and edited as text.
    const QString whole = QString::fromStdString(url);
    // A URL of 30 QChars is shown whole; one of 31 becomes its first 30 and three dots.
    const QString shown = whole.size() > static_cast<qsizetype>(kShownLength)
                              ? whole.left(static_cast<qsizetype>(kShownLength)) + QStringLiteral("...")
                              : whole;
    return method + " " + shown.toStdString();
}

SaveNoticeDialog::SaveNoticeDialog(Kind kind, const QString& title, const QString& body, QWidget* parent)
    : ContentDialog(title, parent) {
    setObjectName(QStringLiteral("saveNoticeDialog"));
    setAccessibleName(title);
    setPanelWidths(340, 368);
    // The title line carries the notice's icon: the kit's plain title is replaced by a row.
    if (auto* plain = findChild<QLabel*>(QStringLiteral("dialogTitle"))) plain->hide();
    const bool dark = isDarkTheme();
    // Widgets made below hang on this one or on the dialog, so Qt's parent ownership deletes them
    // with it.
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    auto* icon = new GlyphView(kind == Kind::warning ? glyph::kWarning : glyph::kStatusError, 20, content);
    icon->setObjectName(QStringLiteral("saveNoticeIcon"));
    icon->setColor(kind == Kind::warning ? pick(dark, 0xFFFFB900, 0xFFC27C00) : pick(dark, 0xFFFF6B6B, 0xFFD13438));
    titleRow->addWidget(icon, 0, Qt::AlignVCenter);
    auto* heading = new QLabel(title, content);
    heading->setObjectName(QStringLiteral("saveNoticeTitle"));
    heading->setAccessibleName(title);
    const auto titleStyle = AppTextStyles::fluentSubtitle(theme());
    heading->setFont(titleStyle.font());
    // A copy of the label's palette with one role changed leaves its other colors as they were.
    QPalette titlePalette = heading->palette();
    titlePalette.setColor(QPalette::WindowText, titleStyle.color);
    heading->setPalette(titlePalette);
    titleRow->addWidget(heading, 1);
    column->addLayout(titleRow);
    auto* text = new QLabel(body, content);
    text->setObjectName(QStringLiteral("saveNoticeBody"));
    text->setAccessibleName(body);
    // QLabel guesses the format by default, and a body that looks like HTML would be rendered
    // instead of shown as written.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    const auto bodyStyle = AppTextStyles::fluentBody(theme());
    text->setFont(bodyStyle.font());
    QPalette bodyPalette = text->palette();
    bodyPalette.setColor(QPalette::WindowText, bodyStyle.color);
    text->setPalette(bodyPalette);
    column->addWidget(text);
    setContent(content);
    auto* ok = new ButtonWidget({.text = QStringLiteral("OK"),
                                 .onPressed = [this] { closeWith(true); },
                                 .variant = ButtonVariant::primary,
                                 .size = ButtonSize::medium},
                                this);
    ok->setObjectName(QStringLiteral("saveNoticeOk"));
    ok->setAccessibleName(QStringLiteral("OK"));
    addAction(ok);
}

// The dialog lives on the stack, so it is destroyed as soon as exec() returns. The result is
// dropped, since a notice has nothing to choose.
void SaveNoticeDialog::present(QWidget* parent, Kind kind, const QString& title, const QString& body) {
    ModalDialog<SaveNoticeDialog> dialog(kind, title, body, parent);
    dialog.exec();
}

}  // namespace tolvo
