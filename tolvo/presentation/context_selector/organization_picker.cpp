/*
 * Fills a list card with the personal space, the user's organizations and two closing actions, and
 * carries out what is picked. render draws from two state holders, the organization list and the
 * current organization, and remembers both states so that equal ones do not redraw. Rows are
 * numbered 0 for personal, 1 to n for organizations, then n + 1 and n + 2, and actions_ must be
 * filled in that same order. A pick copies what it needs, dismisses the card and only then,
 * through afterFrame, sends its event or opens a dialog.
 */
#include "presentation/context_selector/organization_picker.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/required.h"
#include "presentation/context_selector/flyout_parts.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"

namespace tolvo {

namespace {

constexpr char32_t kPersonGlyph = 0xE77B;
constexpr char32_t kGroupGlyph = 0xE902;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// What render needs from a list state, whichever one it is: the organizations and the facts for
// the title line.
struct ListFacts {
    std::vector<Organization> organizations;
    ListSyncFacts sync;
};

// Brings the list states to one shape. An error keeps the organizations it carries, so they stay
// on the card, but has no sync facts; loading has facts but no organizations; a state not named
// here gives an empty result.
ListFacts factsOf(const OrganizationListState& state, const Clock& clock) {
    if (const auto* s = std::get_if<OrganizationListLoaded>(&state))
        return {s->organizations, {s->isStale, false, q(s->lastUpdatedText(clock))}};
    if (const auto* s = std::get_if<OrganizationListLoadedRefreshing>(&state))
        return {s->organizations, {s->isStale, true, q(s->lastUpdatedText(clock))}};
    if (std::holds_alternative<OrganizationListLoading>(state)) return {{}, {false, true, std::nullopt}};
    if (const auto* s = std::get_if<OrganizationListError>(&state)) return {s->organizations, {}};
    return {};
}

}  // namespace

// The base class is initialised before deps_, so onDismiss is read from the parameter before the
// move empties it.
OrganizationPickerPopover::OrganizationPickerPopover(OrganizationPickerDependencies deps, QWidget* parent)
    : ContextListPicker(deps.onDismiss, kWidth, parent), deps_(std::move(deps)) {
    requireDependency(deps_.organization, "OrganizationPickerPopover", "the current organization state holder");
    requireDependency(deps_.organizations, "OrganizationPickerPopover", "the organization list state holder");
    requireDependency(deps_.clock, "OrganizationPickerPopover", "a clock");
    setObjectName(QStringLiteral("organizationPicker"));
    setAccessibleName(QStringLiteral("Organizations"));
    focused_ = 0;
    // Requested before the connections below exist. If the state changes during this call, the
    // first render further down picks it up.
    deps_.organizations->add(LoadOrganizations{false});
    connect(deps_.organizations, &BlocBase::changed, this, [this] {
        if (lastList_ && *lastList_ == deps_.organizations->state()) return;
        render();
    });
    connect(deps_.organization, &BlocBase::changed, this, [this] {
        // Both handlers compare with what render last drew, so a signal from one state holder
        // without a real change leaves the card alone.
        if (lastOrganization_ && sameOrganizationState(*lastOrganization_, deps_.organization->state())) return;
        render();
    });
    render();
    // The starting row and the focus wait for the next turn of the event loop, and are dropped if
    // the card is destroyed before that.
    QTimer::singleShot(0, this, [this] {
        initFocusedIndex();
        setFocus(Qt::PopupFocusReason);
    });
}

// Both render and initFocusedIndex number the rows from this order. If either sorted differently,
// the focus would land on another organization than the active one.
std::vector<Organization> OrganizationPickerPopover::shownOrganizations() const {
    return inCreationOrder(factsOf(deps_.organizations->state(), *deps_.clock).organizations, &readIsoTime);
}

// Empty for the personal space and also for a state in which no organization is loaded, so an
// empty result alone does not mean personal.
std::optional<std::int64_t> OrganizationPickerPopover::activeOrganizationId() const {
    if (const auto* loaded = std::get_if<CurrentOrganizationLoaded>(&deps_.organization->state()))
        return loaded->organization.id;
    return std::nullopt;
}

// Moves the focus from the personal row to the active organization, if a loaded list holds it;
// otherwise focused_ keeps its value. The third organization shown, i = 2, gives index 3 because
// personal takes 0. The card is drawn again at once to show the move.
void OrganizationPickerPopover::initFocusedIndex() {
    const auto& list = deps_.organizations->state();
    const auto active = activeOrganizationId();
    if (!active || !(std::holds_alternative<OrganizationListLoaded>(list) ||
                     std::holds_alternative<OrganizationListLoadedRefreshing>(list)))
        return;
    const auto shown = shownOrganizations();
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i].id == *active) {
            focused_ = static_cast<int>(i) + 1;
            render();
            return;
        }
}

