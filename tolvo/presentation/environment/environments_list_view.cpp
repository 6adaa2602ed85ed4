/*
 * Shows the workspace's environments as rows that can be selected, created, renamed, duplicated,
 * exported and deleted by mouse, keyboard or menu. User actions go out as events to the
 * environment list and tabs state holders; their new states come back through onState() and the
 * change signals. render() throws the whole body away and rebuilds it from shownList() and the
 * view's own edit state, so whatever must survive a redraw lives in the view and not in a row.
 * Lighter changes, such as the highlight or the keyboard cursor, just repaint the rows. The static
 * functions act on the view registered last.
 */
#include "presentation/environment/environments_list_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/logging/environment_logger.h"
#include "core/required.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/utils/permission_helper.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/skeleton/skeletons.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

namespace {

// Holds the view that the static functions act on. It is returned by reference so that the
// constructor and destructor can assign to it; with several views, the one built last wins.
EnvironmentsListView*& mounted() {
    static EnvironmentsListView* view = nullptr;
    return view;
}

constexpr const char* kDuplicateName = "An environment with this name already exists in the workspace";

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// One environment of the list: the selection bar, the icon and the name (or the inline editor).
class EnvironmentRow : public Themed<QWidget> {
public:
    // The row keeps no highlight or cursor state. It asks these two functions on each paint, so
    // the list can move either mark by calling update() instead of rebuilding rows.
    EnvironmentRow(std::function<bool()> highlighted, std::function<bool()> cursor, QWidget* parent)
        : Themed<QWidget>(parent), highlighted_(std::move(highlighted)), cursor_(std::move(cursor)) {
        // Makes Qt send the hover events on which event() repaints the row.
        setAttribute(Qt::WA_Hover, true);
        setMinimumHeight(32);
        setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> onClick;
    std::function<void(QPoint)> onContextMenu;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto accent = theme().accentColor().normal;
        // A row of 200 by 32 gets a box from (4, 1) with a size of 192 by 30. The selection bar
        // below then starts at y 5 and is 3 wide and 22 high.
        const QRectF box = QRectF(rect()).adjusted(4, 1, -4, -1);
        if (highlighted_()) {
            auto tint = accent;
            tint.setAlphaF(isDarkTheme() ? 0.18 : 0.12);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawRoundedRect(box, 4, 4);
            // Drawn after the tint, so that the bar lies on top of it.
            p.fillRect(QRectF(box.left(), box.top() + 4, 3, box.height() - 8), accent);
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(isDarkTheme() ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 10));
            p.drawRoundedRect(box, 4, 4);
        }
        if (cursor_()) {
            // The cursor is there while the list holds the keys: the kit's focus indicator, 2 pixels.
            p.setPen(QPen(accent, 2));
            p.setBrush(Qt::NoBrush);
            // The 2 pixel pen is centred on its path, so moving the path in by 1 keeps the outer
            // edge of the frame on the box.
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onClick) return onClick();
        if (e->button() == Qt::RightButton && onContextMenu) return onContextMenu(e->globalPosition().toPoint());
        // Presses without a handler are passed on to the parent widget. This covers the create
        // row, which has no handlers at all.
        e->ignore();
    }
    bool event(QEvent* e) override {
        // Hover changes the background in paintEvent(), so entering and leaving both need a
        // repaint.
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return Themed<QWidget>::event(e);
    }

private:
    std::function<bool()> highlighted_;
    std::function<bool()> cursor_;
};

}  // namespace

