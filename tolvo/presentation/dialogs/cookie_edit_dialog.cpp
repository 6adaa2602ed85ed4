/*
 * Edits one cookie in a form and hands the finished copy to the caller's onSave. The text boxes
 * hold their own text, while the flags, the SameSite choice and the expiry live in members. Nearly
 * every edit ends in validate(), which assembles a cookie from both sources, asks the validation
 * service about it and lets refresh() write the outcome back to the widgets. The constructor
 * builds the form before the buttons, so validate() does nothing until the Save button exists.
 */
#include "presentation/dialogs/cookie_edit_dialog.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/cookies/cookie_validation_service.h"
#include "presentation/dialogs/cookie_time_text.h"
#include "presentation/dialogs/date_time_picker_dialog.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/tinted_box.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/zoomed_sizes.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/modal_dialog.h"

namespace tolvo {
namespace {

constexpr std::chrono::seconds kDefaultLifetime(2592000);  // 30 days

// Pairs what the box shows with what the cookie stores; no value means that the cookie names no
// SameSite setting.
struct SameSiteEntry {
    const char* caption;
    std::optional<std::string> value;
};
// Positions here are the combo box indexes, and entry 0 has to stay the one without a value.
// sameSiteIndex() and chooseSameSite() both count on four entries.
const SameSiteEntry kSameSiteEntries[] = {
    {"None (Browser Default)", std::nullopt},
    {"Strict", "Strict"},
    {"Lax", "Lax"},
    {"None (Requires Secure)", "None"},
};

// The match is exact: "Lax" gives 2, while "lax" or an unknown word gives -1, and refresh() then
// shows the stored text itself as the placeholder.
int sameSiteIndex(const std::optional<std::string>& value) {
    if (!value) return -1;  // the placeholder stands for the browser default
    for (int i = 1; i < 4; ++i)
        if (kSameSiteEntries[i].value == value) return i;
    return -1;
}

// A box of the form; its editor, which takes the keys, is named `name` and read out as `label`.
TextFieldWidget* field(const QString& name, const QString& label, const QString& placeholder, int maxLines,
                       std::function<void(const QString&)> onChanged, bool readOnly = false) {
    TextFieldProps props;
    props.placeholder = placeholder;
    props.maxLines = maxLines;
    props.onChanged = std::move(onChanged);
    props.readOnly = readOnly;
    auto* box = new TextFieldWidget(std::move(props));
    box->setObjectName(name + QStringLiteral("Field"));
    // Where the box has no line edit, its text edit takes the keys. The cast gives both arms of
    // the choice the same type.
    QWidget* editor = box->lineEdit() ? static_cast<QWidget*>(box->lineEdit()) : box->textEdit();
    editor->setObjectName(name);
    editor->setAccessibleName(label);
    return box;
}

}  // namespace

// The title is read before props is moved from, because the base is initialised first. The later
// members read props_ for the same reason: props itself is spent by then.
CookieEditDialog::CookieEditDialog(CookieEditProps props, const Clock& clock, QWidget* parent)
    : ContentDialog(props.title, parent),
      props_(std::move(props)),
      clock_(clock),
      expiry_(props_.cookie.expires),
      secure_(props_.cookie.secure),
      httpOnly_(props_.cookie.httpOnly),
      session_(props_.cookie.sessionCookie),
      sameSite_(props_.cookie.sameSite) {
    setObjectName(QStringLiteral("cookieEditDialog"));
    setBarrierDismissible(false);
    setPanelSize(QSize(550, 500));
    auto* scroll = scroll_ = new QScrollArea(this);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildForm());
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which turns the widget's background fill on.
    scroll->widget()->setAutoFillBackground(false);
    setContent(scroll);
    cancel_ = makeButton(QStringLiteral("Cancel"), ButtonVariant::secondary, ButtonSize::medium,
                         [this] { closeWith(false); });
    save_ = makeButton(
        QStringLiteral("Save"), ButtonVariant::primary, ButtonSize::medium, [this] { save(); }, glyph::kSave);
    cancel_->setObjectName(QStringLiteral("cookieEditCancel"));
    save_->setObjectName(QStringLiteral("cookieEditSave"));
    addAction(cancel_);
    addAction(save_);
    // The boxes are filled once the whole dialog stands. The validate() at the end sets the first
    // status and the state of Save, whatever the setters have already reported.
    name_->setText(QString::fromStdString(props_.cookie.name));
    value_->setText(QString::fromStdString(props_.cookie.value));
    domain_->setText(QString::fromStdString(props_.cookie.domain));
    path_->setText(QString::fromStdString(props_.cookie.path));
    validate();
}

