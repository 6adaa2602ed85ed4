/*
 * Draws the dialog in which a user browses, opens, creates and deletes workspaces, switching
 * between a list of cards and the sections of one workspace. User actions become events added to
 * list_ or details_; the states these emit come back through the listeners set up in the
 * constructor, which redraw from the holder's current state. view_, section_ and selected_ decide
 * what is drawn, so they are set before any rebuild or load that depends on them. rebuildList
 * fills the cards, rebuildDetails works out the section entries, and rebuildSection fills the
 * chosen page. The sections share the dialog's context_ by reference and must be gone before the
 * dialog's members are.
 */
#include "presentation/dialogs/workspace/manage_workspaces_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "presentation/account_setup/account_setup.h"
#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/clear_layout.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/paint_helpers.h"
#include "presentation/widgets/pointer_control.h"

namespace tolvo {

namespace {

// The requires test is made at compile time for each state type, so a new state with a workspaces
// member is picked up without a change here. The pointer leads into the given state and is good
// only while that state lives; null means that the state carries no list at all.
const std::vector<Workspace>* workspacesOf(const WorkspaceListState& state) {
    return std::visit(
        [](const auto& s) -> const std::vector<Workspace>* {
            if constexpr (requires { s.workspaces; })
                return &s.workspaces;
            else
                return nullptr;
        },
        state);
}

// One workspace of the list: tile, name, role, visibility, members, delete and chevron.
class WorkspaceCard : public Themed<QWidget> {
public:
    // The workspace is read during construction and not stored, so a card never updates itself: a
    // changed name, role or count shows up when rebuildList makes new cards.
    WorkspaceCard(const Workspace& ws, bool current, std::function<void()> onOpen, std::function<void()> onDelete,
                  QWidget* parent)
        : Themed<QWidget>(parent), current_(current), onOpen_(std::move(onOpen)) {
        // The constructor of the dialog gives the same prefix to ManagementDialog as cardPrefix,
        // so the two texts must change together.
        setObjectName(QStringLiteral("workspaceCard_%1").arg(ws.id));
        setAccessibleName(q(ws.name));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(64);
        // Opened by keys too: Tab comes to the card, Enter or Space opens its details.
        setFocusPolicy(Qt::StrongFocus);
        FocusRing::attach(this, 8);
        const bool dark = isDarkTheme();
        const auto roleLabel = workspaceRoleLabel(ws.role());
        // A stored theme colour wins; without one the tile takes the colour of the user's role,
        // the same role that the badge names.
        const QColor color =
            ws.themeColor ? parseWorkspaceColor(q(*ws.themeColor)) : RoleColors::getRoleColor(roleLabel, dark);
        auto* line = new QHBoxLayout(this);
        // Of the fixed height of 64, the margins take 16, which leaves 48 for the text column: two
        // rows of 22 with the gap of 4 between them. Larger fonts or a third row need a taller
        // card.
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(10);
        line->addWidget(glyphTile(ws.isShared() ? glyph::kPeople : char32_t(0xE77B), 32, 16, 6, color,
                                  withOpacity(color, 0.15), this));
        auto* texts = new QWidget(this);
        auto* column = new QVBoxLayout(texts);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* nameRow = new QWidget(texts);
        auto* nameLine = new QHBoxLayout(nameRow);
        // Nested layouts get zero margins because a layout set on a widget otherwise takes the
        // style's default ones, which would not fit into the card's height.
        nameLine->setContentsMargins(0, 0, 0, 0);
        nameLine->setSpacing(6);
        nameLine->addWidget(styledLabel(q(ws.name), AppTextStyles::fluentBody(theme()).withWeight(500), nameRow));
        if (current) {
            auto* check = new GlyphView(glyph::kCompleted, 12, nameRow);
            check->setObjectName(QStringLiteral("currentWorkspaceMark"));
            check->setColor(StatusColors::success(dark));
            check->setFixedSize(14, 14);
            nameLine->addWidget(check);
        }
        nameLine->addStretch(1);
        column->addWidget(nameRow);
        auto* meta = new QWidget(texts);
        auto* metaLine = new QHBoxLayout(meta);
        metaLine->setContentsMargins(0, 0, 0, 0);
        metaLine->setSpacing(8);
        metaLine->addWidget(new RoleBadge(roleLabel, dark, meta));
        const bool shared = ws.isShared();
        const QColor visColor = shared ? StatusColors::info(dark) : StatusColors::neutral(dark);
        metaLine->addWidget(styledLabel(shared ? QStringLiteral("Shared") : QStringLiteral("Private"),
                                        AppTextStyles::fluentCaption(theme(), visColor).withWeight(500), meta));
        auto* people = new GlyphView(glyph::kPeople, 12, meta);
        people->setColor(StatusColors::neutral(dark));
        people->setFixedSize(14, 14);
        metaLine->addWidget(people);
        auto* count = styledLabel(QString::number(ws.memberCount), AppTextStyles::fluentCaption(theme()), meta);
        count->setObjectName(QStringLiteral("memberCount"));
        metaLine->addWidget(count);
        metaLine->addStretch(1);
        column->addWidget(meta);
        line->addWidget(texts, 1);
        // The flag is true for an owner and false for every other role. onDelete is moved away
        // here, so it can't be used after this call.
        deleteButton_ = addCardEnd(line, this, ws.role() == WorkspaceRole::owner,
                                   QStringLiteral("deleteWorkspace_%1").arg(ws.id), std::move(onDelete));
    }
    QWidget* deleteButton() const { return deleteButton_; }

protected:
    // A release outside the card does nothing, so the user can cancel a click by dragging off
    // before letting go.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onOpen_();
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Other keys go to the base handler, which leaves them unaccepted so that they can travel
        // on to the parent widgets. Enter and Space are accepted below and stop here.
        if (!PointerControl::isActivationKey(e->key())) return QWidget::keyPressEvent(e);
        e->accept();
        onOpen_();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        const QColor accent = theme().accentColor().normal;
        // The box is drawn one pixel inside the widget so that its antialiased border is not cut
        // off: a card of 300 by 64 gets a box of 298 by 62.
        if (current_)
            paintBox(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8, withOpacity(accent, 0.06), withOpacity(accent, 0.4),
                     1);
        else
            paintBox(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8, pick(dark, 0xFF2D2D2D, 0xFFFFFFFF),
                     pick(dark, 0xFF3D3D3D, 0xFFE1DFDD), 1);
    }

private:
    // Fixed for the life of the card; when the current workspace changes, the dialog's listener
    // rebuilds the list to move the mark.
    bool current_;
    std::function<void()> onOpen_;
    QWidget* deleteButton_ = nullptr;
};

}  // namespace