EnvironmentsListView::EnvironmentsListView(EnvironmentsListDependencies deps, QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)) {
    // Checked before anything else because the code below dereferences all three pointers.
    requireDependency(deps_.environments, "EnvironmentsListView", "the environment list state holder");
    requireDependency(deps_.tabs, "EnvironmentsListView", "the tabs state holder");
    requireDependency(deps_.workspace, "EnvironmentsListView", "the current workspace state holder");
    setObjectName(QStringLiteral("environmentsListView"));
    setAccessibleName(QStringLiteral("Environments"));
    // The view itself takes the keyboard focus, not its rows. The scroll area is set to NoFocus
    // for the same reason: the arrow keys have to reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    mounted() = this;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("environmentsListScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    connect(deps_.environments, &BlocBase::changed, this, [this] { onState(deps_.environments->state()); });
    // The highlight depends on the active tab, which the rows look up while painting, so a repaint
    // is enough and an open inline editor is left alone.
    connect(deps_.tabs, &BlocBase::changed, this, [this] {
        update();
        for (auto& [id, row] : rows_) row->update();
    });
    connect(deps_.workspace, &BlocBase::changed, this, [this] { render(); });
    render();
    QTimer::singleShot(0, this, [this] {
        // Asked for one event-loop turn after construction, and only if a workspace is loaded by
        // then.
        if (const auto id = workspaceId()) deps_.environments->add(GetEnvironments{*id, false});
    });
}

QMenu* EnvironmentsListView::contextMenu() const {
    return menu_.data();
}

EnvironmentsListView::~EnvironmentsListView() {
    closeContextMenu();
    // A newer view may have registered itself before this one is destroyed; its entry must stay.
    if (mounted() == this) mounted() = nullptr;
}

EnvironmentsListView* EnvironmentsListView::current() {
    return mounted();
}

void EnvironmentsListView::requestListFocus() {
    // The reason matters: focusInEvent() puts the cursor on a row for any reason but the mouse.
    // Without a view the call does nothing.
    if (auto* view = mounted()) view->setFocus(Qt::ShortcutFocusReason);
}

bool EnvironmentsListView::hasFocusStatic() {
    return mounted() && mounted()->listHasFocus();
}

void EnvironmentsListView::renameSelectedStatic() {
    auto* view = mounted();
    // Applies the same conditions as the keyboard and the menu: a loaded workspace and the right
    // to edit. It acts on the environment last drawn as selected, not on the keyboard cursor.
    if (!view || !view->selected_ || !view->workspaceId() || !view->canEdit()) return;
    view->beginRename(view->selected_->id);
}

void EnvironmentsListView::duplicateSelectedStatic() {
    auto* view = mounted();
    if (!view || !view->selected_ || !view->workspaceId() || !view->canEdit()) return;
    view->deps_.environments->add(DuplicateEnvironment{view->selected_->id});
}

bool EnvironmentsListView::listHasFocus() const {
    // True for the view itself only. While an inline editor has the focus this is false.
    return hasFocus();
}

std::optional<std::int64_t> EnvironmentsListView::workspaceId() const {
    if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.workspace->state()))
        return loaded->workspace.id;
    return std::nullopt;
}

bool EnvironmentsListView::canEdit() const {
    return PermissionHelper::canCreate(deps_.workspace->state());
}

std::optional<std::int64_t> EnvironmentsListView::activeEnvironmentTab() const {
    const auto* tabs = deps_.tabs->tabs();
    if (!tabs) return std::nullopt;
    // The first active tab decides. A tab of another type gives no id, because its sourceId refers
    // to something else and might equal an environment's id by chance.
    for (const auto& tab : *tabs)
        if (tab.isActive) return tab.tabType == TabType::environment ? std::optional(tab.sourceId) : std::nullopt;
    return std::nullopt;
}

bool EnvironmentsListView::isHighlighted(std::int64_t id) const {
    // An empty optional never equals an id, so with no environment tab and no open menu no row is
    // highlighted. The row whose menu is open is marked along with the active one.
    return activeEnvironmentTab() == id || menuTarget_ == id;
}

std::vector<EnvironmentModel> EnvironmentsListView::shownList() const {
    const auto& state = deps_.environments->state();
    // The list stays on screen during an operation and after an error. In any other state it is
    // empty.
    const bool listed = std::holds_alternative<LoadEnvironment>(state) ||
                        std::holds_alternative<EnvironmentOperationInProgressState>(state) ||
                        std::holds_alternative<EnvironmentOperationErrorState>(state);
    return listed ? deps_.environments->currentEnvironments() : std::vector<EnvironmentModel>{};
}

// Null when the id has no row at present, for example while the skeleton is shown. The pointer is
// valid until the next render().
QWidget* EnvironmentsListView::rowOf(std::int64_t id) const {
    auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : it->second;
}