QWidget* CookieEditDialog::buildForm() {
    auto* form = new QWidget;
    auto* column = columnOf(form, 0);
    const auto onEdit = [this](const QString&) { validate(); };

    name_ = field(QStringLiteral("cookieName"), QStringLiteral("Name"), QStringLiteral("Cookie name"), 1, onEdit);
    domain_ = field(QStringLiteral("cookieDomain"), QStringLiteral("Domain"), QStringLiteral("example.com"), 1, onEdit);
    value_ = field(QStringLiteral("cookieValue"), QStringLiteral("Value"),
                   QStringLiteral("Cookie value (can be multiline)"), 3, onEdit);
    path_ = field(QStringLiteral("cookiePath"), QStringLiteral("Path"), QStringLiteral("/"), 1, onEdit);

    auto* first = new QHBoxLayout;
    first->setSpacing(12);
    first->addWidget(labelled(QStringLiteral("Name"), name_, form), 1);
    first->addWidget(labelled(QStringLiteral("Domain"), domain_, form), 1);
    column->addLayout(first);
    column->addSpacing(12);
    column->addWidget(labelled(QStringLiteral("Value"), value_, form));
    column->addSpacing(12);
    auto* third = new QHBoxLayout;
    third->setSpacing(12);
    third->addWidget(labelled(QStringLiteral("Path"), path_, form), 1);
    third->addWidget(labelled(QStringLiteral("Expires"), expiryRow(form), form), 1);
    column->addLayout(third);
    column->addSpacing(16);

    sameSiteBox_ = new QComboBox(form);
    sameSiteBox_->setObjectName(QStringLiteral("cookieSameSite"));
    sameSiteBox_->setAccessibleName(QStringLiteral("SameSite"));
    FocusRing::attach(sameSiteBox_);
    for (const auto& entry : kSameSiteEntries) sameSiteBox_->addItem(QString::fromUtf8(entry.caption));
    // activated is sent for the user's choices only. refresh() sets the index from code, and a
    // signal that also reported that would lead straight back into validate().
    connect(sameSiteBox_, &QComboBox::activated, this, [this](int index) { chooseSameSite(index); });
    auto* sameSite = labelled(QStringLiteral("SameSite"), sameSiteBox_, form);
    sameSiteHint_ = styledLabel(QString(), AppTextStyles::codeText(theme()), sameSite);
    // Added to the labelled box's own column, so that the hint sits right below the combo box.
    sameSite->layout()->addWidget(sameSiteHint_);
    column->addWidget(sameSite);
    column->addSpacing(16);
    column->addWidget(checkBoxRow(form));
    column->addSpacing(16);

    status_ = new TintedBox(form);
    auto* statusLayout = new QVBoxLayout(status_);
    statusLayout->setContentsMargins(8, 8, 8, 8);
    statusText_ = styledLabel(QString(), AppTextStyles::fluentCaption(theme()), status_, true);
    statusLayout->addWidget(statusText_);
    column->addWidget(status_);
    column->addStretch(1);
    return form;
}

