/*
 * Shows a pending invitation and lets the invited user join with a code, skip, or continue after
 * joining. The constructor builds the entry card and then subscribes to the invitation and auth
 * holders; user actions only add events, and the screen changes when a new state comes back.
 * onInvitation redraws the card, swaps in the success card or hands over to email verification,
 * while onSession turns a session change into a route. Both handlers compare the new state with a
 * stored copy of the one before, and both share left_, which stops further navigation once the
 * screen has handed over.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "presentation/auth/account_screens.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/enhanced_theme_manager.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/error_notices.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

namespace {

// S is named at the call and V is deduced from the argument, so one helper serves both the
// invitation and the auth variants.
template <class S, class V>
bool holds(const V& v) {
    return std::holds_alternative<S>(v);
}

QColor errorRed(bool dark) {
    return dark ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xD1, 0x34, 0x38);
}

// Changes only the first character: "admin" gives "Admin", and an empty text comes back empty. The
// empty check is needed because q[0] has nothing to refer to in an empty string.
QString capitalized(const std::string& text) {
    auto q = QString::fromStdString(text);
    if (!q.isEmpty()) q[0] = q[0].toUpper();
    return q;
}

// Equal stretches on both sides keep the items centred at any row width. Adding the items to the
// layout also makes the row their parent, whatever parent they were built with.
QWidget* centredRow(QWidget* parent, std::initializer_list<QWidget*> items) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addStretch(1);
    for (auto* w : items) line->addWidget(w);
    line->addStretch(1);
    return row;
}

}  // namespace

// Moves its arguments into deps_ and invitation_, so the body has to read the members and not the
// parameters. auth, orgInvitation and timers are mandatory because they are dereferenced without a
// test; the remaining holders and callbacks are tested where they are used.
JoinOrganizationScreen::JoinOrganizationScreen(AccountScreenDependencies deps, PendingInvitationAvailable invitation,
                                               QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)), invitation_(std::move(invitation)) {
    if (!deps_.auth || !deps_.orgInvitation || !deps_.timers)
        throw std::invalid_argument("The join-organization screen needs its holders and timers");
    setObjectName(QStringLiteral("joinOrganizationScreen"));
    setAccessibleName(QStringLiteral("You've been invited!"));
    // The cast holds because buildEntry returns the AuthFormCard it makes. Returning another
    // widget type there would make this undefined behaviour, as static_cast does no check at run
    // time.
    entryCard_ = static_cast<AuthFormCard*>(buildEntry());
    steps_ = new StepTransition(entryCard_, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(new AuthScaffold(steps_, this));

    // The stored state is filled before listening, so the first callback already has a real
    // previous state to compare with. Each callback copies the old value out before overwriting
    // it; in the other order previous and next would be equal and no transition would be seen.
    lastInvitation_ = deps_.orgInvitation->state();
    invitationSubscription_ = deps_.orgInvitation->listen([this](const OrgInvitationState& next) {
        const auto previous = lastInvitation_;
        lastInvitation_ = next;
        onInvitation(previous, next);
    });
    lastSession_ = deps_.auth->state();
    authSubscription_ = deps_.auth->listen([this](const AuthState& next) {
        const auto previous = lastSession_;
        lastSession_ = next;
        onSession(previous, next);
    });
    // Applies the state the holder already has and gives the join button its action, which
    // buildEntry leaves unset. It has to follow buildEntry, since it dereferences the widgets made
    // there.
    refresh();
}

// Falls back to the entry card unless the success step is reached and its card exists, so a caller
// between showSuccess setting step_ and creating the card still gets the entry card.
AuthFormCard* JoinOrganizationScreen::card() const {
    return step_ == Step::success && successCard_ ? successCard_ : entryCard_;
}

// Builds the summary of the invitation: initial, organization, role and expiry. Theme, accent and
// expiry are read once here, while the entry card is being built.
QWidget* JoinOrganizationScreen::buildPanel(QWidget* parent) {
    const bool dark = isDarkTheme();
    const auto accent = theme().accentColor();
    const auto& pending = invitation_.invitation;
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("invitationPanel"));
    panel->setAccessibleName(QStringLiteral("Invitation"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the panel's object, so the border and background do not spread to its
    // child labels. HexArgb keeps the alpha in the colour text; the default form of name() drops
    // it, and the faint tint would turn solid.
    panel->setStyleSheet(QStringLiteral("QWidget#invitationPanel { background: %1; border: 1px solid %2; "
                                        "border-radius: 8px; }")
                             .arg(AppColors::getAuthFeatureIconBackground(dark, accent).name(QColor::HexArgb),
                                  withOpacity(accent.normal, 0.2).name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    initial_ = styledLabel(QString::fromStdString(pending.orgInitial()),
                           AppTextStyles::fluentTitle(theme(), accent.normal).withWeight(700), panel);
    initial_->setObjectName(QStringLiteral("organizationInitial"));
    // A radius of 21 on a 43-pixel square leaves one pixel of straight edge per side, so the
    // initial sits in a near circle. Change the size and the radius together.
    initial_->setFixedSize(43, 43);
    initial_->setAlignment(Qt::AlignCenter);
    initial_->setStyleSheet(QStringLiteral("QLabel#organizationInitial { background: %1; border-radius: 21px; "
                                           "border: none; }")
                                .arg(withOpacity(accent.normal, 0.15).name(QColor::HexArgb)));
    head->addWidget(initial_);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* org = styledLabel(QString::fromStdString(pending.orgName), AppTextStyles::fluentTitle(theme()), panel);
    org->setObjectName(QStringLiteral("invitationOrganization"));
    org->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    names->addWidget(org);
    auto* role = styledLabel(QStringLiteral("Role: ") + QString::fromStdString(pending.roleDisplayName()),
                             AppTextStyles::fluentCaption(theme()), panel);
    role->setObjectName(QStringLiteral("invitationRole"));
    role->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    names->addWidget(role);
    head->addLayout(names, 1);
    column->addLayout(head);

    column->addSpacing(12);
    auto* rule = new QWidget(panel);
    rule->setFixedHeight(1);
    rule->setAttribute(Qt::WA_StyledBackground, true);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;")
                            .arg((dark ? QColor(0x50, 0x50, 0x50) : QColor(0xE1, 0xDF, 0xDD)).name()));
    column->addWidget(rule);
    column->addSpacing(12);

    // Evaluated once so that glyph and caption agree even if the invitation expires while the
    // panel is being built. When expired, both are red; otherwise the glyph gets a grey for the
    // theme and the caption keeps the colour of its style.
    const bool expired = pending.isExpired();
    auto* expiryRow = new QHBoxLayout;
    expiryRow->setSpacing(6);
    expiryGlyph_ = new GlyphView(glyph::kHistory, 16, panel);
    expiryGlyph_->setColor(expired ? errorRed(dark) : (dark ? QColor(0x9D, 0x9D, 0x9D) : QColor(0x5C, 0x5C, 0x5C)));
    expiryRow->addWidget(expiryGlyph_);
    auto caption = AppTextStyles::fluentCaption(theme());
    if (expired) caption = caption.withColor(errorRed(dark));
    expiry_ = styledLabel(QString::fromStdString(pending.expiryText()), caption, panel);
    expiry_->setObjectName(QStringLiteral("invitationExpiry"));
    expiry_->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    expiryRow->addWidget(expiry_, 1);
    column->addLayout(expiryRow);
    return panel;
}

// Builds the card of the first step without a parent for its content, which is handed to
// AuthFormCard at the end. The banner and the join button are incomplete here: refresh decides
// whether the banner shows and what the button does.
QWidget* JoinOrganizationScreen::buildEntry() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    banner_ = new AuthErrorBanner(AuthOperation::joinOrganization, content);
    banner_->setObjectName(QStringLiteral("joinErrorBanner"));
    banner_->setAccessibleName(banner_->title());
    column->addWidget(banner_);
    column->addWidget(buildPanel(content));
    auto* caption =
        styledLabel(QStringLiteral("Enter invitation code"), AppTextStyles::secondaryText(theme()), content);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);

    TextFieldProps props;
    props.placeholder = QStringLiteral("Enter 6-character code");
    props.prefix = new GlyphView(0xE7C1, 16, content);
    props.maxLength = 6;
    // Rewrites typed text in upper case, so "ab1" becomes "AB1" with the cursor at its end. Text
    // that is already upper case is left alone, which also ends the recursion if setText raises
    // this callback again. code_ is assigned only after the field is built, hence the null test.
    props.onChanged = [this](const QString& text) {
        const auto upper = text.toUpper();
        if (upper != text && code_) {
            code_->lineEdit()->setText(upper);
            code_->lineEdit()->setCursorPosition(static_cast<int>(upper.size()));
        }
    };
    props.onSubmitted = [this](const QString&) { joinAction(); };
    code_ = new TextFieldWidget(props, content);
    code_->setObjectName(QStringLiteral("invitationCodeField"));
    code_->setAccessibleName(QStringLiteral("Invitation code"));
    if (code_->lineEdit()) code_->lineEdit()->setAccessibleName(QStringLiteral("Invitation code"));
    column->addWidget(code_);

    ButtonProps button;
    button.text = QStringLiteral("Join Organization");
    button.icon = char32_t(0xE8FA);
    button.size = ButtonSize::large;
    join_ = new ButtonWidget(button, content);
    join_->setObjectName(QStringLiteral("joinOrganizationButton"));
    join_->setAccessibleName(button.text);
    column->addWidget(join_);
    column->addWidget(new AuthDivider(QStringLiteral("OR"), content));
    skip_ = new AuthLink(
        QStringLiteral("Skip for now"), [this] { skipAction(); }, content);
    skip_->setObjectName(QStringLiteral("skipJoinLink"));
    skip_->setAccessibleName(QStringLiteral("Skip for now"));
    column->addWidget(centredRow(content, {skip_}));

    auto* card =
        new AuthFormCard({.title = QStringLiteral("You've been invited!"),
                          .subtitle = QStringLiteral("Join ") + QString::fromStdString(invitation_.invitation.orgName) +
                                      QStringLiteral(" to collaborate with your team"),
                          .showProgress = true,
                          .progress = 0.75,
                          .showBack = false,
                          .icon = glyph::kPeople},
                         content);
    card->setObjectName(QStringLiteral("joinOrganizationCard"));
    return card;
}

// Asks the holder itself and not lastInvitation_, so the answer is current outside the listener as
// well.
bool JoinOrganizationScreen::joining() const {
    return holds<OrgInvitationJoining>(deps_.orgInvitation->state());
}

// Brings the entry card in line with the holder's state; it can be called any number of times.
// After success it does nothing, because showSuccess replaces the entry card without asking the
// transition to keep it.
void JoinOrganizationScreen::refresh() {
    if (step_ != Step::enterCode) return;
    const bool busy = joining();
    banner_->setVisible(holds<OrgInvitationError>(deps_.orgInvitation->state()));
    if (code_->lineEdit()) code_->lineEdit()->setReadOnly(busy);
    ButtonProps props = join_->props();
    props.isLoading = busy;
    // While joining, an empty function takes the action away from the button and the link, so
    // neither can send a second event. The type is spelled out because both sides of the
    // conditional must convert to one type, which a bare pair of braces cannot do.
    props.onPressed = busy ? std::function<void()>() : [this] { joinAction(); };
    join_->setProps(props);
    skip_->setAction(busy ? std::function<void()>() : [this] { skipAction(); });
}

// Reached from the button and from Enter in the code field. Enter does not pass through the
// button's cleared action, so the joining test is repeated here.
void JoinOrganizationScreen::joinAction() {
    if (joining()) return;
    // Trimming comes before the check, so a filled field can still hold a short code: " ab12c"
    // becomes "AB12C", and invitationCodeProblem judges those five characters. A problem is shown
    // as a notice and no event is sent.
    const auto code = code_->text().trimmed().toUpper();
    if (const auto problem = invitationCodeProblem(code)) {
        ErrorNotices::showError(this, *problem, *deps_.timers);
        return;
    }
    deps_.orgInvitation->add(
        JoinOrganizationRequested{code.toStdString(), invitation_.user.emailVerified, invitation_.workspaceId});
}

void JoinOrganizationScreen::skipAction() {
    deps_.orgInvitation->add(SkipJoinOrganization{invitation_.user.emailVerified, invitation_.workspaceId});
}

void JoinOrganizationScreen::continueAction() {
    deps_.orgInvitation->add(ContinueAfterJoinOrganization{invitation_.user.emailVerified, invitation_.workspaceId});
}

// Sets step_ first, so that later calls of refresh leave the entry widgets alone, then builds the
// success card and shows it.
void JoinOrganizationScreen::showSuccess() {
    step_ = Step::success;
    // The joined state is the better source for the names; the invitation's own values stand in if
    // the holder is in another state by now. An empty role is read as "member", which the text
    // shows as "Member access".
    const auto* joined = std::get_if<OrgInvitationSuccess>(&deps_.orgInvitation->state());
    const auto organization = joined ? joined->organizationName : invitation_.invitation.orgName;
    auto role = joined ? joined->role : invitation_.invitation.role;
    if (role.empty()) role = "member";

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    member_ = styledLabel(QStringLiteral("You're now a member with ") + capitalized(role) + QStringLiteral(" access."),
                          AppTextStyles::secondaryText(theme()), content, true);
    member_->setObjectName(QStringLiteral("memberAccessText"));
    member_->setAlignment(Qt::AlignCenter);
    column->addWidget(member_);
    column->addSpacing(24);
    ButtonProps button;
    button.text = QStringLiteral("Continue");
    button.icon = glyph::kChevronRight;
    button.size = ButtonSize::large;
    button.onPressed = [this] { continueAction(); };
    continue_ = new ButtonWidget(button, content);
    continue_->setObjectName(QStringLiteral("continueAfterJoinButton"));
    continue_->setAccessibleName(button.text);
    column->addWidget(continue_);
    successCard_ = new AuthFormCard(
        {.title = QStringLiteral("Welcome to the team!"),
         .subtitle = QStringLiteral("You've successfully joined ") + QString::fromStdString(organization),
         .showProgress = true,
         .progress = 1.0,
         .showBack = false,
         .icon = glyph::kCheckMark},
        content);
    successCard_->setObjectName(QStringLiteral("joinedCard"));
    steps_->show(successCard_);
    setAccessibleName(successCard_->title());
}

// Redraws first, so the card matches the state even after left_ is set. The branches after that
// act on a transition, not on each repeated state.
void JoinOrganizationScreen::onInvitation(const OrgInvitationState& previous, const OrgInvitationState& next) {
    refresh();
    if (left_) return;
    // index() tells which alternative the variant holds, not what is in it. Two success states in
    // a row therefore count as one entry, and the success card is built once.
    const bool entered = previous.index() != next.index();
    if (holds<OrgInvitationSuccess>(next) && entered) {
        if (step_ != Step::success) showSuccess();
    } else if (const auto* verify = std::get_if<OrgInvitationNeedsVerification>(&next); verify && entered) {
        left_ = true;
        if (deps_.showEmailVerification) deps_.showEmailVerification(QString::fromStdString(verify->user.email));
    } else if (const auto* error = std::get_if<OrgInvitationError>(&next)) {
        const auto* before = std::get_if<OrgInvitationError>(&previous);
        // An error is announced when it is newly entered or its text changes from one error to the
        // next, and in both cases only if it differs from the last one announced. Error "A"
        // followed by error "B" gives two notices; the banner follows the state on its own.
        if ((entered || (before && before->message != error->message)) && error->message != lastError_) {
            lastError_ = error->message;
            ErrorNotices::showError(this, QString::fromStdString(error->message), *deps_.timers);
        }
    }
}

// Handles only a change to another kind of session state, and only while this screen has not
// handed over. States without a branch leave the screen where it is.
void JoinOrganizationScreen::onSession(const AuthState& previous, const AuthState& next) {
    if (left_ || previous.index() == next.index()) return;
    // left_ is set before the navigator is called, so a state emitted during navigation cannot
    // start a second one. Nothing on this screen is used after the call, which leaves the
    // navigator free to remove it.
    const auto replace = [this](const char* route) {
        left_ = true;
        if (deps_.navigator.replace) deps_.navigator.replace(QLatin1String(route), {});
    };
    if (holds<AuthenticatedInitializing>(next)) {
        replace("/initializing");
    } else if (const auto* signedIn = std::get_if<Authenticated>(&next)) {
        // The workspace and organization events are added before the route changes, so they are
        // already under way when the home route opens. Each holder is optional and is skipped when
        // null.
        if (signedIn->selectedWorkspaceId && deps_.currentWorkspace)
            deps_.currentWorkspace->add(SelectWorkspace{*signedIn->selectedWorkspaceId});
        if (deps_.organizations) deps_.organizations->add(LoadOrganizations{false});
        if (deps_.currentOrganization) deps_.currentOrganization->add(LoadCurrentOrganization{});
        replace("/home");
    } else if (holds<AuthenticatedNeedsWorkspace>(next)) {
        replace("/create-workspace");
    }
}

}  // namespace tolvo
