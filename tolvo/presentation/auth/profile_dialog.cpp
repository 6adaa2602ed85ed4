/*
 * Shows the signed-in user's profile in a modal dialog, with two child dialogs that edit the full
 * name and verify the e-mail address by code. User actions go out as events to the profile and
 * verification state holders, and the states that come back redraw the view. ProfileDialog
 * discards its body and builds it again when the state changes, whereas the verification dialog
 * builds its widgets once and refresh() adjusts them. The name editor only hands back a value,
 * which ProfileDialog sends after the editor has closed. The holders and the timer factory are
 * used without null checks and must outlive the dialogs.
 */
#include "presentation/auth/profile_dialog.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/paint_helpers.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

namespace {

// Icon code points for the two "Account" rows that profileView builds.
constexpr char32_t kMail = 0xE715;
constexpr char32_t kContact = 0xE77B;

// Sets the object name and the accessible name and returns the widget with its own type, so a
// widget can be created, named and stored or added in one expression.
template <class W>
W* named(W* widget, const QString& objectName, const QString& label) {
    widget->setObjectName(objectName);
    widget->setAccessibleName(label);
    return widget;
}

// The state holders carry std::string and the widgets QString; the bytes are read as UTF-8.
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Amber marks the offline notice and the Verify action, green a verified address, red the errors.
QColor amber(bool dark) {
    return pick(dark, 0xFFE8A317, 0xFFD4920A);
}
QColor green(bool dark) {
    return pick(dark, 0xFF54B054, 0xFF0F7B0F);
}
QColor red(bool dark) {
    return pick(dark, 0xFFFF6B6B, 0xFFD13438);
}

// Titles for the info bar in ProfileDialog::onState. A failed load is not announced there, as
// rebuild gives it a view of its own; the default covers it and values added later.
QString errorTitle(ProfileErrorType type) {
    switch (type) {
        case ProfileErrorType::validationError:
            return QStringLiteral("Validation Error");
        case ProfileErrorType::updateFailed:
            return QStringLiteral("Update Failed");
        case ProfileErrorType::networkError:
            return QStringLiteral("Network Error");
        case ProfileErrorType::serverError:
            return QStringLiteral("Server Error");
        case ProfileErrorType::passwordChangeFailed:
            return QStringLiteral("Password Change Failed");
        default:
            return QStringLiteral("Error");
    }
}

// The round picture in the profile page: the initials in white on a gradient of the accent colour.
// The colour is read from the theme on each paint, not stored.
class AvatarCircle : public Themed<QWidget> {
public:
    AvatarCircle(QString initials, QWidget* parent) : Themed<QWidget>(parent), initials_(std::move(initials)) {
        setFixedSize(80, 80);
        setObjectName(QStringLiteral("profileAvatar"));
        // Reads the member: the parameter of the same text has been moved from by now.
        setAccessibleName(initials_);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = theme().accentColor().normal;
        // The gradient runs from corner to corner and ends at 85% opacity, so the lower right lets
        // a little of the page through.
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, accent);
        g.setColorAt(1, withOpacity(accent, 0.85));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QRectF(rect()));
        auto style = AppTextStyles::fluentTitle(theme(), Qt::white).withWeight(600);
        style.letterSpacing = 1.0;
        style.paint(p, QRectF(rect()), initials_, Qt::AlignCenter, false);
    }

private:
    QString initials_;
};