// The base is initialised first, so it reads the timers from deps before deps is moved into deps_;
// from then on only deps_ may be used. deps_ is also declared ahead of the state holders because
// their initialisers read it. The callbacks given to the base capture a dialog whose members do
// not exist yet, so they must not run during its construction.
ManageWorkspacesDialog::ManageWorkspacesDialog(ManageWorkspacesDependencies deps,
                                               std::optional<Workspace> initialWorkspace, QWidget* parent)
    : ManagementDialog({.title = QStringLiteral("Manage Workspaces"),
                        .objectName = QStringLiteral("manageWorkspacesDialog"),
                        .backName = QStringLiteral("backToWorkspaces"),
                        .refreshName = QStringLiteral("refreshWorkspaces"),
                        .createName = QStringLiteral("createWorkspace"),
                        .cardPrefix = QStringLiteral("workspaceCard_")},
                       initialWorkspace.has_value(), *deps.timers,
                       {.back = [this] { backToList(); },
                        .refresh = [this] { list_.add(LoadWorkspaces{true}); },
                        .create = [this] { showCreateDialog(); }},
                       parent),
      deps_(std::move(deps)),
      list_(
          {.currentOrganizationId = [org = deps_.currentOrganization] { return currentOrganizationIdOf(org->state()); },
           .repository = deps_.repository,
           .history = deps_.history,
           .clock = deps_.clock,
           .timers = deps_.timers}),
      details_(deps_.repository),
      members_(deps_.repository, *deps_.timers) {
    // The pointers refer to members of this dialog, and the Members and Settings sections keep a
    // reference to context_ itself, so neither may outlive the dialog.
    context_ = {.deps = deps_,
                .list = &list_,
                .details = &details_,
                .members = &members_,
                .closeDialog = [this] { closeWith(true); },
                .showSuccess = [this](const QString& t) { notice(t, InfoBarSeverity::success); },
                .showError = [this](const QString& t) { notice(t, InfoBarSeverity::error); },
                .showWarning = [this](const QString& t) { notice(t, InfoBarSeverity::warning); }};

    // Listening starts before the first event is added below, so no resulting state is missed. The
    // subscriptions are declared after the holders and are therefore destroyed before them.
    listSubscription_ = list_.listen([this](const WorkspaceListState& s) { onListState(s); });
    detailsSubscription_ = details_.listen([this](const WorkspaceDetailsState&) { rebuildSection(false); });
    currentSubscription_ = deps_.currentWorkspace->listen([this](const CurrentWorkspaceState&) {
        if (view_ == View::list) rebuildList();
    });
    // Opened on one workspace, the dialog loads just its details and leaves the list unrequested.
    if (initialWorkspace) {
        selected_ = initialWorkspace;
        view_ = View::details;
        details_.add(LoadWorkspaceDetails{initialWorkspace->id});
    } else {
        list_.add(LoadWorkspaces{false});
    }
    showTitle(titleText());
    rebuildList();
    rebuildDetails();
}