EditableTextView* EnvironmentsListView::editorOf(std::int64_t id) const {
    auto it = editors_.find(id);
    return it == editors_.end() ? nullptr : it->second;
}

void EnvironmentsListView::onState(const EnvironmentListState& state) {
    // The holder has finished, with a new list or with an error. States in between must not touch
    // an edit in progress. A create row that is still being typed in survives even a settled
    // state; one already sent goes away.
    const bool settled =
        std::holds_alternative<LoadEnvironment>(state) || std::holds_alternative<EnvironmentOperationErrorState>(state);
    // A create row already sent is replaced by what the holder answered.
    if (settled && createRow_ && !createRow_->isEditing) createRow_.reset();
    // A new list ends an unfinished rename.
    if (settled) renaming_.reset();
    if (const auto* error = std::get_if<EnvironmentOperationErrorState>(&state)) {
        auto* bar = displayInfoBar(this,
                                   {.title = q(error->message),
                                    .severity = InfoBarSeverity::error,
                                    .content = std::nullopt,
                                    .closable = true,
                                    .closeGlyph = glyph::kClose},
                                   std::chrono::seconds(5));
        if (bar) bar->setObjectName(QStringLiteral("environmentsListError"));
    }
    render();
    // When the list names a newly made environment, its tab is opened right after the list is
    // drawn. Without a loaded workspace there is no tab to open.
    if (const auto* loaded = std::get_if<LoadEnvironment>(&state);
        loaded && loaded->newEnvironmentId && workspaceId()) {
        for (const auto& env : loaded->environments)
            if (env.id == *loaded->newEnvironmentId) openTab(env);
    }
}

// Rebuilds all rows from scratch, including any inline editor, so text typed but not stored
// elsewhere is lost. Callers that need it put it into createRow_ or set it on the new editor
// afterwards.
void EnvironmentsListView::render() {
    const auto& state = deps_.environments->state();
    delete body_;
    // Both maps hold plain pointers to children of the body just deleted, so they have to be
    // emptied together with it.
    rows_.clear();
    editors_.clear();
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("environmentsListBody"));
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    if (std::holds_alternative<LoadingEnvironment>(state)) {
        auto* skeleton = new EnvironmentListSkeleton(5, body_);
        skeleton->setObjectName(QStringLiteral("environmentListSkeleton"));
        column->addWidget(skeleton);
        column->addStretch(1);
    } else {
        auto list = shownList();
        // A create row counts as content: starting the first environment replaces the empty state
        // with that row.
        if (list.empty() && !createRow_) {
            column->addWidget(buildEmptyState(body_), 1);
        } else {
            // Each entry is a copy, so setting isEditing affects the drawing and not the list.
            for (auto env : list) {
                if (renaming_ == env.id) env.isEditing = true;
                // Remembered for the static rename and duplicate functions.
                if (env.isSelected) selected_ = env;
                column->addWidget(buildRow(env, body_));
            }
            if (createRow_) column->addWidget(buildRow(*createRow_, body_));
            column->addStretch(1);
        }
    }
    scroll_->setWidget(body_);
    // The editor was created anew, so it needs the focus again after each redraw. A rename goes
    // before a create row when both are open.
    if (auto* editor = renaming_                             ? editorOf(*renaming_)
                       : createRow_ && createRow_->isEditing ? editorOf(kCreateRowId)
                                                             : nullptr)
        editor->setFocus();
}