// Stacks a caption above a field. The text boxes are made without a parent, and this is where they
// get an owner.
QWidget* CookieEditDialog::labelled(const QString& label, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = columnOf(box, 4);
    column->addWidget(styledLabel(label, AppTextStyles::fluentBody(theme()), box));
    field->setParent(box);
    column->addWidget(field);
    return box;
}

QWidget* CookieEditDialog::expiryRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = rowOf(row, 4);
    // Read-only and without a change handler: the text is written by showExpiry() alone, and the
    // date changes through the picker or the session box.
    expires_ = field(QStringLiteral("cookieExpires"), QStringLiteral("Expires"), QString(), 1, {}, /*readOnly=*/true);
    expires_->setParent(row);
    // showExpiry() uses this effect without a null check, so it must be in place before the call
    // at the end of this method. The same holds for the calendar button.
    expires_->setGraphicsEffect(new QGraphicsOpacityEffect(expires_));
    layout->addWidget(expires_, 1);
    calendar_ = new GlyphButton(glyph::kCalendar, 16, 6, row);
    calendar_->setObjectName(QStringLiteral("cookieExpiryPicker"));
    calendar_->setAccessibleName(QStringLiteral("Choose expiry date"));
    connect(calendar_, &QAbstractButton::clicked, this, [this] { chooseExpiry(); });
    // No taller than the field beside it: a taller row would set the field off its neighbours.
    calendar_->setFixedHeight(expires_->sizeHint().height());
    layout->addWidget(calendar_);
    showExpiry();
    return row;
}

// A check box tied to one bool of the dialog. The handler keeps the pointer, so the flag has to
// live as long as the box; the callers pass members.
CheckboxWidget* CookieEditDialog::flagBox(const QString& label, bool* flag, QWidget* parent) {
    CheckboxProps props;
    props.label = label;
    props.value = *flag;
    props.onChanged = [this, flag](bool on) {
        *flag = on;
        validate();
    };
    return new CheckboxWidget(std::move(props), parent);
}

QWidget* CookieEditDialog::checkBoxRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = rowOf(row, 16);
    secureBox_ = flagBox(QStringLiteral("Secure"), &secure_, row);
    secureBox_->setObjectName(QStringLiteral("cookieSecure"));
    httpOnlyBox_ = flagBox(QStringLiteral("HttpOnly"), &httpOnly_, row);
    httpOnlyBox_->setObjectName(QStringLiteral("cookieHttpOnly"));
    // Does not use flagBox(), because switching this flag also changes the expiry.
    CheckboxProps session;
    session.label = QStringLiteral("Session Cookie");
    session.value = session_;
    session.onChanged = [this](bool on) { setSessionCookie(on); };
    sessionBox_ = new CheckboxWidget(std::move(session), row);
    sessionBox_->setObjectName(QStringLiteral("cookieSession"));
    for (QWidget* box :
         {static_cast<QWidget*>(secureBox_), static_cast<QWidget*>(httpOnlyBox_), static_cast<QWidget*>(sessionBox_)})
        layout->addWidget(box);
    layout->addStretch(1);
    return row;
}

// Keeps the flag and the date in step. Switching it on drops the date, and switching it off again
// does not bring that date back but sets one 30 days from now. A date that is already there is
// left alone.
void CookieEditDialog::setSessionCookie(bool on) {
    session_ = on;
    if (on) {
        expiry_.reset();
    } else if (!expiry_) {
        expiry_ = now() + kDefaultLifetime;
    }
    showExpiry();
    validate();
}

void CookieEditDialog::showExpiry() {
    expires_->setText(expiry_ ? expiryText(*expiry_) : QString());
    expires_->lineEdit()->setPlaceholderText(session_ ? QStringLiteral("Session cookie")
                                                      : QStringLiteral("Select expiry date"));
    // A session cookie has no date to choose, so the box is dimmed and lets clicks pass through,
    // and the calendar button is disabled.
    static_cast<QGraphicsOpacityEffect*>(expires_->graphicsEffect())->setOpacity(session_ ? 0.6 : 1.0);
    expires_->setAttribute(Qt::WA_TransparentForMouseEvents, session_);
    calendar_->setEnabled(!session_);
}