// Qt deletes child widgets in the QWidget destructor, which runs after the members of this class
// are destroyed. A section left to that would still hold subscriptions to list_, details_ or
// members_ when those are already gone.
ManageWorkspacesDialog::~ManageWorkspacesDialog() {
    *alive_ = false;
    // The sections listen to this dialog's own state holders: they go first.
    delete sectionWidget_;
    sectionWidget_ = nullptr;
}

void ManageWorkspacesDialog::show(QWidget* context, ManageWorkspacesDependencies deps,
                                  std::optional<Workspace> initialWorkspace) {
    // The dependencies are moved into a dialog on the stack, and exec blocks until it closes, so
    // the dialog and its state holders end with this call.
    ModalDialog<ManageWorkspacesDialog> dialog(std::move(deps), std::move(initialWorkspace), context);
    dialog.exec();
}

QString ManageWorkspacesDialog::titleText() const {
    if (view_ == View::list) return QStringLiteral("Manage Workspaces");
    return selected_ ? q(selected_->name) : QStringLiteral("Workspace Details");
}

// Starts afresh from the current state of list_ on every call. The initial, loading and empty
// cases leave early, so endList is reached only when there are cards.
void ManageWorkspacesDialog::rebuildList() {
    const auto& state = list_.state();
    const bool refreshing = std::holds_alternative<WorkspaceListLoadedRefreshing>(state);
    beginList(refreshing);
    if (std::holds_alternative<WorkspaceListInitial>(state)) return;
    if (std::holds_alternative<WorkspaceListLoading>(state))
        return addListLoading(QStringLiteral("Loading workspaces..."));
    const auto* workspaces = workspacesOf(state);
    // A state without a list and a state with an empty one get the same placeholder.
    if (!workspaces || workspaces->empty()) {
        auto* empty = new EmptyStateView(glyph::kOpenFolder, QStringLiteral("No Workspaces"),
                                         QStringLiteral("Create your first workspace to get started"), listHost());
        empty->setObjectName(QStringLiteral("noWorkspaces"));
        return addEmptyList(empty);
    }
    addListStatusOf<WorkspaceListLoaded, WorkspaceListLoadedRefreshing, WorkspaceCreating, WorkspaceDeleting>(
        state, *deps_.clock);
    std::optional<std::int64_t> currentId;
    // With no current workspace loaded, currentId stays empty; an empty optional equals no id, so
    // no card is marked.
    if (const auto* current = std::get_if<CurrentWorkspaceLoaded>(&deps_.currentWorkspace->state()))
        currentId = current->workspace.id;
    // The loop runs over a sorted copy that is gone when it ends. The callbacks must therefore
    // capture ws by value; a reference would dangle by the time a card is clicked.
    for (const auto& ws : workspacesInCreationOrder(*workspaces)) {
        auto* card = new WorkspaceCard(
            ws, currentId == ws.id, [this, ws] { showDetails(ws); }, [this, ws] { confirmDelete(ws); }, listHost());
        addCard(ws.id, card, card->deleteButton());
    }
    endList();
}