QWidget* EnvironmentsListView::buildRow(const EnvironmentModel& env, QWidget* parent) {
    // The callbacks take the id by value because env is a reference that does not outlive the
    // build.
    const auto id = env.id;
    auto* row =
        new EnvironmentRow([this, id] { return isHighlighted(id); }, [this, id] { return cursor_ == id; }, parent);
    row->setObjectName(id == kCreateRowId ? QStringLiteral("environmentCreateRow")
                                          : QStringLiteral("environmentRow_") + q(env.name));
    row->setAccessibleName(q(env.name));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 4, 10, 4);
    layout->setSpacing(8);
    auto* icon = new GlyphView(glyph::kGlobe, 14, row);
    icon->setColor(theme().accentColor().normal);
    layout->addWidget(icon);
    if (env.isEditing) {
        const bool creating = id == kCreateRowId;
        // The error is kept in the view, so it reaches the editor again after a redraw. contains()
        // is asked first because operator[] would add an empty entry, and the row would then count
        // as having an error.
        auto errorText =
            creating ? createError_ : (renameErrors_.contains(id) ? std::optional(renameErrors_[id]) : std::nullopt);
        auto* editor = new EditableTextView(
            {.initialText = q(env.name),
             .onChanged =
                 [this, id, creating](const QString&) {
                     // The message refers to the refused name, so the first edit removes it. This
                     // is done on the existing editor; a render() here would replace it in the
                     // middle of typing.
                     if (creating && createError_) {
                         createError_.reset();
                         if (auto* e = editorOf(kCreateRowId)) e->setToolTip({});
                     }
                     if (!creating) renameErrors_.erase(id);
                 },
             .onSubmit =
                 [this, id, creating](const QString& text) {
                     // Handled after the editor's own key handling has finished.
                     QTimer::singleShot(0, this, [this, id, creating, text] {
                         // Both functions can call render(), which deletes the editor that
                         // reported the text; that is why they must not run inside its callback.
                         creating ? submitCreate(text) : submitRename(id, text);
                     });
                 },
             .onCancel =
                 [this, id, creating] {
                     // Deferred like the submit, since both functions redraw the list and so
                     // delete this editor.
                     QTimer::singleShot(0, this, [this, id, creating] { creating ? cancelCreate() : endRename(id); });
                 },
             .returnFocus = this,
             .errorText = errorText},
            row);
        editor->setObjectName(creating ? QStringLiteral("environmentCreateField")
                                       : QStringLiteral("environmentRenameField"));
        editor->setAccessibleName(creating ? QStringLiteral("New environment name")
                                           : QStringLiteral("Environment name"));
        editors_[id] = editor;
        layout->addWidget(editor, 1);
    } else {
        auto* name = new TextLabel(q(env.name), row);
        name->setObjectName(QStringLiteral("environmentName"));
        name->setAccessibleName(q(env.name));
        name->setStyle(AppTextStyles::fluentBody(theme()));
        layout->addWidget(name, 1);
    }
    // The create row stands for no stored environment, so it gets neither a click handler nor a
    // menu.
    if (id == kCreateRowId) {
        // A name already sent shows dimmed until the holder answers.
        if (!env.isEditing) row->setEnabled(false);
    } else {
        // The whole environment is captured by value, so the handler does not depend on the list
        // from which the row was built.
        row->onClick = [this, env] { selectEnvironment(env); };
        row->onContextMenu = [this, id](QPoint at) { openContextMenu(id, at); };
    }
    rows_[id] = row;
    return row;
}

QWidget* EnvironmentsListView::buildEmptyState(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("environmentsEmptyState"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 32, 20, 20);
    column->setSpacing(8);
    auto* icon = new GlyphView(glyph::kGlobe, 22, box);
    icon->setColor(theme().accentColor().normal);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new TextLabel(QStringLiteral("Variables Need a Home"), box);
    title->setObjectName(QStringLiteral("environmentsEmptyTitle"));
    title->setAccessibleName(title->text());
    title->setStyle(AppTextStyles::fluentBodyStrong(theme()));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* text = new QLabel(
        QStringLiteral("Spin up an environment and centralize keys, tokens, and endpoints—debug once, run everywhere."),
        box);
    text->setObjectName(QStringLiteral("environmentsEmptyText"));
    text->setAccessibleName(text->text());
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    const auto caption = AppTextStyles::fluentCaption(theme());
    text->setFont(caption.font());
    // A plain QLabel takes no text style, so the caption's font and colour are applied by hand. A
    // theme change rebuilds this through render().
    auto palette = text->palette();
    palette.setColor(QPalette::WindowText, caption.color);
    text->setPalette(palette);
    column->addWidget(text);
    column->addStretch(1);
    return box;
}