void CookieEditDialog::chooseExpiry() {
    // The picker opens on the current expiry, or 30 days ahead when there is none. Closing it
    // without a choice leaves everything as it was.
    const CookieTime start = expiry_.value_or(now() + kDefaultLifetime);
    const auto picked = DateTimePickerDialog::show(this, toLocalDateTime(start), clock_);
    if (!picked) return;
    expiry_ = fromDateTime(*picked);
    showExpiry();
    validate();
}

// Entry 0 stores no value, for which sameSiteIndex() gives -1. The box then shows its placeholder,
// which has the same caption, so the user still sees the choice just made.
void CookieEditDialog::chooseSameSite(int index) {
    if (index < 0 || index >= 4) return;
    sameSite_ = kSameSiteEntries[index].value;
    validate();
}

// Starts from the cookie passed in, so that properties the form does not show survive the edit.
// The expiry is left out for a session cookie, and updatedAt is the moment of this call, not of
// the last change.
HttpCookieModel CookieEditDialog::formCookie() const {
    HttpCookieModel c = props_.cookie;
    c.name = name_->text().toStdString();
    c.value = value_->text().toStdString();
    c.domain = domain_->text().toStdString();
    c.path = path_->text().toStdString();
    c.secure = secure_;
    c.httpOnly = httpOnly_;
    c.sessionCookie = session_;
    c.sameSite = sameSite_;
    c.expires = session_ ? std::nullopt : expiry_;
    c.updatedAt = now();
    return c;
}

// Reads the clock handed to the dialog, the same one the date picker gets, so both agree on the
// time.
CookieTime CookieEditDialog::now() const {
    return cookieTimeAt(clock_.now());
}

void CookieEditDialog::validate() {
    if (!save_) return;  // the form is still being built
    message_ = QString::fromStdString(SimpleCookieValidationService::getValidationMessage(formCookie()));
    refresh();
}

// Asks for validity separately from the message text, so the colour does not depend on how a
// message is worded.
QColor CookieEditDialog::statusColor() const {
    return SimpleCookieValidationService::isValid(formCookie()) ? pick(props_.isDark, 0xFF54B054, 0xFF0F7B0F)
                                                                : pick(props_.isDark, 0xFFFF6B6B, 0xFFD13438);
}

// The choice alone decides the text, with no look at the Secure box; a value outside the known
// ones gets the last hint.
QString CookieEditDialog::sameSiteHint() const {
    if (!sameSite_) return QStringLiteral("Browser will default to Lax for security");
    if (*sameSite_ == "None") return QStringLiteral("Warning: SameSite=None requires Secure flag");
    return QStringLiteral("Helps prevent CSRF attacks");
}

QColor CookieEditDialog::sameSiteHintColor() const {
    if (sameSite_ == std::optional<std::string>("None")) return argb(0xFFF7630C);
    return pick(props_.isDark, 0xFF9D9D9D, 0xFF5C5C5C);
}

