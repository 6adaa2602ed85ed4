/*
 * Builds the window in which a user answers one organization invitation and keeps it in step with
 * the shared invitation holder. The buttons only add an event to that holder; its changed signal
 * then brings control back to onState, which either closes the dialog or refreshes the buttons and
 * the error box. The dialog therefore keeps no progress flag of its own, and every widget onState
 * touches must exist before its first call at the end of the constructor.
 */
#include "presentation/account_setup/invitation_action_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/modal_dialog.h"

namespace tolvo {

namespace {

constexpr char32_t kContactGlyph = 0xE77B;
constexpr char32_t kMailGlyph = 0xE715;
constexpr char32_t kGroupGlyph = 0xE902;
constexpr char32_t kRejectGlyph = 0xE733;
constexpr char32_t kJoinGlyph = 0xE8FB;

// A rounded box tinted with one colour: the accent card and the error box.
class TintedCard : public Themed<QWidget> {
public:
    // The colour is passed as a function and asked for at each paint, so a changed theme shows at
    // the next repaint without anyone updating the card.
    TintedCard(std::function<QColor()> color, QWidget* parent) : Themed<QWidget>(parent), color_(std::move(color)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = color_();
        p.setPen(QPen(withOpacity(c, 0.3), 1));
        p.setBrush(withOpacity(c, 0.1));
        // The half-pixel inset puts the 1-pixel pen on pixel centres. On the bare rectangle the
        // antialiased border would blur across two pixels and lose its outer half at the widget's
        // edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    std::function<QColor()> color_;
};

QColor errorRed(bool dark) {
    return pick(dark, 0xFFFF6B6B, 0xFFD13438);
}

// True only if the state currently holds an S and that S belongs to the given invitation. With id
// 7, a holder that is accepting invitation 8 gives false, so a dialog ignores progress and
// outcomes meant for another invitation. S must be one of the state's alternatives and have an
// invitationId.
template <class S>
bool forInvitation(const InvitationState& state, std::int64_t id) {
    const auto* s = std::get_if<S>(&state);
    return s && s->invitationId == id;
}

}  // namespace

// The lowered copy serves the comparison alone; an unknown role is returned with its original
// letter case, so "Billing" stays "Billing".
QString invitationRoleName(const QString& role) {
    const auto lowered = role.toLower();
    if (lowered == QLatin1String("admin")) return QStringLiteral("Administrator");
    if (lowered == QLatin1String("member")) return QStringLiteral("Member");
    if (lowered == QLatin1String("owner")) return QStringLiteral("Owner");
    return role;
}

InvitationActionDialog::InvitationActionDialog(InvitationBloc& invitations, InvitationActionInputs inputs,
                                               QWidget* parent)
    : ContentDialog(QStringLiteral("Organization Invitation"), parent),
      invitations_(invitations),
      inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("invitationActionDialog"));
    setAccessibleName(QStringLiteral("Organization Invitation"));
    setBarrierDismissible(false);
    useOwnTitleBar();
    setPanelSize(QSize(440, 470));
    auto* body = new QWidget;
    auto* column = columnOf(body, 0);
    // Closing from the title bar sends no event to the holder and ends the dialog with false,
    // whereas a reported acceptance or rejection ends it with true.
    titleBar_ = new DialogTitleBar(
        QStringLiteral("Organization Invitation"), [this] { closeWith(false); }, nullptr, body);
    // The title bar hands out its close button as a pointer that may be null, so the names are set
    // only when there is one.
    if (auto* close = titleBar_->closeButton()) {
        close->setObjectName(QStringLiteral("closeInvitation"));
        close->setAccessibleName(QStringLiteral("Close"));
    }
    column->addWidget(titleBar_);
    auto* content = new QWidget(body);
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(20, 16, 20, 8);
    lines->setSpacing(12);
    lines->addWidget(
        styledLabel(QStringLiteral("You've been invited to join"), AppTextStyles::fluentBody(theme()), content));
    auto* card = new TintedCard([this] { return theme().accentColor().normal; }, content);
    card->setObjectName(QStringLiteral("invitationCard"));
    auto* cardLines = new QVBoxLayout(card);
    cardLines->setContentsMargins(16, 14, 16, 14);
    cardLines->setSpacing(8);
    auto* orgName = styledLabel(inputs_.organizationName, AppTextStyles::fluentTitle(theme()), card, true);
    orgName->setObjectName(QStringLiteral("invitationOrganization"));
    cardLines->addWidget(orgName);
    // Adds one "label: value" row to the card and returns the value's label. Only the role row's
    // label is kept, because roleText reads it back later.
    const auto infoRow = [this, card, cardLines](char32_t code, const QString& label, const QString& value) {
        auto* row = new QWidget(card);
        auto* line = rowOf(row, 8);
        auto* icon = new GlyphView(code, 14, row);
        icon->setColor(AppTextStyles::secondaryText(theme()).color);
        line->addWidget(icon);
        line->addWidget(styledLabel(label + QStringLiteral(": "), AppTextStyles::fluentCaption(theme()), row));
        auto* shown = styledLabel(value, AppTextStyles::fluentCaption(theme()).withWeight(600), row);
        shown->setObjectName(QStringLiteral("invitationValue"));
        shown->setAccessibleName(value);
        shown->setMinimumWidth(0);
        // With the Ignored policy and no minimum width, a long inviter or organization name cannot
        // push the fixed-size panel wider; it takes whatever the icon and caption leave. The
        // accessible name still carries the full value.
        shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(shown, 1);
        cardLines->addWidget(row);
        return shown;
    };
    role_ = infoRow(kContactGlyph, QStringLiteral("Role"), invitationRoleName(inputs_.role));
    infoRow(kMailGlyph, QStringLiteral("Invited by"), inputs_.inviter);
    infoRow(kGroupGlyph, QStringLiteral("Organization"), inputs_.organizationName);
    // Two different tests read the role: the row above ignores letter case, this text does not. An
    // "owner" is shown as Owner in the row and gets the member wording here.
    lines->addWidget(card);
    // Only the backend's exact "admin" is explained as administration.
    explanation_ = styledLabel(
        inputs_.role == QLatin1String("admin")
            ? QStringLiteral("As an admin, you'll be able to manage workspaces, invite members, and configure "
                             "organization settings.")
            : QStringLiteral("As a member, you'll have access to organization workspaces and can collaborate with "
                             "the team."),
        AppTextStyles::secondaryText(theme()), content, true);
    explanation_->setObjectName(QStringLiteral("invitationExplanation"));
    lines->addWidget(explanation_);
    errorBox_ = new TintedCard([this] { return errorRed(isDarkTheme()); }, content);
    errorBox_->setObjectName(QStringLiteral("invitationError"));
    auto* errorLine = rowOf(errorBox_, 8);
    errorLine->setContentsMargins(12, 10, 12, 10);
    auto* errorIcon = new GlyphView(glyph::kErrorBadge, 16, errorBox_);
    errorIcon->setColor(errorRed(isDarkTheme()));
    errorLine->addWidget(errorIcon, 0, Qt::AlignTop);
    error_ = styledLabel({}, AppTextStyles::fluentCaption(theme(), errorRed(isDarkTheme())), errorBox_, true);
    errorLine->addWidget(error_, 1);
    lines->addWidget(errorBox_);
    lines->addStretch(1);
    column->addWidget(content, 1);
    auto* actions = new QWidget(body);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(20, 10, 20, 16);
    row->addStretch(1);
    // The click only files the request. The loading look and the closing follow from the states
    // the holder reports, so nothing here may assume that the rejection succeeded.
    reject_ = makeButton(
        QStringLiteral("Reject"), ButtonVariant::secondary, ButtonSize::medium,
        [this] { invitations_.add(RejectInvitation{inputs_.invitationId}); }, kRejectGlyph, actions);
    reject_->setObjectName(QStringLiteral("rejectInvitation"));
    reject_->setAccessibleName(QStringLiteral("Reject"));
    row->addWidget(reject_);
    row->addSpacing(8);
    accept_ = makeButton(
        QStringLiteral("Accept & Join"), ButtonVariant::primary, ButtonSize::medium,
        [this] { invitations_.add(AcceptInvitation{inputs_.invitationId}); }, kJoinGlyph, actions);
    accept_->setObjectName(QStringLiteral("acceptInvitation"));
    accept_->setAccessibleName(QStringLiteral("Accept & Join"));
    row->addWidget(accept_);
    column->addWidget(actions);
    setContent(body);
    // The dialog is the connection's context object, so Qt drops the connection when the dialog is
    // destroyed and a longer-lived holder cannot call into a dead one.
    connect(&invitations_, &BlocBase::changed, this, [this] { onState(); });
    // The holder may already be in some state when the dialog opens, and no signal would announce
    // it. This call also hides the error box, which is visible by default.
    onState();
}