void EnvironmentsListView::selectEnvironment(const EnvironmentModel& env) {
    const auto workspace = workspaceId();
    if (!workspace) return;
    // The cursor goes to the chosen row, so the arrow keys continue from there.
    cursor_ = env.id;
    deps_.environments->add(SelectEnv{*workspace, env.id});
    openTab(env);
    // The mouse reason keeps focusInEvent() from choosing a row of its own.
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    update();
    for (auto& [id, row] : rows_) row->update();
}

void EnvironmentsListView::openTab(const EnvironmentModel& env) {
    const auto workspace = workspaceId();
    if (!workspace) return;
    // The environment's id becomes the tab's sourceId, which activeEnvironmentTab() later compares
    // with the rows to find the one to highlight.
    deps_.tabs->add(AddTabEvent{.workspaceId = *workspace,
                                .tabName = env.name,
                                .tabType = TabType::environment,
                                .sourceId = env.id,
                                .isNewRequest = false,
                                .method = "GET"});
}

void EnvironmentsListView::startCreatingEnvironment() {
    // One create row at a time: a second call leaves the first and its typed name untouched.
    if (createRow_) return;
    // The row gets the reserved id kCreateRowId, so it can be looked up in the row and editor maps
    // like the others.
    createRow_ =
        EnvironmentModel{.id = kCreateRowId, .name = "New Environment", .isSelected = false, .isEditing = true};
    createError_.reset();
    render();
    // The create row is the last one, so the list scrolls to its end. This waits one event-loop
    // turn because the scroll range is not up to date until the new body has been laid out.
    QTimer::singleShot(0, this,
                       [this] { scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum()); });
}

void EnvironmentsListView::submitCreate(const QString& text) {
    // The call arrives deferred, so the row may have been cancelled or already sent by now.
    // Without this check a second submit would create the environment twice.
    if (!createRow_ || !createRow_->isEditing) return;
    const auto name = text.trimmed().toStdString();
    // A name that is blank after trimming counts as a cancel.
    if (name.empty()) return cancelCreate();
    if (isDuplicateEnvName(shownList(), name)) {
        createError_ = QString::fromLatin1(kDuplicateName);
        // Stores the text as typed, because render() builds a new editor that starts from this
        // name.
        createRow_->name = text.toStdString();
        render();
        return;
    }
    createRow_->name = name;
    // Marks the row as sent: buildRow() shows it disabled, and onState() removes it at the next
    // settled state. It is set before the event goes out so that an immediate answer finds it.
    createRow_->isEditing = false;
    createError_.reset();
    render();
    deps_.environments->add(AddNewEnvironment{std::nullopt, name, false});
}

void EnvironmentsListView::cancelCreate() {
    createRow_.reset();
    createError_.reset();
    render();
}

void EnvironmentsListView::beginRename(std::int64_t id) {
    // One rename at a time; starting another moves the editor to the new row.
    renaming_ = id;
    renameErrors_.erase(id);
    render();
}

void EnvironmentsListView::submitRename(std::int64_t id, const QString& text) {
    // The submit is deferred, and a new list may have ended the rename in the meantime. Then
    // nothing is sent.
    if (renaming_ != id) return;
    const auto list = shownList();
    auto it = std::ranges::find(list, id, &EnvironmentModel::id);
    const auto name = text.trimmed().toStdString();
    // Three cases end the edit without an event: the environment is gone, the name is blank, or it
    // has not changed. With the stored name "Dev", entering " Dev " is trimmed to the same name
    // and sends nothing.
    if (it == list.end() || name.empty() || name == it->name) return endRename(id);
    // The environment's own id is passed along so that it is not compared with itself.
    if (isDuplicateEnvName(list, name, id)) {
        renameErrors_[id] = QString::fromLatin1(kDuplicateName);
        render();
        // The new editor starts from the stored name, so the refused text is put back for the user
        // to correct.
        if (auto* editor = editorOf(id)) editor->setText(text);
        return;
    }
    endRename(id);
    deps_.environments->add(RenameEnvironment{id, name});
}

void EnvironmentsListView::endRename(std::int64_t id) {
    if (renaming_ == id) renaming_.reset();
    renameErrors_.erase(id);
    render();
    // The editor that had the focus is gone after the redraw; the list takes it back so that the
    // arrow keys work again.
    setFocus();
}