// The name editor: trimmed, at least three characters.
class EditProfileDialog : public ContentDialog {
public:
    // Edits a copy of the name and changes no state itself. The caller runs it, then reads
    // chosen() for the result.
    EditProfileDialog(QString current, QWidget* parent)
        : ContentDialog(QStringLiteral("Edit Profile"), parent), current_(std::move(current)) {
        setObjectName(QStringLiteral("editProfileDialog"));
        setBarrierDismissible(false);
        auto* body = new QWidget;
        auto* column = columnOf(body, 6);
        TextFieldProps props;
        props.placeholder = QStringLiteral("Enter your full name");
        // Submitting from the keyboard goes through the same save() as the button, so both ways
        // meet the same checks.
        props.onSubmitted = [this](const QString&) { save(); };
        field_ = named(new TextFieldWidget(props, body), QStringLiteral("fullNameField"), QStringLiteral("Full name"));
        field_->setText(current_);
        column->addWidget(field_);
        error_ = styledLabel({}, AppTextStyles::fluentCaption(theme(), red(isDarkTheme())), body, true);
        error_->setObjectName(QStringLiteral("fullNameError"));
        // Hidden until fail() fills it; a hidden widget takes no room in the layout.
        error_->hide();
        column->addWidget(error_);
        setContent(body);
        addAction(named(makeButton(
                            QStringLiteral("Cancel"), ButtonVariant::secondary, ButtonSize::medium,
                            [this] { closeWith(false); }, std::nullopt, nullptr),
                        QStringLiteral("cancelEditProfile"), QStringLiteral("Cancel")));
        save_ = named(makeButton(
                          QStringLiteral("Save"), ButtonVariant::primary, ButtonSize::medium, [this] { save(); },
                          glyph::kSave, nullptr),
                      QStringLiteral("saveProfile"), QStringLiteral("Save"));
        addAction(save_);
    }
    // Empty after Cancel and also after a save that changed nothing, so the caller needs only this
    // one test to know whether there is something to send.
    std::optional<QString> chosen() const { return chosen_; }

private:
    // Trims, checks, then closes. "  Al " becomes "Al", has size 2 and is refused; " Ann " over a
    // current "Ann" closes with true but leaves chosen_ empty, since the trimmed text is the same.
    void save() {
        const auto name = field_->text().trimmed();
        // A refused name returns before closeWith, so the dialog stays open with the text still in
        // the field.
        if (name.isEmpty()) return fail(QStringLiteral("Full name is required."));
        if (name.size() < 3) return fail(QStringLiteral("Full name must be at least 3 characters."));
        if (name != current_) chosen_ = name;
        closeWith(true);
    }
    // The message stays until another refused attempt replaces it or the dialog closes; typing
    // does not clear it.
    void fail(const QString& text) {
        error_->setText(text);
        error_->show();
    }

    // The name as it was on opening, kept only to tell a real change from an unchanged save.
    QString current_;
    TextFieldWidget* field_;
    QLabel* error_;
    ButtonWidget* save_;
    std::optional<QString> chosen_;
};

}  // namespace

QString maskedEmail(const QString& email) {
    const auto parts = email.split(QLatin1Char('@'));
    // "a@b@c" splits into three parts and plain text into one; neither is taken for an address, so
    // both come back as they are.
    if (parts.size() != 2) return email;
    const auto& local = parts[0];
    if (local.size() >= 3) return local.left(3) + QStringLiteral("***@") + parts[1];
    if (local.isEmpty()) return QStringLiteral("*@") + parts[1];
    return local.left(1) + QStringLiteral("*@") + parts[1];
}

// Tries the format with milliseconds first, then the plain one. "2024-05-03T23:30:00-02:00" is
// 01:30 on the next day in UTC and gives "4/5/2024"; without the offset the same text gives
// "3/5/2024". Day and month are not padded.
QString formatJoinedDate(const QString& iso) {
    auto t = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(iso, Qt::ISODate);
    // Text that parses in neither format, the empty string included, is shown unchanged rather
    // than as an invalid date.
    if (!t.isValid()) return iso;
    // A time with a zone is read in UTC; one without is taken as written.
    const auto date = t.timeSpec() == Qt::LocalTime ? t.date() : t.toUTC().date();
    return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
}

// ---- e-mail verification dialog