void InvitationActionDialog::show(QWidget* context, InvitationBloc& invitations, InvitationActionInputs inputs) {
    // The dialog lives on the stack for the length of exec, so the holder passed by reference must
    // outlive this call. A null context gives a dialog without a parent window.
    ModalDialog<InvitationActionDialog> dialog(invitations, std::move(inputs), context ? context->window() : nullptr);
    dialog.exec();
}

QString InvitationActionDialog::roleText() const {
    return role_->text();
}

QString InvitationActionDialog::explanationText() const {
    return explanation_->text();
}

std::optional<QString> InvitationActionDialog::errorText() const {
    // isHidden reports the box's own flag. isVisible would also be false while the dialog itself
    // is not on screen, and an error set before showing would be missed.
    if (errorBox_->isHidden()) return std::nullopt;
    return error_->text();
}

// Runs on each change of the holder and once from the constructor, deriving the whole look from
// the state alone, so repeated calls with the same state do no harm.
void InvitationActionDialog::onState() {
    // This is a local copy, so the error pointer taken from it below stays valid to the end of the
    // method.
    const auto state = invitations_.state();
    const auto id = inputs_.invitationId;
    // Both outcomes close the dialog with the same result. The visibility test matters for the
    // constructor's call: an outcome already held for this invitation must not close a dialog that
    // has not opened yet.
    if ((forInvitation<InvitationAccepted>(state, id) || forInvitation<InvitationRejected>(state, id)) && isVisible()) {
        closeWith(true);
        return;
    }
    const bool accepting = forInvitation<InvitationAccepting>(state, id);
    const bool rejecting = forInvitation<InvitationRejecting>(state, id);
    // Unlike the progress states, an error is matched by its type alone, without comparing
    // invitation ids.
    const auto* error = std::get_if<InvitationError>(&state);
    error_->setText(error ? QString::fromStdString(error->message) : QString());
    errorBox_->setVisible(error != nullptr);
    // The props are read, changed in two fields and written back, so the button's other properties
    // survive.
    ButtonProps accept = accept_->props();
    accept.isLoading = accepting;
    // Either request disables both buttons, so a second answer cannot be sent while the first is
    // running; only the pressed one shows the loading look.
    accept.isDisabled = accepting || rejecting;
    accept_->setProps(accept);
    ButtonProps reject = reject_->props();
    reject.isLoading = rejecting;
    reject.isDisabled = accepting || rejecting;
    reject_->setProps(reject);
}

}  // namespace tolvo