void EnvironmentsListView::openContextMenu(std::int64_t id, const QPoint& globalPos) {
    closeContextMenu();
    const auto list = shownList();
    auto it = std::ranges::find(list, id, &EnvironmentModel::id);
    // The row was drawn from an earlier state, so its environment may have left the list since.
    if (it == list.end()) return;
    // A copy, because the actions run after this function has returned and its local list is gone.
    const auto env = *it;
    menuTarget_ = id;
    for (auto& [rowId, row] : rows_) row->update();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("environmentContextMenu"));
    menu->setAccessibleName(QStringLiteral("Environment actions"));
    // A new menu is built for each opening, so Qt is told to delete it when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(160);
    const bool edit = workspaceId() && canEdit();
    auto add = [&](const QString& text, std::function<void()> run) {
        auto* action = menu->addAction(text);
        action->setObjectName(QStringLiteral("environmentMenu_") + text);
        // The menu is closed before the action runs, since an action may open a dialog or rebuild
        // the list.
        connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
            closeContextMenu();
            run();
        });
    };
    if (edit) {
        add(QStringLiteral("Rename"), [this, id] { beginRename(id); });
        add(QStringLiteral("Duplicate"), [this, id] { deps_.environments->add(DuplicateEnvironment{id}); });
    }
    // Offered without edit rights too, as it leaves the environment unchanged.
    add(QStringLiteral("Export"), [this, env] { exportEnvironment(env); });
    if (edit) {
        menu->addSeparator();
        add(QStringLiteral("Delete"), [this, env] { deleteEnvironment(env); });
    }
    // The comparison matters when one menu replaces another: the old menu is no longer menu_ by
    // the time it hides, so it cannot clear the target of the new one.
    connect(menu, &QMenu::aboutToHide, this, [this, menu] {
        if (menu_ == menu) {
            menuTarget_.reset();
            for (auto& [rowId, row] : rows_) row->update();
        }
    });
    menu_ = menu;
    // Kept inside the window with a margin of 8.
    QPoint at = globalPos;
    if (auto* win = window()) {
        const auto size = menu->sizeHint();
        // For a window at (0, 0) of 400 by 600, the area runs from 8 to 391 across and from 8 to
        // 591 down. A menu of 160 by 120 asked for at (380, 590) is then moved to (231, 471).
        const auto area = QRect(win->mapToGlobal(QPoint(0, 0)), win->size()).adjusted(8, 8, -8, -8);
        // std::clamp needs a lower bound that is not above the upper one. The inner max ensures
        // this when the menu is wider than the area, and the menu then starts at the left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - size.height())));
    }
    menu->popup(at);
}

void EnvironmentsListView::closeContextMenu() {
    if (menu_) {
        auto* menu = menu_.data();
        // Cleared before close(), so that the aboutToHide handler sees that this menu is no longer
        // the current one.
        menu_ = nullptr;
        menu->close();
    }
    menuTarget_.reset();
}

void EnvironmentsListView::deleteEnvironment(const EnvironmentModel& env) {
    // The dialog waits for an answer while events go on being handled, so the view may be
    // destroyed before it returns. The pointer then turns null and nothing is sent.
    QPointer<EnvironmentsListView> self(this);
    const auto answer = CommonDeletionDialog::show(this, QStringLiteral("Delete Environment"),
                                                   QStringLiteral("Are you sure you want to delete \"") + q(env.name) +
                                                       QStringLiteral("\"? This action cannot be undone."));
    if (answer == true && self) deps_.environments->add(DeleteEnvironment{env.id});
}

void EnvironmentsListView::exportEnvironment(const EnvironmentModel& env) {
    const auto workspace = workspaceId();
    // Export is an optional dependency; without it or without a loaded workspace the action does
    // nothing.
    if (!workspace || !deps_.exportEnvironment) return;
    try {
        deps_.exportEnvironment(this, env.id, env.name, *workspace);
    } catch (const std::exception& e) {
        // A failed export is logged and goes no further, so the exception does not escape into
        // Qt's event handling.
        EnvironmentLogger::shared().logBlocError("EnvironmentsListView", "export", LogError(e));
    }
}