void CookieEditDialog::refresh() {
    const int index = sameSiteIndex(sameSite_);
    // An index of -1 leaves the box without a selection, and this placeholder is what it shows
    // then.
    sameSiteBox_->setPlaceholderText(sameSite_ ? QString::fromStdString(*sameSite_)
                                               : QString::fromUtf8(kSameSiteEntries[0].caption));
    sameSiteBox_->setCurrentIndex(index);
    sameSiteHint_->setText(sameSiteHint());
    restyleLabel(sameSiteHint_, AppTextStyles::codeText(theme()).withColor(sameSiteHintColor()));
    // The members are the truth and the boxes follow them, so a flag changed from code shows up
    // here as well.
    for (auto [box, flag] :
         {std::pair{secureBox_, secure_}, std::pair{httpOnlyBox_, httpOnly_}, std::pair{sessionBox_, session_}}) {
        CheckboxProps props = box->props();
        props.value = flag;
        box->setProps(props);
    }
    const QColor color = statusColor();
    static_cast<TintedBox*>(status_)->setColor(color);
    statusText_->setText(message_);
    restyleLabel(statusText_, AppTextStyles::fluentCaption(theme(), color));
    // With no message the tinted box goes away entirely and does not leave an empty strip.
    status_->setVisible(!message_.isEmpty());
    ButtonProps props = save_->props();
    // save() does not test the cookie again, so this is what holds back an invalid one.
    props.isDisabled = !SimpleCookieValidationService::isValid(formCookie());
    save_->setProps(props);
}

void CookieEditDialog::onThemeChanged() {
    ContentDialog::onThemeChanged();
    // Both checks let a theme change pass while the form is not built yet. Colours and text sizes
    // come from the theme, so the labels are styled again and the panel is measured again.
    if (save_) refresh();
    if (scroll_) fitToForm();
}

void CookieEditDialog::showEvent(QShowEvent* event) {
    // Measured before the base shows the dialog, so that it appears at its final size.
    fitToForm();
    ContentDialog::showEvent(event);
}

// The panel is 550 by 500, taller where the form needs it: the form scrolls only in a window too
// small for it. The panel's layout counts the scroll area at its own capped size hint, which is
// swapped here for the form's whole height at the viewport's width.
void CookieEditDialog::fitToForm() {
    constexpr int kWidth = 550;
    constexpr int kHeight = 500;
    // Never below 1, so a text scale under 100 % does not enlarge the result of the division
    // below.
    const double scale = std::max(1.0, theme().textScale());
    const int width = zoomedLength(theme(), kWidth);
    QLayout* column = panel()->layout();
    // Drops the layout's cached sizes, which may stem from an earlier text scale or status
    // message.
    column->invalidate();
    const QMargins margins = column->contentsMargins();
    const int frame = 2 * scroll_->frameWidth();
    const int viewport = width - margins.left() - margins.right() - frame;
    QWidget* form = scroll_->widget();
    // Wrapped text grows taller as it gets narrower, so the height is asked for at the width the
    // form will really have.
    const int formHeight = form->hasHeightForWidth() ? form->heightForWidth(viewport) : form->sizeHint().height();
    const int panelHeight =
        column->hasHeightForWidth() ? column->totalHeightForWidth(width) : column->totalSizeHint().height();
    // With a panel of 420, of which the scroll area counts for 240, and a form of 460 without a
    // frame, 420 - 240 + 460 gives 640.
    const int needed = panelHeight - scroll_->sizeHint().height() + formHeight + frame;
    // The measured height includes the zoom, while the size passed on is unzoomed like kWidth,
    // hence the division. At a scale of 1.25, 640 becomes 512; a need of 450 at scale 1 is raised
    // to 500. Rounding up avoids a scroll bar over a fraction of a pixel.
    setPanelSize(QSize(kWidth, std::max(kHeight, static_cast<int>(std::ceil(needed / scale)))));
}

void CookieEditDialog::save() {
    // The caller gets the cookie as autoFixCookie() returns it, which need not match the form
    // letter for letter. onSave runs while the dialog is still open, and it may be unset.
    const HttpCookieModel cookie = SimpleCookieValidationService::autoFixCookie(formCookie());
    if (props_.onSave) props_.onSave(cookie);
    closeWith(true);
}

// Blocks until the dialog has closed and returns nothing: the edited cookie reaches the caller
// through onSave, and a cancelled edit leaves no trace.
void CookieEditDialog::show(QWidget* parent, CookieEditProps props, const Clock& clock) {
    ModalDialog<CookieEditDialog> dialog(std::move(props), clock, parent);
    dialog.exec();
}

}  // namespace tolvo