ProfileEmailVerificationDialog::ProfileEmailVerificationDialog(ProfileDialogDependencies deps, QString email,
                                                               std::function<void()> onVerified, QWidget* parent)
    : ContentDialog(QStringLiteral("Verify Your Email"), parent),
      deps_(deps),
      email_(std::move(email)),
      onVerified_(std::move(onVerified)) {
    setObjectName(QStringLiteral("profileEmailVerificationDialog"));
    setBarrierDismissible(false);
    const bool dark = isDarkTheme();
    auto* body = new QWidget;
    auto* column = columnOf(body, 10);
    // The dialog stacks two views in one column: the entry view with code and resend line, and the
    // success view. refresh() shows one of them, by verified_.
    entry_ = new QWidget(body);
    auto* ec = columnOf(entry_, 10);
    auto* sent = styledLabel(QStringLiteral("We sent a verification code to\n") + maskedEmail(email_),
                             AppTextStyles::secondaryText(theme()), entry_, true);
    sent->setObjectName(QStringLiteral("maskedAddress"));
    sent->setAlignment(Qt::AlignCenter);
    ec->addWidget(sent);
    // The box is built once and shown only while error_ holds a text, which refresh() copies into
    // the label.
    errorBox_ = tintedFrame(QStringLiteral("verificationError"), red(dark), 0.1, 0.3, entry_);
    auto* el = rowOf(errorBox_, 8);
    el->setContentsMargins(10, 6, 10, 6);
    el->addWidget(coloredGlyph(glyph::kErrorBadge, 14, 16, red(dark), errorBox_));
    errorLabel_ = styledLabel({}, AppTextStyles::fluentCaption(theme(), red(dark)), errorBox_, true);
    el->addWidget(errorLabel_, 1);
    ec->addWidget(errorBox_);
    auto* caption = styledLabel(QStringLiteral("Enter 6-digit code"), AppTextStyles::fluentCaption(theme()), entry_);
    caption->setAlignment(Qt::AlignCenter);
    ec->addWidget(caption);
    // Both callbacks store the text in codeText_, which the rest of the class reads. The first
    // also drops the old error, as it spoke of another code; the second sends the code at once,
    // without the Verify button.
    code_ = new OtpInputField(
        [this](const QString& c) {
            codeText_ = c;
            error_.reset();
            refresh();
        },
        [this](const QString& c) {
            codeText_ = c;
            verifyCode();
        },
        false, entry_);
    code_->setObjectName(QStringLiteral("verificationCode"));
    code_->setAccessibleName(QStringLiteral("Enter 6-digit code"));
    ec->addWidget(code_);
    auto* line = new QWidget(entry_);
    auto* ll = rowOf(line, 4);
    ll->addStretch(1);
    // The prompt, the link and the countdown share one line; refresh() shows either the link or
    // the countdown, in the same place.
    resendPrompt_ =
        styledLabel(QStringLiteral("Didn't receive the code? "), AppTextStyles::secondaryText(theme()), line);
    ll->addWidget(resendPrompt_);
    resend_ = named(new ActionTextButton(
                        QStringLiteral("Resend code"), [this] { resendCode(); }, theme().accentColor().normal, line),
                    QStringLiteral("resendCode"), QStringLiteral("Resend code"));
    ll->addWidget(resend_);
    countdown_ = styledLabel({}, AppTextStyles::fluentCaption(theme()), line);
    countdown_->setObjectName(QStringLiteral("resendCountdown"));
    ll->addWidget(countdown_);
    ll->addStretch(1);
    ec->addWidget(line);
    column->addWidget(entry_);
    success_ = new QWidget(body);
    auto* sc = columnOf(success_, 10);
    auto* done = new GlyphView(glyph::kCompleted, 48, success_);
    done->setColor(green(dark));
    done->setFixedSize(48, 48);
    sc->addWidget(done, 0, Qt::AlignHCenter);
    auto* doneText = styledLabel(QStringLiteral("Your email has been successfully verified."),
                                 AppTextStyles::fluentBody(theme()), success_, true);
    doneText->setAlignment(Qt::AlignCenter);
    sc->addWidget(doneText);
    sc->addWidget(new ProgressRing(24, success_), 0, Qt::AlignHCenter);
    success_->hide();
    column->addWidget(success_);
    setContent(body);
    cancel_ = named(makeButton(
                        QStringLiteral("Cancel"), ButtonVariant::secondary, ButtonSize::medium,
                        [this] { closeWith(false); }, std::nullopt, nullptr),
                    QStringLiteral("cancelVerification"), QStringLiteral("Cancel"));
    verify_ = named(makeButton(
                        QStringLiteral("Verify Email"), ButtonVariant::primary, ButtonSize::medium,
                        [this] { verifyCode(); }, glyph::kCheckMark, nullptr),
                    QStringLiteral("verifyEmail"), QStringLiteral("Verify Email"));
    addAction(cancel_);
    addAction(verify_);
    // Subscribed only once the widgets exist, because onState ends in refresh(), which touches
    // nearly all of them.
    subscription_ = deps_.verification->listen([this](const EmailVerificationState& s) { onState(s); });
    // Gives the widgets their first look from the fields and from the holder's present state,
    // which may already be in progress.
    refresh();
}

