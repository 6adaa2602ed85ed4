/*
 * Lists the workspaces of the current organization or personal space and acts on the one chosen.
 * The constructor asks for the list, then follows three state holders and redraws the card when
 * one differs from the copy kept by the last render. render turns the filtered, sorted list into
 * rows and keyboard actions under one numbering, with the action rows after the list. A choice
 * copies what it needs from the picker, dismisses it, and leaves the outside hook to a later pass
 * of the event loop.
 */
#include "presentation/context_selector/workspace_picker.h"

#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/required.h"
#include "presentation/context_selector/flyout_parts.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"

namespace tolvo {

namespace {

constexpr char32_t kWorkspaceGlyph = 0xE821;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Halves upward.
long long nearest(double value) {
    return static_cast<long long>(std::floor(value + 0.5));
}

struct ListFacts {
    std::vector<Workspace> workspaces;
    ListSyncFacts sync;
};

// An error state keeps its workspaces but gives no sync facts, so the title line says "Not
// synced". The remaining states, loading among them, give an empty list.
ListFacts factsOf(const WorkspaceListState& state, const Clock& clock) {
    if (const auto* s = std::get_if<WorkspaceListLoaded>(&state))
        return {s->workspaces, {s->isStale, false, q(s->lastUpdatedText(clock))}};
    if (const auto* s = std::get_if<WorkspaceListLoadedRefreshing>(&state))
        return {s->workspaces, {s->isStale, true, q(s->lastUpdatedText(clock))}};
    if (const auto* s = std::get_if<WorkspaceListError>(&state)) return {s->workspaces, {}};
    return {};
}

}  // namespace

QString shortAgeText(double t) {
    const double minutes = t / 60, hours = t / 3600, days = t / 86400;
    const auto n = [](double v, const char* unit) { return QString::number(nearest(v)) + QLatin1String(unit); };
    if (t < 45) return QStringLiteral("now");
    if (t < 90) return QStringLiteral("1m");
    if (minutes < 45) return n(minutes, "m");
    if (minutes < 90) return QStringLiteral("~1h");
    if (hours < 24) return n(hours, "h");
    if (hours < 48) return QStringLiteral("~1d");
    if (days < 30) return n(days, "d");
    if (days < 60) return QStringLiteral("~1mo");
    if (days < 365) return n(days / 30, "mo");
    if (days / 365 < 2) return QStringLiteral("~1y");
    return n(days / 365, "y");
}

WorkspacePickerPopover::WorkspacePickerPopover(WorkspacePickerDependencies deps, QWidget* parent)
    : ContextListPicker(deps.onDismiss, kWidth, parent), deps_(std::move(deps)) {
    requireDependency(deps_.organization, "WorkspacePickerPopover", "the current organization state holder");
    requireDependency(deps_.workspace, "WorkspacePickerPopover", "the current workspace state holder");
    requireDependency(deps_.workspaces, "WorkspacePickerPopover", "the workspace list state holder");
    requireDependency(deps_.clock, "WorkspacePickerPopover", "a clock");
    setObjectName(QStringLiteral("workspacePicker"));
    setAccessibleName(QStringLiteral("Workspaces"));
    deps_.workspaces->add(LoadWorkspaces{false});
    // Unchanged states are skipped because a redraw builds a new scroll area and so loses the
    // scroll position.
    const auto follow = [this] {
        if (lastList_ && *lastList_ == deps_.workspaces->state() && lastWorkspace_ &&
            *lastWorkspace_ == deps_.workspace->state() && lastOrganization_ &&
            sameOrganizationState(*lastOrganization_, deps_.organization->state()))
            return;
        render();
    };
    connect(deps_.workspaces, &BlocBase::changed, this, follow);
    connect(deps_.workspace, &BlocBase::changed, this, follow);
    connect(deps_.organization, &BlocBase::changed, this, follow);
    render();
    // Waits until control is back in the event loop. With the picker as context, destroying it
    // first cancels the call.
    QTimer::singleShot(0, this, [this] {
        initFocusedIndex();
        setFocus(Qt::PopupFocusReason);
    });
}

// Two layers of optional keep "no context" apart from "the personal space": the outer one stays
// empty for states other than the two tested, and the result is then empty too. Personal keeps
// workspaces whose orgId is none, and an organization with id 7 keeps those whose orgId is 7.
std::vector<Workspace> WorkspacePickerPopover::shownWorkspaces() const {
    std::optional<std::optional<std::int64_t>> context;  // outer none: no workspace passes
    const auto& organization = deps_.organization->state();
    if (std::holds_alternative<CurrentOrganizationPersonal>(organization))
        context.emplace(std::nullopt);
    else if (const auto* loaded = std::get_if<CurrentOrganizationLoaded>(&organization))
        context.emplace(loaded->organization.id);
    if (!context) return {};
    std::vector<Workspace> kept;
    // factsOf returns its own copy, which lives for the whole loop, so moving out of it leaves the
    // state holder's list as it was.
    for (auto& w : factsOf(deps_.workspaces->state(), *deps_.clock).workspaces)
        if (w.orgId == *context) kept.push_back(std::move(w));
    return inCreationOrder(std::move(kept), &readIsoTime);
}

// The description wins over the age. With none, an update 180000 ms ago becomes 180 seconds and
// reads "Updated 3m"; an unreadable time reads "Updated recently".
QString WorkspacePickerPopover::subtitleOf(const Workspace& workspace) const {
    if (workspace.description && !workspace.description->empty()) return q(*workspace.description);
    const auto updated = readIsoTime(workspace.updatedAt);
    if (!updated) return QStringLiteral("Updated recently");
    return QStringLiteral("Updated ") + shortAgeText(static_cast<double>(deps_.clock->nowMs() - *updated) / 1000.0);
}

std::optional<std::int64_t> WorkspacePickerPopover::currentWorkspaceId() const {
    if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.workspace->state()))
        return loaded->workspace.id;
    return std::nullopt;
}