void ManageWorkspacesDialog::onListState(const WorkspaceListState& state) {
    // States that arrive while details are shown are not drawn here; list_ keeps the latest one
    // and backToList draws it. The Settings section has a list subscription of its own.
    if (view_ != View::list) return;
    rebuildList();
    if (const auto* created = std::get_if<WorkspaceCreated>(&state)) {
        notice(QStringLiteral("Workspace \"") + q(created->workspace.name) + QStringLiteral("\" created successfully!"),
               InfoBarSeverity::success);
    } else if (const auto* deleted = std::get_if<WorkspaceDeleted>(&state)) {
        // Read before the current-workspace holder handles the deletion.
        const auto* current = std::get_if<CurrentWorkspaceLoaded>(&deps_.currentWorkspace->state());
        // Kept as a plain bool because current points into the holder's state, which may be
        // replaced once the event below is added.
        const bool wasCurrent = current && current->workspace.id == deleted->workspaceId;
        std::vector<AccountWorkspace> remaining;
        for (const auto& w : deleted->workspaces) remaining.push_back(accountWorkspaceOf(w));
        deps_.currentWorkspace->add(HandleWorkspaceDeleted{deleted->workspaceId, remaining});
        // If workspace 7 is current and is deleted with 3 and 9 remaining, the dialog stays open
        // and shows the notice. If nothing remains, it closes without one.
        if (wasCurrent && deleted->workspaces.empty()) return closeWith(true);
        notice(QStringLiteral("Workspace deleted successfully"), InfoBarSeverity::success);
    } else if (const auto* error = std::get_if<WorkspaceListError>(&state)) {
        notice(q(error->message), InfoBarSeverity::error);
    }
}

// section_ is set first because rebuildDetails reads it twice: to highlight the entry and to
// choose the page.
void ManageWorkspacesDialog::selectSection(Section section) {
    section_ = section;
    rebuildDetails();
}

void ManageWorkspacesDialog::rebuildDetails() {
    showListView(view_ == View::list, view_ == View::list && !openedOnOne());
    std::vector<SectionEntry> entries;
    if (view_ == View::details && selected_) {
        const auto role = selected_->role();
        const auto entry = [&](Section section, char32_t icon, const char* label) {
            entries.push_back(
                {icon, QString::fromLatin1(label), section == section_, [this, section] { selectSection(section); }});
        };
        entry(Section::overview, glyph::kInfo, "Overview");
        // A private workspace offers its owner Overview and Settings; a shared one offers a viewer
        // Overview alone, an editor Overview and Members, and an owner or manager all three.
        if (selected_->isShared() && role != WorkspaceRole::viewer) entry(Section::members, glyph::kPeople, "Members");
        if (role == WorkspaceRole::owner || role == WorkspaceRole::manager)
            entry(Section::settings, glyph::kSettings, "Settings");
    }
    // In the list view entries is empty, which clears the sections of the workspace shown before.
    setSections(entries);
    rebuildSection(true);
}