void OrganizationPickerPopover::render() {
    // Both states are stored before anything is drawn, since the change handlers compare against
    // them and the code below reads from these copies.
    lastList_ = deps_.organizations->state();
    lastOrganization_ = deps_.organization->state();
    const auto facts = factsOf(*lastList_, *deps_.clock);
    const auto organizations = shownOrganizations();
    const bool personal = std::holds_alternative<CurrentOrganizationPersonal>(*lastOrganization_);
    const auto active = activeOrganizationId();
    const QColor accent = theme().accentColor().normal;

    beginCard();
    if (deps_.showHeader) addTitleLine(QStringLiteral("Organizations"), facts.sync, {});
    // The stored action, run by Enter or Space, passes true to ask for the overlay; the row's
    // onTap passes false and switches directly.
    actions_.push_back([this] { choosePersonal(true); });
    addRow(column(), {.index = 0,
                      .icon = kPersonGlyph,
                      .iconColor = accent,
                      .title = QStringLiteral("Personal"),
                      .subtitle = QStringLiteral("Your personal Space"),
                      .active = personal,
                      .interactive = true,
                      .objectName = QStringLiteral("organizationPickerPersonal"),
                      .onTap = [this] { choosePersonal(false); }});
    addDivider(column());
    column()->addWidget(listArea());
    if (organizations.empty()) addEmptyBlock(0, QStringLiteral("No organizations found"), {}, false);
    for (std::size_t i = 0; i < organizations.size(); ++i) {
        const auto& org = organizations[i];
        const int index = static_cast<int>(i) + 1;
        const bool suspended = org.isDisabled;
        // A suspended organization still gets an action, one that does nothing. Leaving it out
        // would shift each later index, so that Enter on the next row would run the wrong choice.
        // The organization is captured by value because the list is local to render.
        actions_.push_back([this, org, suspended] {
            if (!suspended) chooseOrganization(org, true);
        });
        std::vector<QWidget*> trailing;
        if (suspended) {
            auto* badge = new QWidget;
            badge->setObjectName(QStringLiteral("suspendedBadge"));
            auto* line = new QHBoxLayout(badge);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(3);
            const QColor red = isDarkTheme() ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xD1, 0x34, 0x38);
            auto* icon = new GlyphView(glyph::kStatusError, 10, badge);
            icon->setColor(red);
            line->addWidget(icon);
            auto* text = new TextLabel(QStringLiteral("SUSPENDED"), badge);
            text->setAccessibleName(text->text());
            auto style = AppTextStyles::fluentMicro(theme());
            style.color = red;
            style.weight = QFont::DemiBold;
            text->setStyle(style);
            line->addWidget(text);
            trailing.push_back(badge);
        } else {
            // Only organizations that are not suspended show a role and a settings button; a
            // suspended one has the badge in their place.
            auto* role = new RoleBadge(q(org.myRole), isDarkTheme());
            role->setObjectName(QStringLiteral("organizationRoleBadge"));
            role->setAccessibleName(q(org.myRole));
            trailing.push_back(role);
            auto* gear = new QToolButton;
            gear->setObjectName(QStringLiteral("organizationSettings_") + q(org.name));
            gear->setAccessibleName(QStringLiteral("Organization settings"));
            gear->setToolTip(gear->accessibleName());
            gear->setAutoRaise(true);
            // A stop of its own after the list: Tab reaches it, Space opens the settings.
            gear->setFocusPolicy(Qt::TabFocus);
            FocusRing::attach(gear, 4);
            // The pixmap is drawn at the screen's pixel ratio to stay sharp, and in the colour of
            // the present theme, so it is made anew with each render.
            gear->setIcon(
                QIcon(glyphPixmap(glyph::kSettings, 14, flyout::secondaryGrey(isDarkTheme()), devicePixelRatioF())));
            const auto id = org.id;
            connect(gear, &QToolButton::clicked, this, [this, id] { manage(id); });
            trailing.push_back(gear);
        }
        // The active comparison is between an optional and an id, so with no organization loaded
        // no row is marked. A suspended one is never marked, even if it is the current one.
        auto* row = addRow(listColumn(),
                           {.index = index,
                            .icon = kGroupGlyph,
                            .iconColor = suspended ? flyout::secondaryGrey(isDarkTheme()) : accent,
                            .title = q(org.name),
                            .subtitle = QString::number(org.memberCount) + QStringLiteral(" members"),
                            .active = !suspended && active == org.id,
                            .interactive = !suspended,
                            .objectName = QStringLiteral("organizationPickerRow_") + q(org.name),
                            .onTap = [this, org] { chooseOrganization(org, false); }},
                           trailing);
        if (suspended) {
            row->setToolTip(QStringLiteral("Your access to this organization has been suspended"));
            row->setAttribute(Qt::WA_StyledBackground, true);
            row->setStyleSheet(QStringLiteral("#%1 { border: 1px solid rgba(209,52,56,0.5); border-radius: 4px; }")
                                   .arg(row->objectName()));
            // The effect covers the row together with its children, so icon, texts and badge fade
            // as one. The row owns it.
            auto* faded = new QGraphicsOpacityEffect(row);
            faded->setOpacity(0.6);
            row->setGraphicsEffect(faded);
        }
    }
    addDivider(column());
    // The two closing rows follow the organizations: with n = 3 those take 1 to 3, Create gets 4
    // and Manage 5. Their actions are pushed in that order, and with no organizations they are 1
    // and 2.
    const int n = static_cast<int>(organizations.size());
    actions_.push_back([this] { create(); });
    addActionRow(n + 1, glyph::kAdd, QStringLiteral("Create Organization"), true,
                 QStringLiteral("organizationPickerCreate"), [this] { create(); });
    actions_.push_back([this] { manage(std::nullopt); });
    addActionRow(n + 2, glyph::kPeople, QStringLiteral("Manage Organizations"), true,
                 QStringLiteral("organizationPickerManage"), [this] { manage(std::nullopt); });
    endCard();
}