// Starts the keyboard choice on the current workspace. Positions in shownWorkspaces equal the row
// numbers of render, so the index found can be used as it is. If nothing matches, focused_ stays
// where it was.
void WorkspacePickerPopover::initFocusedIndex() {
    const auto& list = deps_.workspaces->state();
    const auto current = currentWorkspaceId();
    if (!current || !(std::holds_alternative<WorkspaceListLoaded>(list) ||
                      std::holds_alternative<WorkspaceListLoadedRefreshing>(list)))
        return;
    const auto shown = shownWorkspaces();
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i].id == *current) {
            focused_ = static_cast<int>(i);
            render();
            return;
        }
}

// The states are copied first because the handler in the constructor compares against them.
// beginCard then has to come before the first push to actions_, which it clears, and before
// listArea() is used, since it makes a new one.
void WorkspacePickerPopover::render() {
    lastList_ = deps_.workspaces->state();
    lastWorkspace_ = deps_.workspace->state();
    lastOrganization_ = deps_.organization->state();
    const auto facts = factsOf(*lastList_, *deps_.clock);
    const auto workspaces = shownWorkspaces();
    const auto current = currentWorkspaceId();
    QColor accent = theme().accentColor().normal;

    beginCard();
    if (deps_.showHeader) addTitleLine(QStringLiteral("Workspaces"), facts.sync, QStringLiteral("Updated "));
    column()->addWidget(listArea());
    // Loading is tested first because its list is empty as well and would otherwise read as "No
    // workspaces found".
    if (std::holds_alternative<WorkspaceListLoading>(*lastList_))
        addEmptyBlock(0, QStringLiteral("Loading workspaces..."), {}, true);
    else if (workspaces.empty())
        addEmptyBlock(kWorkspaceGlyph, QStringLiteral("No workspaces found"),
                      QStringLiteral("Create your first workspace to get started"), false);
    for (std::size_t i = 0; i < workspaces.size(); ++i) {
        const auto& workspace = workspaces[i];
        const bool active = current == workspace.id;
        // Pushed in step with the row's index i, so Return and a tap choose the same workspace.
        // The lambda holds its own copy, as the local list is gone when it runs.
        actions_.push_back([this, workspace] { choose(workspace); });
        std::vector<QWidget*> trailing;
        if (workspace.workspaceType == "shared") {
            auto* shared = new GlyphView(glyph::kPeople, 12);
            shared->setObjectName(QStringLiteral("sharedWorkspaceMark"));
            shared->setAccessibleName(QStringLiteral("Shared workspace"));
            shared->setToolTip(QStringLiteral("Shared workspace"));
            shared->setColor(accent);
            trailing.push_back(shared);
        }
        // Has no parent until addRow hands it to the row. The button takes its own clicks, so they
        // do not reach the row behind it and choose the workspace.
        auto* gear = new QToolButton;
        gear->setObjectName(QStringLiteral("workspaceSettings_") + q(workspace.name));
        gear->setAccessibleName(QStringLiteral("Workspace settings"));
        gear->setToolTip(gear->accessibleName());
        gear->setAutoRaise(true);
        // A stop of its own after the list: Tab reaches it, Space opens the settings.
        gear->setFocusPolicy(Qt::TabFocus);
        FocusRing::attach(gear, 4);
        gear->setIcon(QIcon(glyphPixmap(glyph::kSettings, 14, accent, devicePixelRatioF())));
        connect(gear, &QToolButton::clicked, this, [this, workspace] { manage(workspace); });
        trailing.push_back(gear);
        QColor iconColor = accent;
        if (!active) iconColor.setAlphaF(0.7);
        addRow(listColumn(),
               {.index = static_cast<int>(i),
                .icon = kWorkspaceGlyph,
                .iconColor = iconColor,
                .title = q(workspace.name),
                .subtitle = subtitleOf(workspace),
                .active = active,
                .interactive = true,
                .objectName = QStringLiteral("workspacePickerRow_") + q(workspace.name),
                .onTap = [this, workspace] { choose(workspace); }},
               trailing);
    }
    addDivider(column());
    // The action rows continue the numbering: with 3 workspaces they are 3, 4 and 5, and with none
    // they start at 0.
    const int n = static_cast<int>(workspaces.size());
    actions_.push_back([this] { create(); });
    addActionRow(n, glyph::kAdd, QStringLiteral("Create Workspace"), true, QStringLiteral("workspacePickerCreate"),
                 [this] { create(); });
    // Pushed even when the row is disabled, so that the action after it keeps its number.
    actions_.push_back([this] { importWorkspace(); });
    addActionRow(n + 1, glyph::kImport, QStringLiteral("Import Workspace\u2026"), current.has_value(),
                 QStringLiteral("workspacePickerImport"), [this] { importWorkspace(); });
    actions_.push_back([this] { manage(std::nullopt); });
    addActionRow(n + 2, kWorkspaceGlyph, QStringLiteral("View all workspaces"), true,
                 QStringLiteral("workspacePickerViewAll"), [this] { manage(std::nullopt); });
    endCard();
}