// Moves the keyboard cursor without selecting or opening anything. An index outside the list is
// ignored, which also covers index 0 in an empty list.
void EnvironmentsListView::moveCursorTo(int index, const std::vector<EnvironmentModel>& list) {
    if (index < 0 || index >= static_cast<int>(list.size())) return;
    cursor_ = list[static_cast<std::size_t>(index)].id;
    for (auto& [id, row] : rows_) row->update();
    if (auto* row = rowOf(*cursor_)) scroll_->ensureWidgetVisible(row, 0, 0);
}

void EnvironmentsListView::keyPressEvent(QKeyEvent* event) {
    const auto list = shownList();
    const bool editing = renaming_ || (createRow_ && createRow_->isEditing);
    // While a name is being edited the list must not react to keys. Combinations with Ctrl, Alt or
    // Meta are left to the base class, so they do not trigger the plain key's action.
    if (editing || list.empty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return Themed<QWidget>::keyPressEvent(event);
    // Without a cursor, movement starts from the environment of the active tab. If that is not in
    // the list either, index stays -1.
    const auto current = cursor_ ? cursor_ : activeEnvironmentTab();
    int index = -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (current && list[i].id == *current) index = static_cast<int>(i);
    const int last = static_cast<int>(list.size()) - 1;
    const bool mayEdit = index >= 0 && workspaceId() && canEdit();
    switch (event->key()) {
        case Qt::Key_Up:
            // With no starting row, Up goes to the last row and Down to the first. At the ends the
            // cursor stays where it is and does not wrap round.
            if (index == -1)
                moveCursorTo(last, list);
            else if (index > 0)
                moveCursorTo(index - 1, list);
            break;
        case Qt::Key_Down:
            if (index == -1)
                moveCursorTo(0, list);
            else if (index < last)
                moveCursorTo(index + 1, list);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (index >= 0) selectEnvironment(list[static_cast<std::size_t>(index)]);
            break;
        case Qt::Key_F2:
            if (mayEdit) beginRename(list[static_cast<std::size_t>(index)].id);
            break;
        case Qt::Key_Delete:
            // Asks for confirmation first, as the menu entry does.
            if (mayEdit) deleteEnvironment(list[static_cast<std::size_t>(index)]);
            break;
        case Qt::Key_Home:
            moveCursorTo(0, list);
            // ensureWidgetVisible() stops at the edge of the row; this also brings the body's top
            // margin into view.
            scroll_->verticalScrollBar()->setValue(0);
            break;
        case Qt::Key_End:
            moveCursorTo(last, list);
            scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
            break;
        default:
            // Returns before accept(), so keys that the list does not use remain available to
            // others.
            return Themed<QWidget>::keyPressEvent(event);
    }
    // Reached by each handled key, even if nothing happened, such as Up on the first row.
    event->accept();
}

void EnvironmentsListView::focusInEvent(QFocusEvent* event) {
    Themed<QWidget>::focusInEvent(event);
    // The keys come in on the environment of the shown tab, or the first: its row shows where
    // the focus is and the arrows move on from it.
    if (!cursor_ && event->reason() != Qt::MouseFocusReason) {
        const auto list = shownList();
        const auto current = activeEnvironmentTab();
        // Falls back to the first row when the active tab has no row here. With an empty list
        // moveCursorTo() ignores the index.
        int index = 0;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (current && list[i].id == *current) index = static_cast<int>(i);
        moveCursorTo(index, list);
    }
    update();
}

void EnvironmentsListView::focusOutEvent(QFocusEvent* event) {
    Themed<QWidget>::focusOutEvent(event);
    // The cursor shows where the keys go, so it disappears with the focus. The next arrival by
    // keyboard starts again from the active tab.
    cursor_.reset();
    for (auto& [id, row] : rows_) row->update();
}

void EnvironmentsListView::onThemeChanged() {
    // Icon colours and text styles are fixed when a row is built, so a repaint alone would keep
    // the old theme's.
    render();
}

}  // namespace tolvo
