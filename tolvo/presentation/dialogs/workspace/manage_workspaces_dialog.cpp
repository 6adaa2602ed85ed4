#include "presentation/dialogs/workspace/manage_workspaces_dialog.h"

#include <QHBoxLayout>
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
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/paint_helpers.h"

namespace tolvo {

namespace {

constexpr std::chrono::seconds kNoticeTime{3};

template <class W>
W* named(W* widget, const QString& objectName, const QString& label) {
    widget->setObjectName(objectName);
    widget->setAccessibleName(label);
    return widget;
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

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
    WorkspaceCard(const Workspace& ws, bool current, std::function<void()> onOpen, std::function<void()> onDelete,
                  QWidget* parent)
        : Themed<QWidget>(parent), current_(current), onOpen_(std::move(onOpen)) {
        setObjectName(QStringLiteral("workspaceCard_%1").arg(ws.id));
        setAccessibleName(q(ws.name));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(64);
        const bool dark = isDarkTheme();
        const auto roleLabel = workspaceRoleLabel(ws.role());
        const QColor color =
            ws.themeColor ? parseWorkspaceColor(q(*ws.themeColor)) : RoleColors::getRoleColor(roleLabel, dark);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(10);
        auto* tile = new QFrame(this);
        tile->setFixedSize(32, 32);
        tile->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 6px;").arg(withOpacity(color, 0.15).name(QColor::HexArgb)));
        auto* g = new GlyphView(ws.isShared() ? glyph::kPeople : char32_t(0xE77B), 16, tile);
        g->setColor(color);
        g->setGeometry(8, 8, 16, 16);
        line->addWidget(tile);
        auto* texts = new QWidget(this);
        auto* column = new QVBoxLayout(texts);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* nameRow = new QWidget(texts);
        auto* nameLine = new QHBoxLayout(nameRow);
        nameLine->setContentsMargins(0, 0, 0, 0);
        nameLine->setSpacing(6);
        nameLine->addWidget(styledLabel(q(ws.name), AppTextStyles::fluentBody(theme()).withWeight(500), nameRow));
        if (current) {
            auto* check = new GlyphView(glyph::kCompleted, 12, nameRow);
            check->setObjectName(QStringLiteral("currentWorkspaceMark"));
            check->setColor(pick(dark, 0xFF54B054, 0xFF0F7B0F));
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
        const QColor visColor = shared ? pick(dark, 0xFF4FC3F7, 0xFF0078D4) : pick(dark, 0xFF9D9D9D, 0xFF5C5C5C);
        metaLine->addWidget(styledLabel(shared ? QStringLiteral("Shared") : QStringLiteral("Private"),
                                        AppTextStyles::fluentCaption(theme(), visColor).withWeight(500), meta));
        auto* people = new GlyphView(glyph::kPeople, 12, meta);
        people->setColor(pick(dark, 0xFF9D9D9D, 0xFF5C5C5C));
        people->setFixedSize(14, 14);
        metaLine->addWidget(people);
        auto* count = styledLabel(QString::number(ws.memberCount), AppTextStyles::fluentCaption(theme()), meta);
        count->setObjectName(QStringLiteral("memberCount"));
        metaLine->addWidget(count);
        metaLine->addStretch(1);
        column->addWidget(meta);
        line->addWidget(texts, 1);
        if (ws.role() == WorkspaceRole::owner) {
            auto* del = new GlyphButton(glyph::kDelete, 14, 6, this);
            named(del, QStringLiteral("deleteWorkspace_%1").arg(ws.id), QStringLiteral("Delete"));
            del->setColor(pick(dark, 0xFFFF6B6B, 0xFFD13438));
            connect(del, &QAbstractButton::clicked, this, [onDelete = std::move(onDelete)] { onDelete(); });
            deleteButton_ = del;
            line->addWidget(deleteButton_);
        }
        auto* chevron = new GlyphView(glyph::kChevronRight, 12, this);
        chevron->setColor(pick(dark, 0xFF9D9D9D, 0xFF5C5C5C));
        chevron->setFixedSize(14, 14);
        line->addWidget(chevron);
    }
    QWidget* deleteButton() const { return deleteButton_; }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onOpen_();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        const QColor accent = theme().accentColor().normal;
        if (current_)
            paintBox(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8, withOpacity(accent, 0.06), withOpacity(accent, 0.4),
                     1);
        else
            paintBox(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8, pick(dark, 0xFF2D2D2D, 0xFFFFFFFF),
                     pick(dark, 0xFF3D3D3D, 0xFFE1DFDD), 1);
    }

private:
    bool current_;
    std::function<void()> onOpen_;
    QWidget* deleteButton_ = nullptr;
};

}  // namespace

ManageWorkspacesDialog::ManageWorkspacesDialog(ManageWorkspacesDependencies deps,
                                               std::optional<Workspace> initialWorkspace, QWidget* parent)
    : ContentDialog(QStringLiteral("Manage Workspaces"), parent),
      deps_(std::move(deps)),
      openedOnOne_(initialWorkspace.has_value()),
      list_(
          {.currentOrganizationId = [org = deps_.currentOrganization] { return currentOrganizationIdOf(org->state()); },
           .repository = deps_.repository,
           .history = deps_.history,
           .clock = deps_.clock,
           .timers = deps_.timers}),
      details_(deps_.repository),
      members_(deps_.repository, *deps_.timers) {
    setObjectName(QStringLiteral("manageWorkspacesDialog"));
    setAccessibleName(QStringLiteral("Manage Workspaces"));
    setBarrierDismissible(false);
    useOwnTitleBar();
    setPanelSize(QSize(800, 600));
    context_ = {.deps = deps_,
                .list = &list_,
                .details = &details_,
                .members = &members_,
                .closeDialog = [this] { closeWith(true); },
                .showSuccess = [this](const QString& t) { notice(t, InfoBarSeverity::success); },
                .showError = [this](const QString& t) { notice(t, InfoBarSeverity::error); },
                .showWarning = [this](const QString& t) { notice(t, InfoBarSeverity::warning); }};

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    titleHost_ = new QWidget(body);
    columnOf(titleHost_, 0);
    column->addWidget(titleHost_);
    views_ = new QStackedWidget(body);
    listPage_ = new QWidget;
    auto* listColumn = new QVBoxLayout(listPage_);
    listColumn->setContentsMargins(20, 12, 20, 8);
    auto* scroll = new QScrollArea(listPage_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    listContent_ = new QWidget;
    columnOf(listContent_, 8);
    scroll->setWidget(listContent_);
    listColumn->addWidget(scroll);
    listPage_->setMinimumHeight(400);
    views_->addWidget(listPage_);
    detailsPage_ = new QWidget;
    auto* detailsColumn = new QVBoxLayout(detailsPage_);
    detailsColumn->setContentsMargins(0, 0, 0, 8);
    auto* split = new QWidget(detailsPage_);
    auto* splitLine = new QHBoxLayout(split);
    splitLine->setContentsMargins(0, 0, 0, 0);
    splitLine->setSpacing(0);
    sidePanel_ = new QWidget(split);
    sidePanel_->setFixedWidth(200);
    auto* sideColumn = columnOf(sidePanel_, 2);
    sideColumn->setContentsMargins(8, 12, 8, 12);
    splitLine->addWidget(sidePanel_);
    auto* rule = new QFrame(split);
    rule->setFixedWidth(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(pick(isDarkTheme(), 0xFF3D3D3D, 0xFFE1DFDD).name()));
    splitLine->addWidget(rule);
    sectionHost_ = new QWidget(split);
    columnOf(sectionHost_, 0);
    splitLine->addWidget(sectionHost_, 1);
    detailsColumn->addWidget(split, 1);
    if (!openedOnOne_) {
        auto* backRow = new QWidget(detailsPage_);
        auto* backLine = rowOf(backRow, 0);
        backLine->setContentsMargins(20, 0, 20, 0);
        backLine->addStretch(1);
        back_ = named(makeButton(
                          QStringLiteral("Back"), ButtonVariant::secondary, ButtonSize::small, [this] { backToList(); },
                          glyph::kChevronLeft, backRow),
                      QStringLiteral("backToWorkspaces"), QStringLiteral("Back"));
        backLine->addWidget(back_);
        detailsColumn->addWidget(backRow);
    }
    views_->addWidget(detailsPage_);
    column->addWidget(views_, 1);
    actions_ = new QWidget(body);
    auto* actionLine = rowOf(actions_, 8);
    actionLine->setContentsMargins(20, 8, 20, 16);
    actionLine->addStretch(1);
    refresh_ = named(makeButton(
                         QStringLiteral("Refresh"), ButtonVariant::secondary, ButtonSize::small,
                         [this] { list_.add(LoadWorkspaces{true}); }, glyph::kSync, actions_),
                     QStringLiteral("refreshWorkspaces"), QStringLiteral("Refresh"));
    actionLine->addWidget(refresh_);
    create_ = named(makeButton(
                        QStringLiteral("Create"), ButtonVariant::primary, ButtonSize::small,
                        [this] { showCreateDialog(); }, glyph::kAdd, actions_),
                    QStringLiteral("createWorkspace"), QStringLiteral("Create"));
    actionLine->addWidget(create_);
    column->addWidget(actions_);
    setContent(body);

    listSubscription_ = list_.listen([this](const WorkspaceListState& s) { onListState(s); });
    detailsSubscription_ = details_.listen([this](const WorkspaceDetailsState&) { rebuildSection(false); });
    currentSubscription_ = deps_.currentWorkspace->listen([this](const CurrentWorkspaceState&) {
        if (view_ == View::list) rebuildList();
    });
    if (initialWorkspace) {
        selected_ = initialWorkspace;
        view_ = View::details;
        details_.add(LoadWorkspaceDetails{initialWorkspace->id});
    } else {
        list_.add(LoadWorkspaces{false});
    }
    rebuildTitle();
    rebuildList();
    rebuildDetails();
}

ManageWorkspacesDialog::~ManageWorkspacesDialog() {
    *alive_ = false;
    // The sections listen to this dialog's own state holders: they go first.
    delete sectionWidget_;
    sectionWidget_ = nullptr;
}

void ManageWorkspacesDialog::show(QWidget* context, ManageWorkspacesDependencies deps,
                                  std::optional<Workspace> initialWorkspace) {
    ManageWorkspacesDialog dialog(std::move(deps), std::move(initialWorkspace), context);
    ModalDialogs::exec(dialog);
}

QString ManageWorkspacesDialog::titleText() const {
    if (view_ == View::list) return QStringLiteral("Manage Workspaces");
    return selected_ ? q(selected_->name) : QStringLiteral("Workspace Details");
}

void ManageWorkspacesDialog::rebuildTitle() {
    if (titleBar_) {
        titleBar_->hide();
        titleBar_->deleteLater();
    }
    titleBar_ = new DialogTitleBar(
        titleText(), [this] { closeWith(false); }, nullptr, titleHost_);
    titleBar_->setAccessibleName(titleText());
    titleHost_->layout()->addWidget(titleBar_);
}

void ManageWorkspacesDialog::notice(const QString& text, InfoBarSeverity severity) {
    displayInfoBar(this, {.title = text, .severity = severity, .closable = false}, kNoticeTime, *deps_.timers);
}

QStringList ManageWorkspacesDialog::cardNames() const {
    QStringList out;
    for (auto* card : listContent_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (card->objectName().startsWith(QStringLiteral("workspaceCard_")) && !card->isHidden())
            out << card->accessibleName();
    return out;
}

QWidget* ManageWorkspacesDialog::card(std::int64_t workspaceId) const {
    const auto it = cards_.find(workspaceId);
    return it == cards_.end() ? nullptr : it->second;
}

QWidget* ManageWorkspacesDialog::deleteButton(std::int64_t workspaceId) const {
    const auto it = deleteButtons_.find(workspaceId);
    return it == deleteButtons_.end() ? nullptr : it->second;
}

void ManageWorkspacesDialog::rebuildList() {
    clearLayout(listContent_->layout());
    cards_.clear();
    deleteButtons_.clear();
    auto* layout = static_cast<QVBoxLayout*>(listContent_->layout());
    const auto& state = list_.state();
    const bool refreshing = std::holds_alternative<WorkspaceListLoadedRefreshing>(state);
    ButtonProps rp = refresh_->props();
    rp.text = refreshing ? QStringLiteral("Refreshing...") : QStringLiteral("Refresh");
    rp.isLoading = refreshing;
    rp.onPressed = refreshing ? std::function<void()>() : [this] { list_.add(LoadWorkspaces{true}); };
    refresh_->setProps(rp);
    refresh_->setAccessibleName(rp.text);
    status_.clear();
    offline_ = false;
    if (std::holds_alternative<WorkspaceListInitial>(state)) return;
    if (std::holds_alternative<WorkspaceListLoading>(state)) {
        auto* block = new QWidget(listContent_);
        block->setFixedHeight(350);
        auto* bc = columnOf(block, 8);
        bc->addStretch(1);
        bc->addWidget(new ProgressRing(32, block), 0, Qt::AlignHCenter);
        auto* text = styledLabel(QStringLiteral("Loading workspaces..."), AppTextStyles::secondaryText(theme()), block);
        text->setAlignment(Qt::AlignCenter);
        bc->addWidget(text);
        bc->addStretch(1);
        layout->addWidget(block);
        status_ = QStringLiteral("Loading workspaces...");
        return;
    }
    const auto* workspaces = workspacesOf(state);
    if (!workspaces || workspaces->empty()) {
        auto* empty = new EmptyStateView(glyph::kOpenFolder, QStringLiteral("No Workspaces"),
                                         QStringLiteral("Create your first workspace to get started"), listContent_);
        empty->setObjectName(QStringLiteral("noWorkspaces"));
        layout->addWidget(empty);
        return;
    }
    // The status line.
    const auto* loaded = std::get_if<WorkspaceListLoaded>(&state);
    const bool inProgress = refreshing || std::holds_alternative<WorkspaceCreating>(state) ||
                            std::holds_alternative<WorkspaceDeleting>(state);
    const bool offline = loaded && (loaded->isStale || loaded->isFromCache);
    std::optional<std::string> updated;
    if (loaded) updated = loaded->lastUpdatedText(*deps_.clock);
    if (const auto* r = std::get_if<WorkspaceListLoadedRefreshing>(&state)) updated = r->lastUpdatedText(*deps_.clock);
    const bool dark = isDarkTheme();
    if (offline && !inProgress) {
        offline_ = true;
        status_ = QStringLiteral("Offline");
        const QColor amber = pick(dark, 0xFFE8A317, 0xFFD4920A);
        auto* banner = new QFrame(listContent_);
        banner->setObjectName(QStringLiteral("offlineBanner"));
        banner->setAccessibleName(QStringLiteral("Offline"));
        banner->setStyleSheet(
            QStringLiteral("QFrame#offlineBanner { background: %1; border: 1px solid %2; border-radius: 6px; }")
                .arg(withOpacity(amber, 0.1).name(QColor::HexArgb), withOpacity(amber, 0.3).name(QColor::HexArgb)));
        auto* bl = rowOf(banner, 6);
        bl->setContentsMargins(10, 6, 10, 6);
        auto* w = new GlyphView(glyph::kWarning, 12, banner);
        w->setColor(amber);
        w->setFixedSize(14, 14);
        bl->addWidget(w);
        bl->addWidget(
            styledLabel(QStringLiteral("Offline"), AppTextStyles::fluentBody(theme(), amber).withWeight(500), banner));
        bl->addWidget(styledLabel(QStringLiteral("• Changes will sync when connected"),
                                  AppTextStyles::fluentCaption(theme(), amber), banner));
        bl->addStretch(1);
        layout->addWidget(banner);
    } else {
        status_ = updated ? QStringLiteral("Updated ") + q(*updated) : QStringLiteral("Not synced");
        auto* line = new QWidget(listContent_);
        auto* ll = rowOf(line, 6);
        auto* clock = new GlyphView(glyph::kClock, 12, line);
        clock->setColor(pick(dark, 0xFF9D9D9D, 0xFF5C5C5C));
        clock->setFixedSize(14, 14);
        ll->addWidget(clock);
        auto* text = styledLabel(status_, AppTextStyles::fluentCaption(theme()), line);
        text->setObjectName(QStringLiteral("syncStatus"));
        ll->addWidget(text);
        ll->addStretch(1);
        layout->addWidget(line);
    }
    std::optional<std::int64_t> currentId;
    if (const auto* current = std::get_if<CurrentWorkspaceLoaded>(&deps_.currentWorkspace->state()))
        currentId = current->workspace.id;
    for (const auto& ws : workspacesInCreationOrder(*workspaces)) {
        auto* card = new WorkspaceCard(
            ws, currentId == ws.id, [this, ws] { showDetails(ws); }, [this, ws] { confirmDelete(ws); }, listContent_);
        cards_[ws.id] = card;
        if (auto* del = card->deleteButton()) deleteButtons_[ws.id] = del;
        layout->addWidget(card);
    }
    layout->addStretch(1);
}

void ManageWorkspacesDialog::onListState(const WorkspaceListState& state) {
    if (view_ != View::list) return;
    rebuildList();
    if (const auto* created = std::get_if<WorkspaceCreated>(&state)) {
        notice(QStringLiteral("Workspace \"") + q(created->workspace.name) + QStringLiteral("\" created successfully!"),
               InfoBarSeverity::success);
    } else if (const auto* deleted = std::get_if<WorkspaceDeleted>(&state)) {
        // Read before the current-workspace holder handles the deletion.
        const auto* current = std::get_if<CurrentWorkspaceLoaded>(&deps_.currentWorkspace->state());
        const bool wasCurrent = current && current->workspace.id == deleted->workspaceId;
        std::vector<AccountWorkspace> remaining;
        for (const auto& w : deleted->workspaces) remaining.push_back(accountWorkspaceOf(w));
        deps_.currentWorkspace->add(HandleWorkspaceDeleted{deleted->workspaceId, remaining});
        if (wasCurrent && deleted->workspaces.empty()) return closeWith(true);
        notice(QStringLiteral("Workspace deleted successfully"), InfoBarSeverity::success);
    } else if (const auto* error = std::get_if<WorkspaceListError>(&state)) {
        notice(q(error->message), InfoBarSeverity::error);
    }
}

QStringList ManageWorkspacesDialog::sectionEntries() const {
    QStringList out;
    for (const auto& [section, label] : entries_) out << label;
    return out;
}

void ManageWorkspacesDialog::selectSection(Section section) {
    section_ = section;
    rebuildDetails();
}

void ManageWorkspacesDialog::rebuildDetails() {
    views_->setCurrentWidget(view_ == View::list ? listPage_ : detailsPage_);
    actions_->setVisible(view_ == View::list && !openedOnOne_);
    clearLayout(sidePanel_->layout());
    entries_.clear();
    if (view_ == View::details && selected_) {
        const auto role = selected_->role();
        entries_.emplace_back(Section::overview, QStringLiteral("Overview"));
        if (selected_->isShared() && role != WorkspaceRole::viewer)
            entries_.emplace_back(Section::members, QStringLiteral("Members"));
        if (role == WorkspaceRole::owner || role == WorkspaceRole::manager)
            entries_.emplace_back(Section::settings, QStringLiteral("Settings"));
        for (const auto& [section, label] : entries_) {
            const char32_t icon = section == Section::overview  ? glyph::kInfo
                                  : section == Section::members ? glyph::kPeople
                                                                : glyph::kSettings;
            auto* item = new SidebarNavigationItem({.icon = icon,
                                                    .label = label,
                                                    .selected = section == section_,
                                                    .onTap = [this, s = section] { selectSection(s); }},
                                                   theme(), sidePanel_);
            named(item, QStringLiteral("section_") + label.toLower(), label);
            sidePanel_->layout()->addWidget(item);
        }
        static_cast<QVBoxLayout*>(sidePanel_->layout())->addStretch(1);
    }
    rebuildSection(true);
}

void ManageWorkspacesDialog::rebuildSection(bool force) {
    if (view_ != View::details) {
        if (sectionWidget_) {
            sectionWidget_->hide();
            sectionWidget_->deleteLater();
            sectionWidget_ = nullptr;
        }
        return;
    }
    const auto& state = details_.state();
    std::optional<Workspace> ws = selected_;
    std::optional<std::vector<WorkspaceMember>> members;
    bool firstLoad = false;
    if (const auto* s = std::get_if<WorkspaceDetailsLoaded>(&state)) {
        ws = s->workspace;
        members = s->members;
    } else if (const auto* s = std::get_if<WorkspaceUpdating>(&state)) {
        ws = s->workspace;
        members = s->members;
    } else if (const auto* s = std::get_if<WorkspaceUpdated>(&state)) {
        ws = s->workspace;
        members = s->members;
    } else if (const auto* s = std::get_if<WorkspaceDetailsLoading>(&state)) {
        firstLoad = !s->workspace;
        if (s->workspace) ws = s->workspace;
        members = s->members;
    }
    const std::pair<Section, std::int64_t> key{section_, ws ? ws->id : -1};
    // The editing sections keep their state while their workspace stays the same.
    if (!force && sectionWidget_ && key == sectionKey_ && !firstLoad) {
        if (section_ == Section::settings) return;
        if (section_ == Section::members) {
            if (auto* m = dynamic_cast<WorkspaceMembersSection*>(sectionWidget_)) {
                m->setMembers(members.value_or(std::vector<WorkspaceMember>{}));
                return;
            }
        }
    }
    if (sectionWidget_) {
        sectionWidget_->hide();
        sectionWidget_->deleteLater();
        sectionWidget_ = nullptr;
    }
    sectionKey_ = key;
    const auto placeholder = [this](QWidget* w) {
        sectionWidget_ = w;
        sectionHost_->layout()->addWidget(w);
    };
    const auto centredText = [&](const QString& text) {
        auto* l = styledLabel(text, AppTextStyles::secondaryText(theme()), sectionHost_);
        l->setAlignment(Qt::AlignCenter);
        l->setObjectName(QStringLiteral("sectionPlaceholder"));
        placeholder(l);
    };
    if (!selected_) return centredText(QStringLiteral("No workspace selected"));
    if (firstLoad && section_ != Section::settings) {
        auto* holder = new QWidget(sectionHost_);
        auto* hc = columnOf(holder, 0);
        hc->addStretch(1);
        hc->addWidget(new ProgressRing(32, holder), 0, Qt::AlignCenter);
        hc->addStretch(1);
        return placeholder(holder);
    }
    if (!ws) return centredText(QStringLiteral("No workspace data"));
    switch (section_) {
        case Section::overview:
            return placeholder(new WorkspaceOverviewPage(
                context_, *ws, members, [this] { selectSection(Section::members); }, sectionHost_));
        case Section::members:
            return placeholder(new WorkspaceMembersSection(
                context_, *ws, members.value_or(std::vector<WorkspaceMember>{}), sectionHost_));
        case Section::settings:
            return placeholder(new WorkspaceSettingsSection(
                context_, *ws,
                [this](const Workspace& updated) {
                    selected_ = updated;
                    rebuildTitle();
                },
                sectionHost_));
    }
}

void ManageWorkspacesDialog::showDetails(const Workspace& workspace) {
    selected_ = workspace;
    view_ = View::details;
    section_ = Section::overview;
    details_.add(LoadWorkspaceDetails{workspace.id});
    rebuildTitle();
    rebuildDetails();
}

void ManageWorkspacesDialog::backToList() {
    view_ = View::list;
    selected_.reset();
    rebuildTitle();
    rebuildDetails();
    rebuildList();
}

void ManageWorkspacesDialog::showCreateDialog() {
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
    if (!confirmed || alive.expired()) return;
    list_.add(DeleteWorkspace{workspace.id, workspace.orgId});
}

}  // namespace tolvo
