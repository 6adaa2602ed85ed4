/*
 * Shows an organization's pending invitations and lets owners and admins send, retry and revoke
 * them. The section and the create dialog both listen to the same invitation bloc: presses go out
 * as events through add(), and answers come back as states to each onState(), which updates fields
 * and calls rebuild(). A rebuild drops the old child widgets and makes new ones from those fields,
 * so lasting values live in the fields and not in the widgets. When a bulk send ends, the create
 * dialog closes on the very state from which the section raises its notice, opens the list of
 * failures and reloads.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/organization/manage_organizations_dialog.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/dialogs/workspace/dialog_blocks.h"
#include "presentation/dialogs/workspace/manage_workspaces_dialog.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/clear_layout.h"
#include "presentation/widgets/error_notices.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/paint_helpers.h"
#include "presentation/widgets/pointer_control.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

namespace {

constexpr std::chrono::seconds kSuccessTime{3};
// Longer than the success time because this notice carries a link, which can be pressed only while
// the notice is up.
constexpr std::chrono::seconds kPartialFailureTime{8};
// Counts valid addresses, duplicates included: 100 may be sent, 101 may not. The figure is also
// written out in the hint, in the "Max 100" chip and in the "Limit is 100" caption, so a change
// here has to be made there too.
constexpr int kMaxInvitations = 100;
// The table head and every row use the same widths, and the same margins and spacing around them,
// which keeps the columns in line. The address column has no width here and takes what is left.
constexpr int kRoleColumn = 90, kStatusColumn = 90, kActionColumn = 90;

// The roles an invitation can carry, in the order in which the segments and drop-downs show them.
// Owner is not offered. The list is built on the first call and handed out by reference after
// that.
const std::vector<MemberRole>& assignableRoles() {
    static const std::vector<MemberRole> roles{MemberRole::admin, MemberRole::member};
    return roles;
}

// A caption on a tinted rounded chip, with an optional glyph before it.
QWidget* tintedChip(const QString& text, const QColor& color, std::optional<char32_t> icon, QWidget* parent) {
    auto& t = themeManagerOf(parent);
    auto* chip = new QFrame(parent);
    // The style sheet selects by this name. A bare QFrame rule would also reach the caption,
    // because QLabel derives from QFrame, and would tint it a second time.
    chip->setObjectName(QStringLiteral("tintedChip"));
    chip->setAccessibleName(text);
    // As tall as its caption, however tall the row that holds it.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // HexArgb keeps the opacity in the colour text. Plain name() writes only #rrggbb, and the chip
    // would come out in the full colour.
    chip->setStyleSheet(QStringLiteral("QFrame#tintedChip { background: %1; border-radius: 10px; }")
                            .arg(withOpacity(color, 0.15).name(QColor::HexArgb)));
    auto* line = rowOf(chip, 4);
    line->setContentsMargins(8, 2, 8, 2);
    if (icon) {
        auto* g = new GlyphView(*icon, 10, chip);
        g->setColor(color);
        g->setFixedSize(12, 12);
        line->addWidget(g);
    }
    line->addWidget(styledLabel(text, AppTextStyles::fluentCaption(t, color).withWeight(600), chip));
    return chip;
}

// A thin bar filled to a fraction in the accent colour.
class FractionBar : public Themed<QWidget> {
public:
    // Fractions outside 0 to 1 are pulled to the nearer end, so the painted part never runs past
    // the bar.
    FractionBar(double fraction, QWidget* parent) : Themed<QWidget>(parent), fraction_(std::clamp(fraction, 0.0, 1.0)) {
        setFixedHeight(4);
        // The percentage is cut and not rounded: two of three done gives 66%.
        setAccessibleName(QStringLiteral("%1%").arg(static_cast<int>(fraction_ * 100)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBox(p, QRectF(rect()), 2, pick(isDarkTheme(), 0xFF3D3D3D, 0xFFE1DFDD));
        // Painted over the grey track and measured from the left: a fraction of 0.25 on a bar 200
        // wide covers 50. At zero the track is left bare.
        if (fraction_ > 0) paintBox(p, QRectF(0, 0, width() * fraction_, height()), 2, theme().accentColor().normal);
    }

private:
    double fraction_;
};

// A compact button filled with one colour, its caption in white.
class FilledTextButton : public PointerControl {
public:
    FilledTextButton(QString text, std::function<void()> onTap, QColor color, QWidget* parent)
        : PointerControl(parent), text_(std::move(text)), onTap_(std::move(onTap)), color_(std::move(color)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(text_);
        // The size is taken once, from the caption measured in sizeHint(). That works because
        // text_ is already set by the initializer list and nothing in this class changes it later.
        setFixedSize(sizeHint());
    }
    // Leaves about 10 on each side of the caption: text measured at 40.6 is cut to 40 and gives a
    // width of 60. The height does not depend on the text.
    QSize sizeHint() const override { return QSize(static_cast<int>(style().measure(text_).width()) + 20, 24); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBox(p, QRectF(rect()), 4, isHovered() ? color_.lighter(112) : color_);
        style().paint(p, QRectF(rect()), text_, Qt::AlignCenter, false);
        if (hasFocus()) paintFocusFrame(p, QRectF(rect()));
    }
    // A tap takes the same path as activated(), so the callback is run from one place only.
    void tapped(QMouseEvent*) override { activated(); }
    bool activated() override {
        // An empty callback is allowed: the press then does nothing but still counts as handled.
        if (onTap_) onTap_();
        return true;
    }

private:
    // Shared by sizeHint() and paintEvent(), so the text is drawn in the same style in which it
    // was measured.
    TextStyle style() const { return AppTextStyles::fluentCaption(theme(), Qt::white).withWeight(600); }
    QString text_;
    std::function<void()> onTap_;
    QColor color_;
};

}  // namespace

// ---- address parsing and expiry texts

QStringList parseInvitationEmails(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[,\\n;]"));
    static const QRegularExpression address(
        QStringLiteral("^[a-zA-Z0-9.!#$%&*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?"
                       "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)+$"));
    QStringList out;
    for (const auto& piece : text.split(separators)) {
        const auto trimmed = piece.trimmed();
        if (!trimmed.isEmpty() && address.match(trimmed).hasMatch()) out << trimmed;
    }
    return out;
}

// Words the distance between now and the expiry. Days are full 24-hour spans and not calendar
// days, with the remainder cut off: 30 hours past is 30 / 24 = 1 and reads "Expired yesterday",
// even if the date differs by two.
QString invitationExpiryDescription(Clock::TimePoint expiresAt, Clock::TimePoint now) {
    using namespace std::chrono;
    // The exact moment of expiry still counts as not expired: it falls through to the lower half
    // with nothing left and reads "Expires soon". The table uses the same comparison for its
    // status.
    if (now > expiresAt) {
        const auto days = duration_cast<hours>(now - expiresAt).count() / 24;
        if (days == 0) return QStringLiteral("Expired today");
        if (days == 1) return QStringLiteral("Expired yesterday");
        return QStringLiteral("Expired %1 days ago").arg(days);
    }
    const auto left = expiresAt - now;
    const auto days = duration_cast<hours>(left).count() / 24;
    // With 48 hours left this is 2 days; with 47 hours and 59 minutes it is 1 and the next line
    // says "Expires tomorrow". Below 24 hours the text changes to hours, and below one full hour
    // to "Expires soon".
    if (days > 1) return QStringLiteral("Expires in %1 days").arg(days);
    if (days == 1) return QStringLiteral("Expires tomorrow");
    const auto hoursLeft = duration_cast<hours>(left).count();
    if (hoursLeft > 1) return QStringLiteral("Expires in %1 hours").arg(hoursLeft);
    if (hoursLeft == 1) return QStringLiteral("Expires in 1 hour");
    return QStringLiteral("Expires soon");
}

// ---- create-invitation dialog

CreateInvitationDialog::CreateInvitationDialog(InvitationBloc& invitations, std::int64_t organizationId,
                                               QString organizationName, QWidget* parent)
    : ContentDialog(QStringLiteral("Invite Members"), parent),
      invitations_(invitations),
      organizationId_(organizationId),
      previous_(invitations.state()) {
    setObjectName(QStringLiteral("createInvitationDialog"));
    setAccessibleName(QStringLiteral("Invite Members"));
    // A click beside the panel does not close it, so a slip of the mouse does not cost the user
    // the typed addresses.
    setBarrierDismissible(false);
    setPanelSize(QSize(550, 500));
    auto* body = new QWidget;
    auto* column = columnOf(body, 8);
    column->addWidget(styledLabel(QStringLiteral("Invite new members to ") + organizationName,
                                  AppTextStyles::fluentBody(theme()), body, true));
    auto* labelRow = new QWidget(body);
    auto* labelLine = rowOf(labelRow, 6);
    labelLine->addWidget(
        styledLabel(QStringLiteral("Email Addresses *"), AppTextStyles::fluentBodyStrong(theme()), labelRow));
    labelLine->addStretch(1);
    badges_ = new QWidget(labelRow);
    rowOf(badges_, 6);
    labelLine->addWidget(badges_);
    column->addWidget(labelRow);
    TextFieldProps ap;
    ap.placeholder = QStringLiteral("alice@example.com, bob@example.com");
    ap.maxLines = 4;
    // Each edit brings the badges, roles and buttons up to date. The field itself is not among the
    // rebuilt parts, so its text and cursor stay as they are.
    ap.onChanged = [this](const QString&) { rebuild(); };
    addresses_ =
        named(new TextFieldWidget(ap, body), QStringLiteral("invitationAddresses"), QStringLiteral("Email Addresses"));
    column->addWidget(addresses_);
    auto* hint = new QWidget(body);
    auto* hintLine = rowOf(hint, 6);
    auto* info = new GlyphView(glyph::kInfo, 12, hint);
    info->setColor(StatusColors::neutral(isDarkTheme()));
    info->setFixedSize(14, 14);
    hintLine->addWidget(info);
    hintLine->addWidget(styledLabel(QStringLiteral("Separate multiple emails with commas or new lines (max 100)"),
                                    AppTextStyles::fluentCaption(theme()), hint));
    hintLine->addStretch(1);
    column->addWidget(hint);
    column->addSpacing(4);
    auto* roleRow = new QWidget(body);
    auto* roleLine = rowOf(roleRow, 6);
    roleLine->addWidget(
        styledLabel(QStringLiteral("Role Assignment"), AppTextStyles::fluentBodyStrong(theme()), roleRow));
    roleLine->addStretch(1);
    // The two chips get their handlers and their highlight in rebuildRoles(), since both depend on
    // the mode and the number of addresses.
    uniformChip_ = named(new ButtonWidget({.text = QStringLiteral("Uniform"), .size = ButtonSize::small}, roleRow),
                         QStringLiteral("uniformRoles"), QStringLiteral("Uniform"));
    customChip_ = named(new ButtonWidget({.text = QStringLiteral("Custom"), .size = ButtonSize::small}, roleRow),
                        QStringLiteral("customRoles"), QStringLiteral("Custom"));
    roleLine->addWidget(uniformChip_);
    roleLine->addWidget(customChip_);
    column->addWidget(roleRow);
    // This host and the progress host below stay for the life of the dialog; only what their
    // layouts hold is replaced.
    rolesHost_ = new QWidget(body);
    columnOf(rolesHost_, 0);
    column->addWidget(rolesHost_);
    progressHost_ = new QWidget(body);
    columnOf(progressHost_, 0);
    column->addWidget(progressHost_);
    column->addStretch(1);
    setContent(body);
    cancel_ = named(makeButton(
                        QStringLiteral("Cancel"), ButtonVariant::secondary, ButtonSize::medium,
                        [this] { closeWith(false); }, std::nullopt, nullptr),
                    QStringLiteral("cancelInvitations"), QStringLiteral("Cancel"));
    send_ = named(new ButtonWidget({.text = QStringLiteral("Send Invitations"), .icon = glyph::kSend}),
                  QStringLiteral("sendInvitations"), QStringLiteral("Send Invitations"));
    addAction(cancel_);
    addAction(send_);
    // Subscribed only after all the widgets exist, because a state that arrives leads to
    // rebuild(), which uses the chips, the hosts and both buttons. The first rebuild() then fills
    // in everything left blank above.
    subscription_ = invitations_.listen([this](const InvitationState& s) { onState(s); });
    rebuild();
}

// Gives null in custom mode, where no segments are built, and for a role that is not assignable.
// The pointer is good only until the next rebuild.
QWidget* CreateInvitationDialog::roleSegment(MemberRole role) const {
    const auto it = segments_.find(role);
    return it == segments_.end() ? nullptr : it->second;
}

// Rows are numbered from 0 in the order of the valid addresses. Outside custom mode the vector is
// empty, so every row gives null.
DropdownControl* CreateInvitationDialog::roleDropdown(int row) const {
    return row >= 0 && row < static_cast<int>(dropdowns_.size()) ? dropdowns_[static_cast<std::size_t>(row)] : nullptr;
}

// A choice made for this address wins, but only in custom mode; otherwise the uniform role
// applies. With uniform set to member and one address switched to admin, the other addresses still
// give member.
MemberRole CreateInvitationDialog::roleForEmail(const QString& email) const {
    if (customMode_) {
        if (const auto it = customRoles_.find(email); it != customRoles_.end()) return it->second;
    }
    return uniformRole_;
}

void CreateInvitationDialog::setCustomMode(bool custom) {
    customMode_ = custom;
    // Going back to uniform forgets the choices made per address, so a later switch to custom
    // starts with the uniform role on every row.
    if (!custom) customRoles_.clear();
    rebuild();
}

void CreateInvitationDialog::setUniformRole(MemberRole role) {
    uniformRole_ = role;
    rebuild();
}

void CreateInvitationDialog::setRoleForEmail(const QString& email, MemberRole role) {
    // Keyed by the address text, so an address typed twice shares one role and both of its rows
    // change. The choice also outlives an edit that removes the address: type it again in custom
    // mode and the role is back.
    customRoles_[email] = role;
    rebuild();
}

void CreateInvitationDialog::rebuild() {
    // Parsed once here, so badges, role rows and buttons all work from the same set of addresses.
    // Only the progress part and the busy flags come from the bloc's state.
    const auto emails = parseInvitationEmails(addresses_->text());
    rebuildBadges(static_cast<int>(emails.size()));
    rebuildRoles(emails);
    rebuildProgress();
    refreshButtons(static_cast<int>(emails.size()));
}

void CreateInvitationDialog::rebuildBadges(int count) {
    clearLayout(badges_->layout());
    badgeTexts_.clear();
    // No chip for a count of zero, which covers an empty field as well as text without one valid
    // address.
    if (count <= 0) return;
    const bool dark = isDarkTheme();
    // Over the limit there are two chips, both in the error colour: 101 addresses show "Max 100"
    // and "101 valid". With exactly 100 there is just "100 valid" in the success colour.
    if (count > kMaxInvitations) {
        badges_->layout()->addWidget(
            tintedChip(QStringLiteral("Max 100"), StatusColors::error(dark), glyph::kStatusError, badges_));
        badgeTexts_ << QStringLiteral("Max 100");
    }
    const bool tooMany = count > kMaxInvitations;
    const auto text = QStringLiteral("%1 valid").arg(count);
    badges_->layout()->addWidget(tintedChip(text, tooMany ? StatusColors::error(dark) : StatusColors::success(dark),
                                            tooMany ? glyph::kStatusError : glyph::kCompleted, badges_));
    badgeTexts_ << text;
}

void CreateInvitationDialog::rebuildRoles(const QStringList& emails) {
    clearLayout(rolesHost_->layout());
    // These tables hold bare pointers to the widgets that were just cleared from the host, so they
    // have to be emptied together with it.
    segments_.clear();
    dropdowns_.clear();
    customRows_.clear();
    const int count = static_cast<int>(emails.size());
    const bool dark = isDarkTheme();
    // The chips.
    ButtonProps up = static_cast<ButtonWidget*>(uniformChip_)->props();
    up.variant = customMode_ ? ButtonVariant::secondary : ButtonVariant::primary;
    up.onPressed = [this] { setCustomMode(false); };
    static_cast<ButtonWidget*>(uniformChip_)->setProps(up);
    ButtonProps cp = static_cast<ButtonWidget*>(customChip_)->props();
    cp.variant = customMode_ ? ButtonVariant::primary : ButtonVariant::secondary;
    // Roles per address make sense from two addresses on, so below that the Custom chip gets an
    // empty handler. A dialog already in custom mode stays there when the count drops, which is
    // why the cases of one and zero still occur below.
    cp.onPressed = count >= 2 ? std::function<void()>([this] { setCustomMode(true); }) : std::function<void()>();
    static_cast<ButtonWidget*>(customChip_)->setProps(cp);
    auto* layout = rolesHost_->layout();
    if (!customMode_) {
        auto* row = new QWidget(rolesHost_);
        auto* line = rowOf(row, 0);
        for (auto role : assignableRoles()) {
            // The press stores the role and rebuilds the whole row, and this is how the highlight
            // moves from one segment to the other.
            auto* b =
                new ButtonWidget({.text = memberRoleLabel(role),
                                  .onPressed = [this, role] { setUniformRole(role); },
                                  .variant = role == uniformRole_ ? ButtonVariant::primary : ButtonVariant::secondary,
                                  .size = ButtonSize::small},
                                 row);
            named(b, QStringLiteral("roleSegment_") + q(memberRoleName(role)), memberRoleLabel(role));
            segments_[role] = b;
            line->addWidget(b, 1);
        }
        layout->addWidget(row);
        return;
    }
    // Reached when the addresses are erased after the switch to custom. A hint takes the place of
    // an empty list.
    if (count == 0) {
        auto* box = new QFrame(rolesHost_);
        box->setObjectName(QStringLiteral("customRolesHint"));
        const QColor blue = StatusColors::info(dark);
        box->setStyleSheet(QStringLiteral("QFrame#customRolesHint { background: %1; border-radius: 6px; }")
                               .arg(withOpacity(blue, 0.1).name(QColor::HexArgb)));
        auto* bl = rowOf(box, 8);
        bl->setContentsMargins(10, 8, 10, 8);
        bl->addWidget(styledLabel(QStringLiteral("Enter email addresses above to assign custom roles"),
                                  AppTextStyles::fluentCaption(theme(), blue), box, true),
                      1);
        layout->addWidget(box);
        return;
    }
    auto* scroll = new QScrollArea(rolesHost_);
    // The drop-downs inside are the stops for the keyboard; the scroll area would only add one
    // more.
    scroll->setFocusPolicy(Qt::NoFocus);
    // A fixed height keeps the rest of the dialog in place however many addresses there are;
    // longer lists scroll.
    scroll->setFixedHeight(100);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* lc = columnOf(list, 4);
    for (const auto& email : emails) {
        auto* row = new QWidget(list);
        auto* line = rowOf(row, 8);
        auto* label = styledLabel(email, AppTextStyles::fluentBody(theme()), row);
        // Ignoring its own width keeps a long address from pushing the drop-down out of the row.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(label, 1);
        // Starts with the role that would be sent now, be it chosen or uniform. The handlers copy
        // the address, because they run long after this loop has ended.
        auto* dropdown = new CustomDropdown<MemberRole>(
            roleForEmail(email), assignableRoles(),
            [this, email](MemberRole role) {
                // After the menu has closed: the rebuild replaces this drop-down.
                QTimer::singleShot(0, this, [this, email, role] { setRoleForEmail(email, role); });
            },
            [](const MemberRole& r) { return memberRoleLabel(r); }, row);
        // The number is the count of rows before this one, so the first is roleOf_0 and matches
        // the index that roleDropdown() takes. It has to be read before the address is appended
        // below.
        named(dropdown, QStringLiteral("roleOf_%1").arg(customRows_.size()), email);
        dropdowns_.push_back(dropdown);
        line->addWidget(dropdown);
        customRows_ << email;
        lc->addWidget(row);
    }
    lc->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll);
}

void CreateInvitationDialog::rebuildProgress() {
    clearLayout(progressHost_->layout());
    // Stays null unless a bulk send is running, so a null pointer means that no progress is on
    // show.
    progress_ = nullptr;
    const auto* sending = std::get_if<InvitationsCreating>(&invitations_.state());
    if (!sending) return;
    progress_ = new QWidget(progressHost_);
    progress_->setObjectName(QStringLiteral("invitationProgress"));
    auto* pc = columnOf(progress_, 6);
    auto* top = new QWidget(progress_);
    auto* tl = rowOf(top, 8);
    tl->addWidget(new ProgressRing(14, top));
    tl->addWidget(styledLabel(QStringLiteral("Sending invitations..."), AppTextStyles::fluentBody(theme()), top));
    tl->addStretch(1);
    pc->addWidget(top);
    // The bar has no way to change its fraction, so each progress state builds a new one.
    pc->addWidget(new FractionBar(sending->progress(), progress_));
    auto* counts = new QWidget(progress_);
    auto* cl = rowOf(counts, 6);
    auto* check = new GlyphView(glyph::kCheckMark, 12, counts);
    check->setColor(StatusColors::success(isDarkTheme()));
    check->setFixedSize(14, 14);
    cl->addWidget(check);
    cl->addWidget(
        styledLabel(QStringLiteral("%1 added").arg(sending->succeeded), AppTextStyles::fluentCaption(theme()), counts));
    cl->addStretch(1);
    cl->addWidget(styledLabel(QStringLiteral("%1 / %2").arg(sending->completed).arg(sending->total),
                              AppTextStyles::fluentCaption(theme()), counts));
    pc->addWidget(counts);
    progressHost_->layout()->addWidget(progress_);
}

// Sets caption, colour and handler of both buttons from the address count and the bloc's state.
// The order of the cases matters: a running bulk send hides the count, and the limit comes before
// the plural. So 0 gives "Send Invitations", 1 "Send 1 Invitation", 5 "Send 5 Invitations" and 101
// "Limit is 100".
void CreateInvitationDialog::refreshButtons(int count) {
    const auto& state = invitations_.state();
    const bool bulk = std::holds_alternative<InvitationsCreating>(state);
    const bool single = std::holds_alternative<InvitationCreating>(state);
    // The current properties are copied, changed and set back, which leaves the icon and size from
    // the constructor untouched.
    ButtonProps props = send_->props();
    if (bulk)
        props.text = QStringLiteral("Sending...");
    else if (count > kMaxInvitations)
        props.text = QStringLiteral("Limit is 100");
    else if (count == 1)
        props.text = QStringLiteral("Send 1 Invitation");
    else if (count >= 2)
        props.text = QStringLiteral("Send %1 Invitations").arg(count);
    else
        props.text = QStringLiteral("Send Invitations");
    props.variant = count > kMaxInvitations ? ButtonVariant::danger : ButtonVariant::primary;
    props.isLoading = bulk || single;
    // No handler is set while a request is running, so a second press cannot send the same
    // invitations again.
    const bool mayPress = count >= 1 && count <= kMaxInvitations && !bulk && !single;
    props.onPressed = mayPress ? std::function<void()>([this] { sendInvitations(); }) : std::function<void()>();
    send_->setProps(props);
    send_->setAccessibleName(props.text);
    ButtonProps cancel = cancel_->props();
    // Cancel is dead while a request runs. The dialog then stays until onState() closes it or a
    // rebuild gives the handler back.
    cancel.onPressed = bulk || single ? std::function<void()>() : std::function<void()>([this] { closeWith(false); });
    cancel_->setProps(cancel);
}

void CreateInvitationDialog::sendInvitations() {
    // Reads the field again at the moment of the press instead of keeping the list from the last
    // rebuild. Roles are looked up at the same moment through roleForEmail().
    const auto emails = parseInvitationEmails(addresses_->text());
    // One address goes out as a single invitation and two or more as one bulk event. The bloc has
    // separate states for the two kinds, and onState() treats their errors differently.
    if (emails.size() == 1) {
        invitations_.add(CreateInvitation{organizationId_, emails.front().toStdString(),
                                          memberRoleName(roleForEmail(emails.front()))});
        return;
    }
    if (emails.size() < 2) return;
    std::vector<InvitationToCreate> entries;
    for (const auto& email : emails) entries.push_back({email.toStdString(), memberRoleName(roleForEmail(email))});
    invitations_.add(CreateMultipleInvitations{organizationId_, std::move(entries)});
}

void CreateInvitationDialog::onState(const InvitationState& state) {
    // Has to be read before previous_ is overwritten, because the error state alone does not tell
    // which request failed.
    const bool afterSingle = std::holds_alternative<InvitationCreating>(previous_);
    previous_ = state;
    // A finished bulk send closes the dialog with true even if some or all of its invitations
    // failed; the failures are shown by the section.
    if (std::holds_alternative<InvitationCreated>(state) || std::holds_alternative<InvitationsCreated>(state))
        return closeWith(true);
    // Only an error straight after a single send closes the dialog. After a bulk send, or from
    // some other request, it stays open with the typed addresses, and the rebuild below makes the
    // buttons usable again.
    if (std::holds_alternative<InvitationError>(state) && afterSingle) return closeWith(false);
    rebuild();
}

// ---- failed invitations

namespace {

// One gives "1 Invitation Failed"; three, and also zero, take the plural.
QString failedTitle(std::size_t count) {
    return QStringLiteral("%1 Invitation%2 Failed").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

}  // namespace

FailedInvitationsDialog::FailedInvitationsDialog(std::vector<FailedInvitation> failures, std::function<void()> onRetry,
                                                 QWidget* parent)
    : ContentDialog(failedTitle(failures.size()), parent), title_(failedTitle(failures.size())) {
    const auto n = static_cast<int>(failures.size());
    setObjectName(QStringLiteral("failedInvitationsDialog"));
    setAccessibleName(title_);
    // Unlike the create dialog this one holds nothing typed, so a click beside it may close it.
    setBarrierDismissible(true);
    setPanelSize(QSize(550, 500));
    const bool dark = isDarkTheme();
    auto* body = new QWidget;
    auto* column = columnOf(body, 10);
    column->addWidget(styledLabel(QStringLiteral("The following invitations could not be sent. Review the reasons "
                                                 "below and try again."),
                                  AppTextStyles::fluentBody(theme()), body, true));
    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("failedInvitationsList"));
    scroll->setAccessibleName(QStringLiteral("Failed invitations"));
    // Text alone: a stop of its own, whose arrows scroll a list longer than its room.
    scroll->setFocusPolicy(Qt::StrongFocus);
    FocusRing::attach(scroll);
    scroll->setMaximumHeight(280);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* lc = columnOf(list, 0);
    for (std::size_t i = 0; i < failures.size(); ++i) {
        const auto& f = failures[i];
        auto* row = new QWidget(list);
        auto* line = rowOf(row, 10);
        line->setContentsMargins(4, 8, 4, 8);
        auto* icon = new GlyphView(glyph::kStatusError, 14, row);
        icon->setColor(StatusColors::error(dark));
        icon->setFixedSize(16, 16);
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QWidget(row);
        auto* tc = columnOf(texts, 2);
        auto* address = styledLabel(q(f.email), AppTextStyles::fluentBody(theme()).withWeight(500), texts);
        // Keeps a long address from widening the list beyond its room; the reason below it wraps
        // instead.
        address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tc->addWidget(address);
        tc->addWidget(
            styledLabel(q(f.reason), AppTextStyles::fluentCaption(theme(), StatusColors::neutral(dark)), texts, true));
        line->addWidget(texts, 1);
        // The same content as plain text, one "address: reason" entry per row in the order shown.
        rows_ << q(f.email) + QStringLiteral(": ") + q(f.reason);
        lc->addWidget(row);
        // Lines go between rows only, so three failures get two lines and a single one gets none.
        if (i + 1 < failures.size()) {
            auto* rule = new QFrame(list);
            rule->setFixedHeight(1);
            rule->setStyleSheet(
                QStringLiteral("background: %1; border: none;").arg(pick(dark, 0xFF3D3D3D, 0xFFE1DFDD).name()));
            lc->addWidget(rule);
        }
    }
    lc->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    setContent(body);
    close_ = named(makeButton(
                       QStringLiteral("Close"), ButtonVariant::secondary, ButtonSize::medium,
                       [this] { closeWith(false); }, std::nullopt, nullptr),
                   QStringLiteral("closeFailedInvitations"), QStringLiteral("Close"));
    const auto retryText = QStringLiteral("Retry Failed (%1)").arg(n);
    retry_ = named(makeButton(
                       retryText, ButtonVariant::primary, ButtonSize::medium,
                       [this, onRetry = std::move(onRetry)] {
                           // Closes before the retry starts, so that answer is not met by this
                           // dialog still standing open. Close ends with false and never runs the
                           // callback.
                           closeWith(true);
                           if (onRetry) onRetry();
                       },
                       glyph::kRefresh, nullptr),
                   QStringLiteral("retryFailedInvitations"), retryText);
    addAction(close_);
    addAction(retry_);
}

// ---- the section

OrganizationInvitationsSection::OrganizationInvitationsSection(const ManageOrganizationsDependencies& deps,
                                                               std::int64_t organizationId, QString organizationName,
                                                               MemberRole currentUserRole, QWidget* parent)
    : Themed<QWidget>(parent),
      deps_(deps),
      organizationId_(organizationId),
      organizationName_(std::move(organizationName)),
      currentUserRole_(currentUserRole) {
    setObjectName(QStringLiteral("organizationInvitationsSection"));
    setAccessibleName(QStringLiteral("Invitations"));
    const bool dark = isDarkTheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    // Left blank here; rebuild() writes the count.
    pendingBadge_ = countChip({}, StatusColors::info(dark), this);
    pendingBadge_->setObjectName(QStringLiteral("pendingCount"));
    column->addWidget(sectionTitleRow(QStringLiteral("Invitations"), pendingBadge_, this));
    const auto search = searchRow(
        this, {.placeholder = QStringLiteral("Search invitations by email..."),
               .objectName = QStringLiteral("invitationSearch"),
               .onChanged =
                   [this](const QString& text) {
                       // Filters the list already held; no request is sent.
                       searchText_ = text;
                       rebuild();
                   },
               .slotSize = 20,
               .action = [this](QWidget* row) -> QWidget* {
                   // Without the right to invite the search row has no button, and invite_ is not
                   // assigned. The role is already set at this point because the initializer list
                   // ran first.
                   if (!mayInvite()) return nullptr;
                   invite_ = named(makeButton(
                                       QStringLiteral("Invite Member"), ButtonVariant::primary, ButtonSize::small,
                                       [this] { showCreateInvitationDialog(); }, glyph::kAddFriend, row),
                                   QStringLiteral("inviteMember"), QStringLiteral("Invite Member"));
                   return invite_;
               }});
    search_ = search.field;
    refreshSlot_ = search.refreshSlot;
    column->addWidget(search.row);
    body_ = new QWidget(this);
    columnOf(body_, 0);
    column->addWidget(body_, 1);
    // The order of these three calls matters. Listening first means that no answer to the load is
    // missed. Taking over a known list next makes the load count as a refresh, so the rows stay
    // visible instead of giving way to a ring. loadInvitations() ends with the first rebuild().
    subscription_ = deps_.invitations->listen([this](const InvitationState& s) { onState(s); });
    initializeFromBlocState();
    loadInvitations(false);
}

bool OrganizationInvitationsSection::mayInvite() const {
    return currentUserRole_ == MemberRole::owner || currentUserRole_ == MemberRole::admin;
}

void OrganizationInvitationsSection::initializeFromBlocState() {
    // The cached list is tried first, then the bloc's current state, but only if that state
    // belongs to this organization. If neither fits, invitations_ stays without a value, which
    // means "not known yet", as opposed to an empty list.
    if (auto cached = deps_.invitations->getCachedOrgInvitations(organizationId_)) {
        invitations_ = std::move(*cached);
    } else if (const auto* loaded = std::get_if<OrganizationInvitationsLoaded>(&deps_.invitations->state());
               loaded && loaded->organizationId == organizationId_) {
        invitations_ = loaded->invitations;
    }
    if (invitations_) {
        isLoading_ = false;
        isRefreshing_ = false;
        error_.reset();
    }
}

void OrganizationInvitationsSection::loadInvitations(bool forceRefresh) {
    // A known but empty list counts as a first load, since there are no rows worth keeping on
    // screen. With rows present only the refresh mark is set.
    if (!invitations_ || invitations_->empty()) {
        isLoading_ = true;
        error_.reset();
    } else {
        isRefreshing_ = true;
    }
    // The flags are set before this call, so an answer that arrived during it would not be
    // overwritten by them.
    deps_.invitations->add(LoadOrganizationInvitations{organizationId_, forceRefresh});
    rebuild();
}

// The pending invitations that have not run out by the injected clock. Both the badge and the
// table start from this list; without a loaded list it is empty and the badge reads "0 Pending".
std::vector<SentInvitation> OrganizationInvitationsSection::pendingInvitations() const {
    std::vector<SentInvitation> out;
    if (!invitations_) return out;
    const auto now = deps_.clock->now();
    for (const auto& i : *invitations_)
        if (i.isPending(now) && !i.isExpired(now)) out.push_back(i);
    return out;
}

QString OrganizationInvitationsSection::pendingBadgeText() const {
    // Counts before the search is applied, so the number does not change while the user types.
    return QStringLiteral("%1 Pending").arg(pendingInvitations().size());
}

// Null for a row that has no button: one being revoked, one hidden by the search, or any row when
// the user may not invite.
QWidget* OrganizationInvitationsSection::revokeButton(std::int64_t invitationId) const {
    const auto it = revokes_.find(invitationId);
    return it == revokes_.end() ? nullptr : it->second;
}

QString OrganizationInvitationsSection::statusText(std::int64_t invitationId) const {
    // Each entry pairs the status with the expiry text, as last drawn. An id that is not on show
    // gives an empty string here and in expiryText().
    const auto it = rowTexts_.find(invitationId);
    return it == rowTexts_.end() ? QString() : it->second.first;
}

QString OrganizationInvitationsSection::expiryText(std::int64_t invitationId) const {
    const auto it = rowTexts_.find(invitationId);
    return it == rowTexts_.end() ? QString() : it->second.second;
}

void OrganizationInvitationsSection::success(const QString& text) {
    displayInfoBar(this, {.title = text, .severity = InfoBarSeverity::success, .closable = false}, kSuccessTime,
                   *deps_.timers);
}

void OrganizationInvitationsSection::error(const QString& text) {
    ErrorNotices::showError(this, text, *deps_.timers);
}

void OrganizationInvitationsSection::onState(const InvitationState& state) {
    if (const auto* loaded = std::get_if<OrganizationInvitationsLoaded>(&state)) {
        // The bloc serves other organizations too, and their lists are ignored here.
        if (loaded->organizationId == organizationId_) {
            invitations_ = loaded->invitations;
            isLoading_ = false;
            // A list can arrive while a refresh is still under way, so the mark follows the state
            // and does not simply go off with the first list.
            isRefreshing_ = loaded->isRefreshing;
            error_.reset();
        }
    } else if (const auto* e = std::get_if<InvitationError>(&state)) {
        isRefreshing_ = false;
        // The error takes over the body only when a first load fails with nothing to show. If rows
        // are present they stay, and the notice below is the only sign. isLoading_ has to be
        // tested before it is cleared.
        if (isLoading_ && (!invitations_ || invitations_->empty())) {
            isLoading_ = false;
            error_ = q(e->message);
        }
        rebuild();
        return error(q(e->message));
    } else if (std::holds_alternative<InvitationCreated>(state)) {
        success(QStringLiteral("Invitation sent successfully"));
        // Returns without the rebuild at the end, because loadInvitations() does one itself. The
        // other reloading branches do the same.
        return loadInvitations(true);
    } else if (std::holds_alternative<InvitationRevoked>(state)) {
        success(QStringLiteral("Invitation revoked"));
        return loadInvitations(true);
    } else if (const auto* bulk = std::get_if<InvitationsCreated>(&state);
               bulk && bulk->organizationId == organizationId_) {
        // Three outcomes: 3 sent and none failed gives "3 invitations sent successfully"; none
        // sent gives an error notice and then the failures dialog; 2 sent and 1 failed gives the
        // notice "2 sent, 1 failed" with a link to the details.
        if (bulk->successCount >= 1 && !bulk->hasFailures()) {
            success(QStringLiteral("%1 invitation%2 sent successfully")
                        .arg(bulk->successCount)
                        .arg(bulk->successCount == 1 ? QString() : QStringLiteral("s")));
        } else if (bulk->successCount == 0) {
            error(QStringLiteral("All invitations failed to send"));
            // After the create-invitation dialog has closed on the same state.
            QTimer::singleShot(0, this, [this, failures = bulk->failures] { showFailedInvitationsDialog(failures); });
        } else {
            showPartialFailureToast(
                QStringLiteral("%1 sent, %2 failed").arg(bulk->successCount).arg(bulk->failures.size()),
                bulk->failures);
        }
        return loadInvitations(true);
    }
    // Also reached by states that no branch handles. InvitationRevoking is one of them, and this
    // rebuild is what swaps the row's Revoke button for a ring.
    rebuild();
}

void OrganizationInvitationsSection::showCreateInvitationDialog() {
    ModalDialog<CreateInvitationDialog> dialog(*deps_.invitations, organizationId_, organizationName_, this);
    createDialog_ = dialog.get();
    // The result is not used: the section learns the outcome from the bloc, through its own
    // onState().
    dialog.exec();
}

void OrganizationInvitationsSection::showFailedInvitationsDialog(std::vector<FailedInvitation> failures) {
    // The weak pointer tells whether this section still exists when the button is pressed. The
    // callback tests it before it touches any member.
    const std::weak_ptr<bool> alive = alive_;
    ModalDialog<FailedInvitationsDialog> dialog(
        failures,
        [this, alive, failures] {
            if (alive.expired()) return;
            std::vector<InvitationToCreate> entries;
            // Each invitation is sent again with the role it had. Even a single one goes out as a
            // bulk event, so the outcome comes back through the bulk branch of onState() and may
            // open this dialog again.
            for (const auto& f : failures) entries.push_back({f.email, f.role});
            deps_.invitations->add(CreateMultipleInvitations{organizationId_, std::move(entries)});
        },
        this);
    dialog.exec();
}

void OrganizationInvitationsSection::showPartialFailureToast(const QString& text,
                                                             std::vector<FailedInvitation> failures) {
    // The link can be pressed for as long as the notice is up, by which time the section may be
    // gone; the same test as above guards the call.
    const std::weak_ptr<bool> alive = alive_;
    displayInfoBar(this,
                   {.title = text,
                    .severity = InfoBarSeverity::warning,
                    .closable = false,
                    .linkText = QStringLiteral("View Details"),
                    .onLink =
                        [this, alive, failures = std::move(failures)] {
                            if (!alive.expired()) showFailedInvitationsDialog(failures);
                        }},
                   kPartialFailureTime, *deps_.timers);
}

void OrganizationInvitationsSection::confirmRevoke(const SentInvitation& invitation) {
    ActionDialogArgs args;
    args.title = QStringLiteral("Revoke Invitation");
    args.message = QStringLiteral("Are you sure you want to revoke the invitation for ") + q(invitation.invitedEmail) +
                   QStringLiteral("?");
    args.positiveButtonText = QStringLiteral("Revoke");
    args.positiveButtonVariant = ButtonVariant::danger;
    // The question has to be answered with a button; a click beside it does not count.
    args.barrierDismissible = false;
    const std::weak_ptr<bool> alive = alive_;
    // Copies the id and not the invitation reference: a state that arrives while the question is
    // open rebuilds the table and drops the button whose callback holds the invitation.
    args.onPositivePressed = [this, alive, id = invitation.id] {
        if (alive.expired()) return;
        deps_.invitations->add(RevokeInvitation{organizationId_, id});
    };
    CommonActionDialog::show(this, std::move(args));
}

// Redraws the badge, the refresh control and the body. The body is exactly one of loading, error,
// empty or list, tested in that order, and bodyKind_ records which.
void OrganizationInvitationsSection::rebuild() {
    const bool dark = isDarkTheme();
    const auto pending = pendingInvitations();
    pendingBadge_->setText(pendingBadgeText());
    refreshControl_ = placeRefreshControl(refreshSlot_, isRefreshing_, 3, QStringLiteral("invitationsRefreshing"),
                                          QStringLiteral("refreshInvitations"), [this] { loadInvitations(true); });

    // The maps and retry_ point into the body, so they are reset as soon as it is cleared. The
    // early returns below rely on this: they leave nothing behind from the previous view.
    clearLayout(body_->layout());
    revokes_.clear();
    rings_.clear();
    rowTexts_.clear();
    shownAddresses_.clear();
    retry_ = nullptr;
    auto* layout = static_cast<QVBoxLayout*>(body_->layout());
    // No list and an empty list are treated alike for the loading and error views. An empty list
    // with neither flag set goes on to the empty view.
    const bool noList = !invitations_ || invitations_->empty();
    if (isLoading_ && noList) {
        bodyKind_ = QStringLiteral("loading");
        layout->addStretch(1);
        layout->addWidget(new ProgressRing(32, body_), 0, Qt::AlignCenter);
        layout->addStretch(1);
        return;
    }
    if (error_ && noList) {
        bodyKind_ = QStringLiteral("error");
        auto* view = new QWidget(body_);
        view->setObjectName(QStringLiteral("invitationsError"));
        auto* vc = columnOf(view, 8);
        vc->addStretch(1);
        auto* icon = new GlyphView(glyph::kStatusError, 32, view);
        icon->setColor(StatusColors::error(dark));
        icon->setFixedSize(36, 36);
        vc->addWidget(icon, 0, Qt::AlignHCenter);
        auto* title =
            styledLabel(QStringLiteral("Failed to Load Invitations"), AppTextStyles::fluentSubtitle(theme()), view);
        title->setAlignment(Qt::AlignCenter);
        vc->addWidget(title);
        auto* message = styledLabel(*error_, AppTextStyles::secondaryText(theme()), view, true);
        message->setAlignment(Qt::AlignCenter);
        vc->addWidget(message);
        retry_ = named(makeButton(
                           QStringLiteral("Retry"), ButtonVariant::primary, ButtonSize::small,
                           [this] {
                               deps_.invitations->add(LoadOrganizationInvitations{organizationId_, false});
                           },
                           glyph::kRefresh, view),
                       QStringLiteral("retryInvitations"), QStringLiteral("Retry"));
        vc->addWidget(retry_, 0, Qt::AlignHCenter);
        vc->addStretch(1);
        layout->addWidget(view, 1);
        return;
    }
    std::vector<SentInvitation> visible;
    const auto needle = searchText_.toLower();
    for (const auto& i : pending)
        if (needle.isEmpty() || q(i.invitedEmail).toLower().contains(needle)) visible.push_back(i);
    if (visible.empty()) {
        bodyKind_ = QStringLiteral("empty");
        // The search text decides the wording: without one there is nothing pending, with one the
        // advice is to change the search.
        auto* empty = searchText_.isEmpty()
                          ? new EmptyStateView(glyph::kMail, QStringLiteral("No Invitations"),
                                               QStringLiteral("Invite members to grow your organization"), body_)
                          : new EmptyStateView(glyph::kMail, QStringLiteral("No invitations found"),
                                               QStringLiteral("Try adjusting your search query"), body_);
        empty->setObjectName(QStringLiteral("noInvitations"));
        layout->addWidget(empty, 1);
        return;
    }
    bodyKind_ = QStringLiteral("list");
    const QColor border = pick(dark, 0xFF3D3D3D, 0xFFE1DFDD);
    auto* table = new QFrame(body_);
    table->setObjectName(QStringLiteral("invitationTable"));
    table->setStyleSheet(
        QStringLiteral("QFrame#invitationTable { border: 1px solid %1; border-radius: 8px; }").arg(border.name()));
    auto* tc = columnOf(table, 0);
    // Makes the thin line used under the head and between rows. It borrows border by reference,
    // which is fine as it is only called within this function.
    const auto rule = [&](QWidget* parent) {
        auto* r = new QFrame(parent);
        r->setFixedHeight(1);
        r->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(border.name()));
        return r;
    };
    auto* head = new QWidget(table);
    auto* hl = rowOf(head, 8);
    hl->setContentsMargins(12, 8, 12, 8);
    // A width of 0 leaves the label free to stretch, as the address column does; the others are
    // fixed.
    const auto headLabel = [&](const QString& text, int width) {
        auto* l = styledLabel(text, AppTextStyles::fluentCaption(theme()).withWeight(600), head);
        if (width > 0) l->setFixedWidth(width);
        return l;
    };
    hl->addWidget(headLabel(QStringLiteral("Email"), 0), 1);
    hl->addWidget(headLabel(QStringLiteral("Role"), kRoleColumn));
    hl->addWidget(headLabel(QStringLiteral("Status"), kStatusColumn));
    hl->addWidget(headLabel(QStringLiteral("Action"), kActionColumn));
    tc->addWidget(head);
    tc->addWidget(rule(table));
    // The head sits outside the scroll area and stays in place while the rows move.
    auto* scroll = new QScrollArea(table);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* rows = new QWidget;
    auto* rc = columnOf(rows, 0);
    // One reading of the clock serves all rows, so status and expiry text are judged by the same
    // moment.
    const auto now = deps_.clock->now();
    std::optional<std::int64_t> revoking;
    // Which row is being revoked is read from the bloc's state and not kept in a field, so the
    // mark goes away with the next state. At most one id can be set.
    if (const auto* r = std::get_if<InvitationRevoking>(&deps_.invitations->state())) revoking = r->invitationId;
    for (std::size_t n = 0; n < visible.size(); ++n) {
        const auto& i = visible[n];
        const auto expiry = i.expiresAtDateTime();
        // An invitation whose expiry cannot be read counts as expired, and the expiry text then
        // says just "Expired".
        const bool expired = !expiry || now > *expiry;
        const QString status = expired ? QStringLiteral("Expired") : QStringLiteral("Pending");
        const QColor statusColor = expired ? StatusColors::neutral(dark) : StatusColors::info(dark);
        const QString expiryText = expiry ? invitationExpiryDescription(*expiry, now) : QStringLiteral("Expired");
        rowTexts_[i.id] = {status, expiryText};
        shownAddresses_ << q(i.invitedEmail);
        auto* row = new QWidget(rows);
        row->setObjectName(QStringLiteral("invitationRow_%1").arg(i.id));
        row->setAccessibleName(q(i.invitedEmail));
        auto* line = rowOf(row, 8);
        line->setContentsMargins(12, 8, 12, 8);
        auto* badge = new QFrame(row);
        badge->setFixedSize(28, 28);
        badge->setObjectName(QStringLiteral("statusCircle"));
        badge->setStyleSheet(QStringLiteral("QFrame#statusCircle { background: %1; border-radius: 14px; }")
                                 .arg(withOpacity(statusColor, 0.15).name(QColor::HexArgb)));
        auto* g = new GlyphView(expired ? glyph::kClock : glyph::kMail, 12, badge);
        g->setColor(statusColor);
        // The glyph has no layout and is centred by hand: a 14-wide view in a 28-wide circle
        // leaves (28 - 14) / 2 = 7 on each side. The corner radius of 14 is half the width, which
        // makes the frame round.
        g->setGeometry(7, 7, 14, 14);
        line->addWidget(badge);
        auto* texts = new QWidget(row);
        auto* txc = columnOf(texts, 2);
        auto* address = styledLabel(q(i.invitedEmail), AppTextStyles::fluentBody(theme()).withWeight(500), texts);
        // Lets the address shrink with the window, so the fixed columns on the right keep their
        // places.
        address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (expired) {
            QFont f = address->font();
            f.setStrikeOut(true);
            address->setFont(f);
        }
        txc->addWidget(address);
        auto* meta = new QWidget(texts);
        auto* ml = rowOf(meta, 4);
        ml->addWidget(styledLabel(formatWorkspaceDate(q(i.createdAt)) + QStringLiteral(" •"),
                                  AppTextStyles::fluentCaption(theme()), meta));
        auto* exp = styledLabel(
            expiryText,
            AppTextStyles::fluentCaption(theme(), expired ? StatusColors::error(dark) : StatusColors::warning(dark)),
            meta);
        exp->setObjectName(QStringLiteral("expiryDescription"));
        ml->addWidget(exp);
        ml->addStretch(1);
        txc->addWidget(meta);
        line->addWidget(texts, 1);
        auto* roleCell = new QWidget(row);
        roleCell->setFixedWidth(kRoleColumn);
        auto* rcl = rowOf(roleCell, 0);
        rcl->addWidget(new RoleBadge(memberRoleLabel(memberRoleFromString(i.role)), dark, roleCell));
        rcl->addStretch(1);
        line->addWidget(roleCell);
        auto* statusCell = new QWidget(row);
        statusCell->setFixedWidth(kStatusColumn);
        auto* scl = rowOf(statusCell, 0);
        scl->addWidget(tintedChip(status, statusColor, std::nullopt, statusCell));
        scl->addStretch(1);
        line->addWidget(statusCell);
        auto* actionCell = new QWidget(row);
        actionCell->setFixedWidth(kActionColumn);
        auto* acl = rowOf(actionCell, 0);
        // An empty optional equals no id, so without a revoke in progress this is false for all
        // rows. The ring replaces the button, which also rules out a second press.
        if (revoking == i.id) {
            auto* ring = new ProgressRing(16, actionCell);
            rings_[i.id] = ring;
            acl->addWidget(ring);
        } else if (mayInvite() && !expired) {
            // The callback copies the invitation, because the list it comes from ends with this
            // call.
            auto* revoke = new FilledTextButton(
                QStringLiteral("Revoke"), [this, i] { confirmRevoke(i); }, StatusColors::warning(dark), actionCell);
            named(revoke, QStringLiteral("revokeInvitation_%1").arg(i.id), QStringLiteral("Revoke"));
            revokes_[i.id] = revoke;
            acl->addWidget(revoke);
        }
        // The cell keeps its width even with nothing in it, so rows without a button still line up
        // with the head.
        acl->addStretch(1);
        line->addWidget(actionCell);
        rc->addWidget(row);
        if (n + 1 < visible.size()) rc->addWidget(rule(rows));
    }
    // Takes up the spare height, so a few rows gather at the top and do not spread out.
    rc->addStretch(1);
    scroll->setWidget(rows);
    tc->addWidget(scroll, 1);
    layout->addWidget(table, 1);
}

}  // namespace tolvo