// Navigation passes true to ask for a new page; a new details state passes false, so that a page
// being edited can stay.
void ManageWorkspacesDialog::rebuildSection(bool force) {
    if (view_ != View::details) return dropSection();
    const auto shown =
        readShownDetails<WorkspaceDetailsLoading, WorkspaceDetailsLoaded, WorkspaceUpdating, WorkspaceUpdated>(
            details_.state(), selected_, [](const auto& s) -> const auto& { return s.workspace; });
    // These references lead into shown, which must live to the end of the method. The pages take
    // the workspace and members by value, so they don't depend on it afterwards.
    const auto& ws = shown.item;
    const auto& members = shown.members;
    const bool firstLoad = shown.firstLoad;
    // The editing sections keep their state while their workspace stays the same.
    const auto kept = [&] {
        // Settings stays as it is, so typed but unsaved text survives a details state. The Members
        // page also stays but takes the new members in place, so this lambda acts as well as
        // tests. The cast gives null when something else is on display, such as the loading ring,
        // and the page is then built. Overview holds no input and is not kept.
        if (section_ == Section::settings) return true;
        auto* page = section_ == Section::members ? dynamic_cast<WorkspaceMembersSection*>(sectionWidget_) : nullptr;
        if (page) page->setMembers(members.value_or(std::vector<WorkspaceMember>{}));
        return page != nullptr;
    };
    // The id -1 stands for having no workspace.
    if (keepSection(force, static_cast<int>(section_), ws ? ws->id : -1, firstLoad, kept)) return;
    if (!selected_) return placeCentredText(QStringLiteral("No workspace selected"));
    // Settings needs no members, so it does not wait for the first load.
    if (firstLoad && section_ != Section::settings) return placeRing();
    if (!ws) return placeCentredText(QStringLiteral("No workspace data"));
    switch (section_) {
        case Section::overview:
            // The overview receives the optional itself and can tell members not yet loaded from
            // an empty list; the Members page below gets an empty list for both.
            return placeSection(new WorkspaceOverviewPage(
                context_, *ws, members, [this] { selectSection(Section::members); }, sectionHost()));
        case Section::members:
            return placeSection(new WorkspaceMembersSection(
                context_, *ws, members.value_or(std::vector<WorkspaceMember>{}), sectionHost()));
        case Section::settings:
            return placeSection(new WorkspaceSettingsSection(
                context_, *ws,
                [this](const Workspace& updated) {
                    // Only the stored copy and the title follow the update. Calling rebuildDetails
                    // here would ask for a forced rebuild of the very page that is making this
                    // call.
                    selected_ = updated;
                    showTitle(titleText());
                },
                sectionHost()));
    }
}

// The three fields are set before the load is added, because the details listener reads them as
// soon as a state arrives. Going back to Overview matters because the last section may not be
// offered here: Settings, open for an owned workspace, has no entry where the user is a viewer.
void ManageWorkspacesDialog::showDetails(const Workspace& workspace) {
    selected_ = workspace;
    view_ = View::details;
    section_ = Section::overview;
    details_.add(LoadWorkspaceDetails{workspace.id});
    showTitle(titleText());
    rebuildDetails();
}

// Once view_ is list, rebuildDetails clears the entries and drops the open section. rebuildList
// then catches up with the list states that onListState passed over.
void ManageWorkspacesDialog::backToList() {
    view_ = View::list;
    selected_.reset();
    showTitle(titleText());
    rebuildDetails();
    rebuildList();
}

void ManageWorkspacesDialog::showCreateDialog() {
    // The organization is read at the moment of opening, so a switch made while this dialog was
    // open is respected.
    const auto orgId = currentOrganizationIdOf(deps_.currentOrganization->state());
    CreateWorkspaceDialog::show(this, list_, *deps_.currentWorkspace, orgId);
}

void ManageWorkspacesDialog::confirmDelete(const Workspace& workspace) {
    const std::weak_ptr<bool> alive = alive_;
    const bool confirmed = TypeToConfirmDeletionDialog::show(
        this, {.itemName = q(workspace.name),
               .title = QStringLiteral("Delete Workspace"),
               .warningMessage = QStringLiteral("This will permanently delete:\n• All collections and requests\n"
                                                "• All environments\n• All workspace settings")});
    // The confirmation can outlast this dialog. alive_ is destroyed with the dialog and the weak
    // pointer then expires, so no member may be touched before this check. It works only while
    // nobody else holds a shared copy of alive_.
    if (!confirmed || alive.expired()) return;
    // Nothing is reported here: the result comes back through onListState as WorkspaceDeleted or
    // WorkspaceListError.
    list_.add(DeleteWorkspace{workspace.id, workspace.orgId});
}

}  // namespace tolvo