// Asks the holder each time instead of keeping a flag, so the answer cannot lag behind its state.
bool ProfileEmailVerificationDialog::inProgress() const {
    return std::holds_alternative<EmailVerificationInProgress>(deps_.verification->state());
}

// The text the user sees in that place: the link's caption, or the countdown as refresh() last
// wrote it.
QString ProfileEmailVerificationDialog::resendText() const {
    return cooldown_ < 1 ? QStringLiteral("Resend code") : countdown_->text();
}

// The one place that turns verified_, error_, cooldown_, codeText_ and the holder's state into
// what is visible and enabled. Code that changes one of these fields has to call it afterwards, or
// the screen keeps the old look.
void ProfileEmailVerificationDialog::refresh() {
    const bool busy = inProgress();
    setWindowTitle(verified_ ? QStringLiteral("Email Verified!") : QStringLiteral("Verify Your Email"));
    entry_->setVisible(!verified_);
    success_->setVisible(verified_);
    cancel_->setVisible(!verified_);
    verify_->setVisible(!verified_);
    errorBox_->setVisible(error_.has_value());
    errorLabel_->setText(error_.value_or(QString()));
    // The boxes are locked during a request, so the code on screen stays the one that was sent.
    for (int i = 0; i < OtpInputField::kLength; ++i) code_->box(i)->setEnabled(!busy);
    // Link and countdown swap at the same limit: at 1 the countdown still shows "Resend in 1s", at
    // 0 the link is back.
    resend_->setVisible(cooldown_ < 1);
    resend_->setEnabled(!busy);
    countdown_->setVisible(cooldown_ >= 1);
    countdown_->setText(QStringLiteral("Resend in %1s").arg(cooldown_));
    // The present props are read, changed and set again, so caption, variant and icon stay as the
    // constructor gave them.
    ButtonProps cp = cancel_->props();
    // While a request runs, Cancel has no action to call; the handler is put back by the refresh()
    // that follows the next state.
    cp.onPressed = busy ? std::function<void()>() : [this] { closeWith(false); };
    cancel_->setProps(cp);
    ButtonProps vp = verify_->props();
    // Verify shows its loading look while busy and has a handler only for a full six-character
    // code with no request running.
    vp.isLoading = busy;
    vp.onPressed =
        codeText_.size() == 6 && !busy ? std::function<void()>([this] { verifyCode(); }) : std::function<void()>();
    verify_->setProps(vp);
}

// Reached from the code field, from the button and from outside, so it checks the length itself:
// five characters return here and send nothing.
void ProfileEmailVerificationDialog::verifyCode() {
    if (codeText_.size() != 6) return;
    // The old error goes before the event is sent; an error that this request brings is set later
    // in onState and is not wiped.
    error_.reset();
    deps_.verification->add(VerifyEmailRequested{email_.toStdString(), codeText_.toStdString()});
    refresh();
}