void WorkspacePickerPopover::choose(const Workspace& workspace) {
    if (currentWorkspaceId() == workspace.id) return dismiss();
    // All that the later call needs is copied before dismiss(), after which the picker, and with
    // it the lambda that holds `workspace`, may be gone. The state holder serves as context
    // because the delayed call works on it.
    auto* bloc = deps_.workspace;
    auto switchContext = deps_.actions.switchContext;
    const auto id = workspace.id;
    dismiss();
    afterFrame(bloc, [bloc, switchContext, id] {
        auto start = [bloc, id] { bloc->add(SelectWorkspace{id}); };
        if (switchContext)
            switchContext(ContextSwitchType::betweenWorkspaces, bloc->switchProgressStream(), start);
        else
            start();
    });
}

void WorkspacePickerPopover::manage(std::optional<Workspace> workspace) {
    auto open = deps_.actions.manageWorkspaces;
    dismiss();
    if (open) afterFrame(deps_.workspace, [open, workspace] { open(workspace); });
}

// Only a loaded organization gives an id; in the other states the hook receives none.
void WorkspacePickerPopover::create() {
    std::optional<std::int64_t> organizationId;
    if (const auto* loaded = std::get_if<CurrentOrganizationLoaded>(&deps_.organization->state()))
        organizationId = loaded->organization.id;
    auto open = deps_.actions.createWorkspace;
    dismiss();
    if (open) afterFrame(deps_.workspace, [open, organizationId] { open(organizationId); });
}

void WorkspacePickerPopover::importWorkspace() {
    // Checked at the moment of choosing: with no workspace loaded it only closes.
    const auto current = currentWorkspaceId();
    auto open = deps_.actions.importInto;
    dismiss();
    // The id is captured by value, so the hook gets the workspace that was current when the row
    // was chosen.
    if (current && open) afterFrame(deps_.workspace, [open, id = *current] { open(id); });
}

}  // namespace tolvo