// Picking the personal space while already in it only closes the card. Otherwise the switch event
// is sent after the dismissal, directly or through switchContext.
void OrganizationPickerPopover::choosePersonal(bool withOverlay) {
    if (std::holds_alternative<CurrentOrganizationPersonal>(deps_.organization->state())) return dismiss();
    // The state holder and the callback are copied to locals because dismiss may end the card's
    // life; the deferred step must not capture this.
    auto* bloc = deps_.organization;
    // Empty when no overlay is wanted or none was supplied; in both cases the event is sent
    // directly below.
    auto switchContext = withOverlay ? deps_.actions.switchContext : nullptr;
    dismiss();
    // Tied to the state holder and not to the card, so that the switch still happens once the card
    // is gone.
    afterFrame(bloc, [bloc, switchContext] {
        auto start = [bloc] { bloc->add(SelectPersonal{}); };
        if (switchContext)
            switchContext(ContextSwitchType::toPersonal, bloc->switchProgressStream(), start);
        else
            start();
    });
}

void OrganizationPickerPopover::chooseOrganization(const Organization& organization, bool withOverlay) {
    // Rows of suspended organizations carry an onTap as well, so the refusal is repeated here and
    // does not rest on the row being inert.
    if (organization.isDisabled) return;
    if (activeOrganizationId() == organization.id) return dismiss();
    auto* bloc = deps_.organization;
    auto switchContext = withOverlay ? deps_.actions.switchContext : nullptr;
    // Copied before dismiss, because the reference may point into a row's or an action's own
    // captured organization, which can go away with the card.
    const auto id = organization.id;
    dismiss();
    // switchContext receives the progress stream together with start and decides when to call it,
    // so it can begin listening before the event is sent and miss no early step.
    afterFrame(bloc, [bloc, switchContext, id] {
        auto start = [bloc, id] { bloc->add(SelectOrganization{id}); };
        if (switchContext)
            switchContext(ContextSwitchType::toOrganization, bloc->switchProgressStream(), start);
        else
            start();
    });
}

// The gear of a row passes that organization's id, and the closing row passes none. Without a
// callback the card just closes.
void OrganizationPickerPopover::manage(std::optional<std::int64_t> organizationId) {
    auto open = deps_.actions.manageOrganizations;
    dismiss();
    // Dialogs open once the picker's flyout has gone, never inside it.
    if (open) afterFrame(deps_.organization, [open, organizationId] { open(organizationId); });
}

// The callback is copied out first, as in manage, since deps_ may no longer exist after dismiss.
void OrganizationPickerPopover::create() {
    auto open = deps_.actions.createOrganization;
    dismiss();
    if (open) afterFrame(deps_.organization, open);
}

}  // namespace tolvo