// Sends a new mail and starts the one-minute wait. It does nothing during that wait or during a
// request, whoever calls it.
void ProfileEmailVerificationDialog::resendCode() {
    if (cooldown_ >= 1 || inProgress()) return;
    deps_.verification->add(SendVerificationEmailRequested{});
    cooldown_ = 60;
    error_.reset();
    // Counts down once a second while the dialog is visible. From 60, the sixtieth such tick
    // reaches 0 and stops the timer, and refresh() then shows the link again. The timer is kept in
    // a member because the callback stops it through that member.
    cooldownTimer_ = deps_.timers->startRepeating(std::chrono::seconds(1), [this] {
        if (isVisible() && cooldown_ > 0) --cooldown_;
        if (!isVisible() || cooldown_ <= 0) cooldownTimer_->stop();
        refresh();
    });
    refresh();
}

// Turns holder states into fields and notices, then redraws. An error is shown in the dialog, a
// sent mail as a three-second notice, and a completed verification switches views and prepares the
// close.
void ProfileEmailVerificationDialog::onState(const EmailVerificationState& state) {
    if (const auto* e = std::get_if<EmailVerificationError>(&state)) error_ = q(e->message);
    if (const auto* sent = std::get_if<VerificationEmailSent>(&state))
        displayInfoBar(this, {.title = q(sent->message), .severity = InfoBarSeverity::success}, std::chrono::seconds(3),
                       *deps_.timers);
    // The verified_ test lets this happen once; a repeated completed state would otherwise show a
    // second notice and start another close timer.
    if (std::holds_alternative<EmailVerificationCompleted>(state) && !verified_) {
        verified_ = true;
        displayInfoBar(this,
                       {.title = QStringLiteral("Your email has been successfully verified."),
                        .severity = InfoBarSeverity::success},
                       std::chrono::seconds(3), *deps_.timers);
        // Half a second leaves the success view on screen before the dialog closes by itself.
        closeTimer_ = deps_.timers->startSingleShot(std::chrono::milliseconds(500), [this] {
            // If the dialog was closed in the meantime, it is not closed again and the callback is
            // not run.
            if (!isVisible()) return;
            // Copied out before closing, so the call afterwards does not depend on a member of a
            // dialog that has just closed.
            auto done = onVerified_;
            closeWith(true);
            if (done) done();
        });
    }
    refresh();
}

// ---- profile dialog

ProfileDialog::ProfileDialog(ProfileDialogDependencies deps, QWidget* parent)
    : ContentDialog(QStringLiteral("Profile Settings"), parent), deps_(deps), shown_(deps.profile->state()) {
    setObjectName(QStringLiteral("profileDialog"));
    setAccessibleName(QStringLiteral("Profile Settings"));
    setBarrierDismissible(true);
    useOwnTitleBar();
    setPanelSize(QSize(480, 560));
    // The title bar stays for the life of the dialog; only the content of body_ below it is
    // replaced.
    auto* outer = new QWidget;
    auto* column = columnOf(outer, 0);
    column->addWidget(new DialogTitleBar(
        QStringLiteral("Profile Settings"), [this] { closeWith(false); }, nullptr, outer));
    body_ = new QWidget(outer);
    // Gives body_ the layout that rebuild() empties and fills, so this has to come before the
    // first rebuild().
    columnOf(body_, 0);
    column->addWidget(body_, 1);
    setContent(outer);
    // Subscribed before the load is asked for, so that the states this load produces reach
    // onState.
    subscription_ = deps_.profile->listen([this](const UserProfileState& s) { onState(s); });
    // A dialog opened after a failure, or on the sessions' list, loads the profile afresh.
    if (!std::holds_alternative<ProfileLoaded>(deps_.profile->state()) &&
        !std::holds_alternative<ProfileLoading>(deps_.profile->state()))
        deps_.profile->add(LoadProfile{});
    // Draws the holder's present state, so the dialog is not blank if no new state arrives.
    rebuild();
}

// Opens the dialog over the given widget and returns when it has closed.
void ProfileDialog::show(QWidget* context, ProfileDialogDependencies deps) {
    ModalDialog<ProfileDialog> dialog(deps, context);
    dialog.exec();
}

// Redraws for a state that differs from the last one shown, and announces failures that have no
// view of their own.
void ProfileDialog::onState(const UserProfileState& state) {
    // Building the body again for an equal state would lose the scroll position and the focus for
    // nothing.
    if (state == shown_) return;
    // Stored before anything below can bring a further state, so that one is compared with this
    // and not with its predecessor.
    shown_ = state;
    rebuild();
    // A failed load is left out for two reasons: rebuild() already shows it in the body, and the
    // reload below would answer each failed load with another one, without end.
    if (const auto* e = std::get_if<ProfileError>(&state); e && e->errorType != ProfileErrorType::loadFailed) {
        displayInfoBar(this,
                       {.title = errorTitle(e->errorType) + QStringLiteral(" — ") + q(e->message),
                        .severity = InfoBarSeverity::error},
                       std::chrono::seconds(4), *deps_.timers);
        // What the backend holds now is shown again, whatever the failed step left behind.
        deps_.profile->add(LoadProfile{});
    }
}

// Empties the body, resets what the getters report and builds the view for the holder's state.
// Each branch sets kind_ to the name of the view it built.
void ProfileDialog::rebuild() {
    auto* layout = body_->layout();
    // takeAt hands over the layout item and returns null once the layout is empty, which ends the
    // loop.
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget()) {
            // deleteLater waits for the event loop, so the old view is hidden first and does not
            // lie under the new one. It is not deleted directly because a click on one of its
            // buttons may be what led here.
            w->hide();
            w->deleteLater();
        }
        // Deletes the layout's item only; the widget is a separate object.
        delete item;
    }
    // These pointed into the view just discarded. Only profileView sets them again, so the getters
    // give null and false in the other views.
    edit_ = verify_ = nullptr;
    offline_ = verifiedBadge_ = false;
    const auto& state = deps_.profile->state();
    // Puts a widget in the middle of the body, with equal stretch above and below it.
    const auto centred = [&](QWidget* w) {
        auto* holder = new QWidget(body_);
        auto* c = columnOf(holder, 8);
        c->addStretch(1);
        c->addWidget(w, 0, Qt::AlignCenter);
        c->addStretch(1);
        layout->addWidget(holder);
        return holder;
    };
    // The first state comes before the load this dialog asked for has started.
    if (std::holds_alternative<ProfileLoading>(state) || std::holds_alternative<UserProfileInitial>(state)) {
        kind_ = QStringLiteral("loading");
        centred(new ProgressRing(32, body_));
        return;
    }
    if (const auto* loaded = std::get_if<ProfileLoaded>(&state)) {
        kind_ = QStringLiteral("profile");
        layout->addWidget(profileView(loaded->user, loaded->isOffline));
        return;
    }
    // An error can come with or without a user. A failed load gets the full error view; another
    // error with a user keeps the profile on screen; one without falls through to the last
    // message.
    if (const auto* error = std::get_if<ProfileError>(&state)) {
        if (error->errorType == ProfileErrorType::loadFailed) {
            kind_ = QStringLiteral("error");
            auto* view = new QWidget(body_);
            auto* c = columnOf(view, 8);
            auto* g = new GlyphView(glyph::kErrorBadge, 48, view);
            g->setColor(red(isDarkTheme()));
            g->setFixedSize(48, 48);
            c->addWidget(g, 0, Qt::AlignHCenter);
            auto* t =
                styledLabel(QStringLiteral("Failed to Load Profile"), AppTextStyles::fluentSubtitle(theme()), view);
            t->setAlignment(Qt::AlignCenter);
            c->addWidget(t);
            auto* m = styledLabel(q(error->message), AppTextStyles::secondaryText(theme()), view, true);
            m->setAlignment(Qt::AlignCenter);
            m->setObjectName(QStringLiteral("profileErrorMessage"));
            c->addWidget(m);
            centred(view);
            return;
        }
        if (error->user) {
            kind_ = QStringLiteral("profile");
            // Passed as not offline, since the error state is not asked about that here.
            layout->addWidget(profileView(*error->user, false));
            return;
        }
    }
    // What is left: an error without a user that is not a failed load, or a state that none of the
    // tests above knows.
    kind_ = QStringLiteral("none");
    centred(styledLabel(QStringLiteral("Unable to load profile"), AppTextStyles::secondaryText(theme()), body_));
}

// Builds the scrolling profile page for one user and stores the texts and buttons that the getters
// return. The caller adds the result to the body.
QWidget* ProfileDialog::profileView(const User& user, bool offline) {
    const bool dark = isDarkTheme();
    auto* scroll = new QScrollArea(body_);
    // Keeps the scroll area itself out of the tab order, so the focus goes to the buttons inside.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Lets the page follow the width of the area; without it the page would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 16, 24, 20);
    column->setSpacing(10);
    offline_ = offline;
    if (offline) {
        auto* box = tintedFrame(QStringLiteral("offlineIndicator"), amber(dark), 0.1, 0.3, page);
        auto* bl = rowOf(box, 6);
        bl->setContentsMargins(10, 6, 10, 6);
        bl->addWidget(coloredGlyph(glyph::kCloudOffline, 14, 16, amber(dark), box));
        bl->addWidget(styledLabel(QStringLiteral("Viewing offline data"),
                                  AppTextStyles::fluentCaption(theme(), amber(dark)), box),
                      1);
        column->addWidget(box);
    }
    const QString email = q(user.email);
    const QString name = q(user.fullName);
    initials_ = name.isEmpty() ? email.left(1).toUpper() : q(user.initials());
    displayName_ = name.isEmpty() ? email : name;
    joined_ = QStringLiteral("Joined ") + formatJoinedDate(q(user.createdAt));
    fullNameValue_ = name.isEmpty() ? QStringLiteral("Not set") : name;
    column->addWidget(new AvatarCircle(initials_, page), 0, Qt::AlignHCenter);
    auto* title = styledLabel(displayName_, AppTextStyles::fluentTitle(theme()), page);
    title->setAlignment(Qt::AlignCenter);
    title->setObjectName(QStringLiteral("profileName"));
    column->addWidget(title);
    // With no name the title is already the address, so it is not repeated below.
    if (!name.isEmpty()) {
        auto* mail = styledLabel(email, AppTextStyles::secondaryText(theme()), page);
        mail->setAlignment(Qt::AlignCenter);
        mail->setObjectName(QStringLiteral("profileEmail"));
        column->addWidget(mail);
    }
    auto* joined = styledLabel(joined_, AppTextStyles::fluentCaption(theme()), page);
    joined->setAlignment(Qt::AlignCenter);
    column->addWidget(joined);
    auto* rule = new QFrame(page);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(pick(dark, 0xFF3D3D3D, 0xFFE1DFDD).name()));
    column->addWidget(rule);
    column->addWidget(styledLabel(QStringLiteral("Account"), AppTextStyles::fluentSubtitle(theme()), page));
    // Adds one bordered row to the page: icon, label above value, and the given widget at the
    // right end. That widget is created by the caller and becomes a child of the row.
    const auto row = [&](char32_t icon, const QString& label, const QString& value, QWidget* trailing) {
        auto* box = new QFrame(page);
        box->setObjectName(QStringLiteral("settingsRow"));
        box->setAccessibleName(label);
        // The selector names the row. QLabel is itself a QFrame, so a plain QFrame rule would draw
        // the border round each text in it as well.
        box->setStyleSheet(QStringLiteral("QFrame#settingsRow { border: 1px solid %1; border-radius: 8px; }")
                               .arg(pick(dark, 0xFF3D3D3D, 0xFFE1DFDD).name()));
        auto* line = rowOf(box, 10);
        line->setContentsMargins(12, 8, 12, 8);
        auto* g = new GlyphView(icon, 16, box);
        g->setColor(theme().accentColor().normal);
        g->setFixedSize(18, 18);
        line->addWidget(g);
        auto* texts = new QWidget(box);
        auto* tc = columnOf(texts, 0);
        tc->addWidget(styledLabel(label, AppTextStyles::fluentCaption(theme()), texts));
        tc->addWidget(styledLabel(value, AppTextStyles::fluentBody(theme()), texts));
        line->addWidget(texts, 1);
        trailing->setParent(box);
        line->addWidget(trailing);
        column->addWidget(box);
    };
    // Exactly one of the two follows: the badge for a verified address or the action for an
    // unverified one. In the first case verify_ stays null.
    QWidget* emailTrailing = nullptr;
    if (user.emailVerified) {
        verifiedBadge_ = true;
        auto* badge = styledLabel(QStringLiteral("\u2713 Verified"),
                                  AppTextStyles::fluentCaption(theme(), green(dark)).withWeight(600), page);
        badge->setObjectName(QStringLiteral("verifiedBadge"));
        // HexArgb writes the alpha into the colour; the default form of name() leaves it out, and
        // the tint would become solid.
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px; padding: 2px 6px;")
                                 .arg(withOpacity(green(dark), 0.15).name(QColor::HexArgb)));
        emailTrailing = badge;
    } else {
        verify_ = named(new ActionTextButton(
                            QStringLiteral("Verify"), [this] { verifyEmail(); }, amber(dark), page),
                        QStringLiteral("verifyEmailAction"), QStringLiteral("Verify"));
        emailTrailing = verify_;
    }
    row(kMail, QStringLiteral("Email"), email, emailTrailing);
    edit_ = named(new ActionTextButton(
                      QStringLiteral("Edit"), [this] { editProfile(); }, theme().accentColor().normal, page),
                  QStringLiteral("editFullName"), QStringLiteral("Edit"));
    row(kContact, QStringLiteral("Full Name"), fullNameValue_, edit_);
    column->addStretch(1);
    // The scroll area takes ownership of the page, which had no parent until here.
    scroll->setWidget(page);
    return scroll;
}

// Runs the name editor and sends an update if the name was changed. An error state that carries a
// user can be edited too, as its profile is still on screen.
void ProfileDialog::editProfile() {
    // A copy, because the holder's state can change while the editor's event loop runs.
    std::optional<User> user;
    if (const auto* loaded = std::get_if<ProfileLoaded>(&deps_.profile->state())) user = loaded->user;
    if (const auto* error = std::get_if<ProfileError>(&deps_.profile->state())) user = error->user;
    if (!user) return;
    ModalDialog<EditProfileDialog> editor(q(user->fullName), this);
    editor.exec();
    // This dialog and its child can both go away during exec, so nothing of either is used before
    // this test.
    if (!editor) return;
    // The session takes the new name once the backend saved it.
    if (const auto name = editor->chosen()) deps_.profile->add(UpdateProfileRequested{name->toStdString()});
}

// Asks for the mail, then opens the code dialog. Only a loaded profile starts this; in other
// states nothing is sent.
void ProfileDialog::verifyEmail() {
    std::optional<User> user;
    if (const auto* loaded = std::get_if<ProfileLoaded>(&deps_.profile->state())) user = loaded->user;
    if (!user) return;
    deps_.verification->add(SendVerificationEmailRequested{});
    // The callback comes from a timer in the other dialog, when this one may be gone; QPointer
    // turns null then. If it is still there, the profile is loaded again so that the row can
    // change from "Verify" to the badge.
    const QPointer<ProfileDialog> alive(this);
    ModalDialog<ProfileEmailVerificationDialog> dialog(
        deps_, q(user->email),
        [alive] {
            if (alive) alive->deps_.profile->add(LoadProfile{});
        },
        this);
    dialog.exec();
}

}  // namespace tolvo
