/*
 * Lets the user name a request and walk down a tree of collections and folders to the place it is
 * saved in. User steps change the navigation stack or the create flag, while tree loads and new
 * items go to the bloc as events and come back through onState(). Both paths end in render(),
 * which throws away the breadcrumb and list widgets and builds them again from the members. The
 * reload after a creation brings fresh nodes, so the stack is matched against them by id before
 * the list is filled. The result is stored just before the dialog closes, and choose() reads it
 * once exec() returns.
 */
#include "presentation/dialogs/collection_selection/collection_selection_dialog.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/dialogs/progress_ring.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/settings/request_settings_tabs.h"

namespace tolvo {

namespace {

constexpr char32_t kCollectionGlyph = 0xE8D5;
constexpr char32_t kFolderGlyph = 0xE8B7;
constexpr char32_t kErrorGlyph = 0xE783;
constexpr char32_t kRefreshGlyph = 0xE72C;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Text of nothing but spaces comes out empty, so callers need only test for empty to refuse a
// blank name.
std::string trimmed(const QString& text) {
    return text.trimmed().toStdString();
}

// Empties a layout so that it can be filled again. takeAt() hands over the item, not just a view
// of it, so each one is deleted here; a spacer has nothing else to free. A nested layout is
// emptied first, and as a QLayout is itself a layout item, the delete below then removes it too.
void clearLayout(QLayout* layout) {
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget()) {
            // Gone from lookups at once; deleted once the event that led here has finished.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (auto* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

// The inline name field of a new collection or folder: Enter or leaving it (while the
// application is active) submits, Escape cancels.
class CreateField : public QLineEdit {
public:
    CreateField(const QString& text, std::function<void()> onSubmit, std::function<void()> onCancel, QWidget* parent)
        : QLineEdit(text, parent), onSubmit_(std::move(onSubmit)), onCancel_(std::move(onCancel)) {
        setObjectName(QStringLiteral("createNameField"));
        // The starting text doubles as the accessible name, so a screen reader still hears "New
        // Folder" after the user has typed something else.
        setAccessibleName(text);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Returning without the base keeps both keys here: a key event arrives accepted, and only
        // an ignored one travels on to the parent widgets.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            finish(onSubmit_);
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            finish(onCancel_);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        if (QGuiApplication::applicationState() == Qt::ApplicationActive) finish(onSubmit_);
    }

private:
    // Once: the row goes away after the first answer, and its focus loss must not answer again.
    void finish(const std::function<void()>& answer) {
        if (done_) return;
        // Set before the call, because the answer rebuilds the list and can take the focus from
        // this field while it is still running.
        done_ = true;
        answer();
    }

    std::function<void()> onSubmit_;
    std::function<void()> onCancel_;
    bool done_ = false;
};

QLabel* mutedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("muted"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// ---- SelectionRow

SelectionRow::SelectionRow(const CollectionItemModel& item, std::function<void()> onEnter, QWidget* parent)
    : PointerControl(parent), item_(item), onEnter_(std::move(onEnter)) {
    // The row's content is settled here once; a change in the tree shows up as new rows, never as
    // an update of this one.
    setObjectName(QStringLiteral("selectionRow"));
    setAccessibleName(q(item.name));
    setFixedHeight(40);
    const bool dark = isDarkTheme();
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 0, 12, 0);
    h->setSpacing(10);
    // Collections and folders can be entered, so they get the hand cursor, keyboard focus, an icon
    // and a chevron. A request gets none of these and leads with its HTTP method instead.
    if (isTarget()) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        const bool collection = item.type == NodeType::collection;
        auto* icon = new GlyphView(collection ? kCollectionGlyph : kFolderGlyph, 16, this);
        icon->setColor(collection ? theme().accentColor().normal : pick(dark, 0xFFB0B0B0, 0xFF8A8886));
        h->addWidget(icon);
    } else {
        setCursor(Qt::ForbiddenCursor);
        // A request without data or with an empty method is shown as GET. A method stored as
        // "post" reads POST, since the label turns it to upper case.
        const auto method = item.requestData && !item.requestData->method.empty() ? item.requestData->method : "GET";
        auto* label = new QLabel(q(method).toUpper(), this);
        label->setObjectName(QStringLiteral("requestMethod"));
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 10px; font-weight: 600;")
                                 .arg(pick(dark, 0xFF9D9D9D, 0xFF8A8886).name()));
        label->setMinimumWidth(40);
        h->addWidget(label);
    }
    auto* name = new QLabel(this);
    name->setObjectName(QStringLiteral("rowName"));
    // The text is cut with an ellipsis beyond 600 pixels. The zero minimum width and the Ignored
    // policy let the label be narrower than its text, so that a long name does not push the row
    // wider than the list.
    name->setText(name->fontMetrics().elidedText(q(item.name), Qt::ElideRight, 600));
    name->setMinimumWidth(0);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(name, 1);
    if (isTarget()) {
        auto* chevron = new GlyphView(glyph::kChevronRight, 10, this);
        chevron->setColor(pick(dark, 0xFFB0B0B0, 0xFF605E5C));
        h->addWidget(chevron);
    } else {
        // Shown so the user sees what the place holds; a request is never a target.
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.5);
        setGraphicsEffect(dim);
    }
    // Clicks and hovering must reach the row itself, not the labels and icons on it. This runs
    // last because it covers just the children that exist by now.
    for (auto* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A click on a request does nothing, since isTarget() is false for it.
void SelectionRow::tapped(QMouseEvent*) {
    if (isTarget() && onEnter_) onEnter_();
}

// Does the same as a tap, and also reports whether anything was entered: false for a request or a
// row without a callback.
bool SelectionRow::activated() {
    if (!isTarget() || !onEnter_) return false;
    // The callback rebuilds the list and takes this row out of it while the call is still running.
    // The deferred deletion in clearLayout() keeps the row, and the function stored in it, alive
    // until then.
    onEnter_();
    return true;
}

void SelectionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Hover feedback is limited to rows that can be entered; the focus frame is drawn after the
    // fill so that it stays on top.
    if (isTarget() && isHovered()) painter.fillRect(rect(), pick(isDarkTheme(), 0x14FFFFFF, 0x0A000000));
    if (hasFocus()) paintFocusFrame(painter, rect());
}

// ---- CollectionSelectionDialog

CollectionSelectionDialog::CollectionSelectionDialog(CollectionSelectionBlocDependencies deps, std::int64_t workspaceId,
                                                     const QString& initialRequestName, QWidget* parent)
    : ContentDialog(QStringLiteral("Save Request"), parent),
      bloc_(std::make_unique<CollectionSelectionBloc>(std::move(deps))),
      workspaceId_(workspaceId) {
    setObjectName(QStringLiteral("collectionSelectionDialog"));
    useOwnTitleBar();
    setPanelSize(QSize(800, 600));
    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* titleBar = new DialogTitleBar(
        QStringLiteral("Save Request"), [this] { reject(); }, nullptr, body);
    if (auto* close = titleBar->closeButton()) {
        close->setObjectName(QStringLiteral("saveRequestClose"));
        close->setAccessibleName(QStringLiteral("Close"));
    }
    v->addWidget(titleBar);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(20, 16, 20, 16);
    inner->setSpacing(10);
    auto* caption = new QLabel(QStringLiteral("Request name"), body);
    caption->setProperty("role", QStringLiteral("title"));
    inner->addWidget(caption);
    name_ = new QLineEdit(initialRequestName, body);
    name_->setObjectName(QStringLiteral("requestNameField"));
    name_->setAccessibleName(QStringLiteral("Request name"));
    name_->setPlaceholderText(QStringLiteral("Enter request name"));
    // Typing refreshes only the footer, where Save depends on the name. A full render() would
    // rebuild the list on each keystroke.
    connect(name_, &QLineEdit::textChanged, this, [this] { renderFooter(); });
    inner->addWidget(name_);

    auto* crumbScroll = new QScrollArea(body);
    crumbScroll->setFocusPolicy(Qt::NoFocus);
    crumbScroll->setObjectName(QStringLiteral("breadcrumbBar"));
    crumbScroll->setWidgetResizable(true);
    crumbScroll->setFrameShape(QFrame::NoFrame);
    crumbScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbScroll->setFixedHeight(32);
    // Made without a parent: setWidget() below hands it to the scroll area, which owns it from
    // then on. The list box goes the same way.
    breadcrumb_ = new QWidget;
    crumbs_ = new QHBoxLayout(breadcrumb_);
    crumbs_->setContentsMargins(0, 0, 0, 0);
    crumbs_->setSpacing(6);
    crumbScroll->setWidget(breadcrumb_);
    inner->addWidget(crumbScroll);

    auto* listScroll = new QScrollArea(body);
    listScroll->setFocusPolicy(Qt::NoFocus);
    listScroll->setObjectName(QStringLiteral("selectionList"));
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    listBox_ = new QFrame;
    listBox_->setObjectName(QStringLiteral("selectionListBox"));
    listBox_->setProperty("card", true);
    list_ = new QVBoxLayout(listBox_);
    list_->setContentsMargins(1, 1, 1, 1);
    list_->setSpacing(0);
    listScroll->setWidget(listBox_);
    inner->addWidget(listScroll, 1);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    // The kind of item is decided when the button is pressed, from the stack at that moment: at
    // the top level only collections can be made, anywhere deeper only folders.
    new_ = new ButtonWidget({.text = QStringLiteral("New Collection"),
                             .onPressed = [this] { startCreate(navigationStack_.empty() ? "collection" : "folder"); },
                             .variant = ButtonVariant::secondary,
                             .icon = glyph::kAdd},
                            body);
    new_->setObjectName(QStringLiteral("newItemButton"));
    footer->addWidget(new_);
    // Built without a handler; renderFooter() gives it one once the name and the place are valid.
    save_ = new ButtonWidget({.text = QStringLiteral("Save"), .icon = glyph::kSave}, body);
    save_->setObjectName(QStringLiteral("saveButton"));
    save_->setAccessibleName(QStringLiteral("Save"));
    save_->setMinimumWidth(100);
    footer->addWidget(save_);
    inner->addLayout(footer);
    v->addLayout(inner, 1);
    setContent(body);
    // The name field in the look of the other text fields: padded, in the theme's fill and border.
    const bool dark = isDarkTheme();
    body->setStyleSheet(settingsStyleSheet(theme()) +
                        QStringLiteral("QLineEdit#requestNameField { color: %1; background: %2; border: 1px solid %3; "
                                       "border-radius: 4px; padding: 5px 8px; }")
                            .arg(dark ? QStringLiteral("#FFFFFF") : QStringLiteral("#1A1A1A"),
                                 dark ? QStringLiteral("#2D2D2D") : QStringLiteral("#FFFFFF"),
                                 dark ? QStringLiteral("#505050") : QStringLiteral("#E1DFDD")));

    // The order matters. A state leads to render(), so the widgets must exist before listening
    // starts, and listening starts before the load is requested so that none of its states is
    // missed. The render() in between draws the state the bloc already holds.
    subscription_ = bloc_->listen([this](const CollectionSelectionState& state) { onState(state); });
    render();
    bloc_->add(LoadCollectionsForSelection{workspaceId_});
}

// The create field's callbacks hold their own copy of alive_, so the flag outlives the member and
// can still be read while the base class takes down its child widgets.
CollectionSelectionDialog::~CollectionSelectionDialog() {
    closing_ = true;
    *alive_ = false;
}

void CollectionSelectionDialog::hideEvent(QHideEvent* event) {
    // Set before the base handles the event, so that a submit or cancel set off by hiding returns
    // at once. Nothing sets it back: after a first hide the dialog takes no more answers from the
    // create field.
    closing_ = true;
    ContentDialog::hideEvent(event);
}

// Runs the dialog modally and returns when it has closed. The wrapper is tested after exec(), and
// an empty one counts as nothing chosen, like a dialog closed without saving.
std::optional<CollectionSelectionResult> CollectionSelectionDialog::choose(QWidget* parent,
                                                                           CollectionSelectionBlocDependencies deps,
                                                                           std::int64_t workspaceId,
                                                                           const QString& initialRequestName) {
    ModalDialog<CollectionSelectionDialog> dialog(std::move(deps), workspaceId, initialRequestName, parent);
    dialog.exec();
    return dialog ? dialog->result() : std::nullopt;
}

// Both conditions are needed: "Login" at the top level is not valid because a request has to sit
// inside a collection, and "Login" inside "API" is. A name of spaces fails at any level.
bool CollectionSelectionDialog::isValid() const {
    return !trimmed(name_->text()).empty() && !navigationStack_.empty();
}

// The word "Collections" stands for the top level only and does not lead the deeper paths: the
// stack API, Users gives "API / Users".
QString CollectionSelectionDialog::breadcrumbPath() const {
    if (navigationStack_.empty()) return QStringLiteral("Collections");
    QStringList names;
    for (const auto& entry : navigationStack_) names << q(entry.name);
    return names.join(QStringLiteral(" / "));
}

// A loaded tree is taken over in a fixed order: the nodes, then the stack matched against them,
// then the items of the current place. updateCurrentItems() ends in render(), hence the early
// return.
void CollectionSelectionDialog::onState(const CollectionSelectionState& state) {
    if (const auto* loaded = std::get_if<CollectionSelectionLoaded>(&state)) {
        allNodes_ = loaded->collections;
        refreshNavigationStack();
        updateCurrentItems();
        return;
    }
    // The created item is not put into the local tree here; the reload requested now brings it in
    // with the next loaded state.
    if (std::holds_alternative<CollectionItemCreated>(state)) bloc_->add(LoadCollectionsForSelection{workspaceId_});
    render();
}

// The stack holds copies of nodes, each with its own child list. Without this step after a load,
// the list would go on showing the children from before it.
void CollectionSelectionDialog::refreshNavigationStack() {
    // Walk the entered places again by id: the user stays where they were, or lands on the
    // deepest place that still exists.
    std::vector<CollectionItemModel> fresh;
    const std::vector<CollectionItemModel>* level = &allNodes_;
    for (const auto& entry : navigationStack_) {
        auto it = std::ranges::find_if(*level, [&](const auto& item) { return item.id == entry.id; });
        // With the places 1, 5, 9 on the stack and 5 gone from the new tree, the walk stops here
        // and leaves only 1; 9 is not searched for elsewhere.
        if (it == level->end()) break;
        fresh.push_back(*it);
        // Points into allNodes_, which therefore must not change during the walk.
        level = &it->collectionItemList;
    }
    navigationStack_ = std::move(fresh);
}

// Works out what the current place holds: the collections of the tree at the top level, or the
// children of the last stack entry. It must follow every change of the stack or the tree, and it
// redraws the dialog itself.
void CollectionSelectionDialog::updateCurrentItems() {
    std::vector<CollectionItemModel> items;
    if (navigationStack_.empty()) {
        for (const auto& item : allNodes_)
            if (item.type == NodeType::collection) items.push_back(item);
    } else {
        items = navigationStack_.back().collectionItemList;
    }
    // Requests go last, with the order inside both groups kept: request A, folder B, request C,
    // folder D becomes B, D, A, C. renderList() relies on this when it puts the create row in
    // front of the first request.
    std::ranges::stable_partition(items, [](const auto& item) { return item.type != NodeType::request; });
    currentItems_ = std::move(items);
    render();
}

// The node is pushed as a copy with its children, so the next list comes from memory and needs no
// load.
void CollectionSelectionDialog::navigateInto(const CollectionItemModel& item) {
    if (item.type == NodeType::request) return;
    navigationStack_.push_back(item);
    updateCurrentItems();
}

// Keeps the entries up to and including index, which is -1 or more. With A, B, C entered, 0 leaves
// A, -1 leaves nothing and so shows the top level, and 2 returns early because C is already the
// current place.
void CollectionSelectionDialog::navigateToLevel(int index) {
    if (index + 1 >= static_cast<int>(navigationStack_.size())) return;  // the current place
    navigationStack_.resize(static_cast<std::size_t>(index + 1));
    updateCurrentItems();
}

// The type is "collection" or "folder". It is kept until the name is submitted, and the flag makes
// render() show the create row and hide the New button meanwhile.
void CollectionSelectionDialog::startCreate(const std::string& type) {
    isCreating_ = true;
    createType_ = type;
    render();
}

void CollectionSelectionDialog::submitCreate() {
    if (closing_) return;
    // Name and type are copied before cancelCreate(), which clears the type and whose render()
    // drops the field. A missing field counts as an empty name, and an empty name just closes the
    // row.
    const auto name = trimmed(createField_ ? createField_->text() : QString());
    const auto type = createType_;
    cancelCreate();
    if (name.empty()) return;
    // Sent without waiting: the new item shows up when the reload after its creation arrives.
    if (type == "collection") {
        // The new folder below goes into the deepest place entered, a collection has no parent.
        bloc_->add(CreateCollectionInDialog{.workspaceId = workspaceId_, .name = name});
    } else if (!navigationStack_.empty()) {
        bloc_->add(
            CreateFolderInDialog{.workspaceId = workspaceId_, .parentId = navigationStack_.back().id, .name = name});
    }
}

// Serves Escape and is also the first half of submitCreate(): in both cases the create row goes
// and the New button comes back.
void CollectionSelectionDialog::cancelCreate() {
    if (closing_) return;
    isCreating_ = false;
    createType_.clear();
    render();
}

void CollectionSelectionDialog::handleSave() {
    // Guards back() below, which is undefined on an empty stack; isValid() demands at least one
    // entry.
    if (!isValid()) return;
    const auto& parent = navigationStack_.back();
    // Stored before closeWith(), since choose() reads it as soon as the modal loop ends. The name
    // is trimmed, so " Login " is saved as "Login".
    result_ = CollectionSelectionResult{.selectedParentId = parent.id,
                                        .selectedParentName = parent.name,
                                        .selectedParentType = parent.type,
                                        .requestName = trimmed(name_->text()),
                                        .breadcrumb = breadcrumbPath().toStdString()};
    closeWith(true);
}

// Redraws all three parts from the members and the bloc's state. The row and breadcrumb widgets
// are replaced, so pointers from rows(), row(), createField() or breadcrumbEntry() do not hold
// past this call.
void CollectionSelectionDialog::render() {
    renderBreadcrumb();
    renderList();
    renderFooter();
}

void CollectionSelectionDialog::renderBreadcrumb() {
    clearLayout(crumbs_);
    const bool dark = isDarkTheme();
    // Adds one entry: plain bold text for the current place, a link back to its level for the
    // others. The link captures the index by value, as the lambda runs long after this call has
    // ended.
    auto add = [&](const QString& text, int index, bool current) {
        QWidget* w = nullptr;
        if (current) {
            auto* label = new QLabel(text, breadcrumb_);
            label->setStyleSheet(QStringLiteral("font-weight: 600;"));
            w = label;
        } else {
            w = new LinkText(
                text, [this, index] { navigateToLevel(index); }, true, breadcrumb_);
        }
        // The number is shifted by one so that the top level, -1, becomes "breadcrumb_0" and the
        // first collection "breadcrumb_1". breadcrumbEntry() looks entries up with the same shift.
        w->setObjectName(QStringLiteral("breadcrumb_") + QString::number(index + 1));
        w->setAccessibleName(text);
        crumbs_->addWidget(w);
    };
    add(QStringLiteral("Collections"), -1, navigationStack_.empty());
    // For the stack API, Users this gives: Collections (link), chevron, API (link to level 0),
    // chevron, Users (bold text).
    for (std::size_t i = 0; i < navigationStack_.size(); ++i) {
        auto* chevron = new GlyphView(glyph::kChevronRight, 10, breadcrumb_);
        chevron->setColor(pick(dark, 0xFFB0B0B0, 0xFF605E5C));
        crumbs_->addWidget(chevron);
        add(q(navigationStack_[i].name), static_cast<int>(i), i + 1 == navigationStack_.size());
    }
    crumbs_->addStretch(1);
}

// Null when the stack has no such level, since no widget then bears the name.
QWidget* CollectionSelectionDialog::breadcrumbEntry(int index) const {
    return breadcrumb_->findChild<QWidget*>(QStringLiteral("breadcrumb_") + QString::number(index + 1));
}

QWidget* CollectionSelectionDialog::createRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("createRow"));
    row->setFixedHeight(40);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 0, 12, 0);
    h->setSpacing(10);
    auto* icon = new GlyphView(kFolderGlyph, 16, row);
    icon->setColor(theme().accentColor().normal);
    h->addWidget(icon);
    // The starting text is an ordinary value, not a placeholder: pressing Enter straight away
    // creates an item called "New Folder" or "New Collection".
    auto* field = new CreateField(
        createType_ == "collection" ? QStringLiteral("New Collection") : QStringLiteral("New Folder"),
        [this, alive = alive_] {
            if (*alive) submitCreate();
        },
        [this, alive = alive_] {
            if (*alive) cancelCreate();
        },
        row);
    createField_ = field;
    h->addWidget(field, 1);
    // The row is not in the list's layout yet, so focus is taken in a later turn of the event
    // loop. With the field as context object, the call is dropped if the field is deleted first.
    // Selecting the text lets the first key typed replace it.
    QMetaObject::invokeMethod(
        field,
        [field] {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        },
        Qt::QueuedConnection);
    return row;
}

// Shows exactly one of four things, tested in this order: loading, error, an empty place, or the
// rows. The state is read from the bloc and not passed in, because navigation and creation redraw
// too, without a new state.
void CollectionSelectionDialog::renderList() {
    // Cleared first, as the field it points at goes away with the rows; createRow() sets it again
    // if a row is still wanted.
    createField_ = nullptr;
    clearLayout(list_);
    const auto& state = bloc_->state();
    if (std::holds_alternative<CollectionSelectionLoading>(state)) {
        auto* box = new QWidget(listBox_);
        box->setObjectName(QStringLiteral("loadingView"));
        auto* bv = new QVBoxLayout(box);
        bv->addStretch(1);
        bv->addWidget(new ProgressRing(32, box), 0, Qt::AlignHCenter);
        bv->addWidget(mutedLabel(QStringLiteral("Loading..."), box));
        bv->addStretch(1);
        list_->addWidget(box, 1);
        return;
    }
    if (const auto* error = std::get_if<CollectionSelectionError>(&state)) {
        auto* box = new QWidget(listBox_);
        box->setObjectName(QStringLiteral("errorView"));
        auto* bv = new QVBoxLayout(box);
        bv->addStretch(1);
        auto* icon = new GlyphView(kErrorGlyph, 28, box);
        icon->setColor(pick(isDarkTheme(), 0xFFFF99A4, 0xFFC42B1C));
        bv->addWidget(icon, 0, Qt::AlignHCenter);
        auto* title = new QLabel(QStringLiteral("Failed to load"), box);
        title->setProperty("role", QStringLiteral("title"));
        title->setAlignment(Qt::AlignCenter);
        bv->addWidget(title);
        auto* message = mutedLabel(q(error->message), box);
        message->setObjectName(QStringLiteral("errorMessage"));
        bv->addWidget(message);
        auto* retry = new ButtonWidget({.text = QStringLiteral("Retry"),
                                        .onPressed = [this] { bloc_->add(LoadCollectionsForSelection{workspaceId_}); },
                                        .variant = ButtonVariant::secondary,
                                        .size = ButtonSize::small,
                                        .icon = kRefreshGlyph},
                                       box);
        retry->setObjectName(QStringLiteral("retryButton"));
        retry->setAccessibleName(QStringLiteral("Retry"));
        bv->addWidget(retry, 0, Qt::AlignHCenter);
        bv->addStretch(1);
        list_->addWidget(box, 1);
        return;
    }
    // While an item is being created an empty place is not shown as empty, since the list then
    // holds the create row.
    if (currentItems_.empty() && !isCreating_) {
        auto* box = new QWidget(listBox_);
        box->setObjectName(QStringLiteral("emptyView"));
        auto* bv = new QVBoxLayout(box);
        bv->addStretch(1);
        const bool top = navigationStack_.empty();
        auto* title =
            new QLabel(top ? QStringLiteral("No collections yet") : QStringLiteral("This folder is empty"), box);
        title->setProperty("role", QStringLiteral("title"));
        title->setAlignment(Qt::AlignCenter);
        bv->addWidget(title);
        bv->addWidget(mutedLabel(top ? QStringLiteral("Create your first collection to organize your requests")
                                     : QStringLiteral("You can save your request here or create a subfolder"),
                                 box));
        if (top) {
            auto* create = new ButtonWidget({.text = QStringLiteral("Create Collection"),
                                             .onPressed = [this] { startCreate("collection"); },
                                             .size = ButtonSize::small,
                                             .icon = glyph::kAdd},
                                            box);
            create->setObjectName(QStringLiteral("createCollectionButton"));
            create->setAccessibleName(QStringLiteral("Create Collection"));
            bv->addWidget(create, 0, Qt::AlignHCenter);
        }
        bv->addStretch(1);
        list_->addWidget(box, 1);
        return;
    }
    bool createShown = false;
    for (const auto& item : currentItems_) {
        // The create row goes where the new item will belong, after the folders and before the
        // requests: B, D, A with A a request becomes B, D, create row, A. Without requests it is
        // added after the loop.
        if (isCreating_ && !createShown && item.type == NodeType::request) {
            list_->addWidget(createRow(listBox_));
            createShown = true;
        }
        // The callback keeps its own copy of the item: navigating replaces currentItems_, which a
        // reference would still point into.
        list_->addWidget(new SelectionRow(
            item, [this, item] { navigateInto(item); }, listBox_));
    }
    if (isCreating_ && !createShown) list_->addWidget(createRow(listBox_));
    // Takes up the space left over, so that a few rows stay together at the top.
    list_->addStretch(1);
}

void CollectionSelectionDialog::renderFooter() {
    new_->setVisible(!isCreating_);
    // Props are changed by copying the current ones, altering a field and setting them back, which
    // keeps the icon, variant and the other settings.
    auto props = new_->props();
    props.text = navigationStack_.empty() ? QStringLiteral("New Collection") : QStringLiteral("New Folder");
    new_->setProps(props);
    new_->setAccessibleName(props.text);
    auto save = save_->props();
    // Save carries a handler only while isValid() holds, so this has to run after each change of
    // the name or the stack.
    save.onPressed = isValid() ? std::function<void()>([this] { handleSave(); }) : std::function<void()>{};
    save_->setProps(save);
}

// Collects the rows in display order and passes over the create row, the stretch and the status
// views. dynamic_cast is needed because SelectionRow has no Q_OBJECT macro, which qobject_cast
// requires.
std::vector<SelectionRow*> CollectionSelectionDialog::rows() const {
    std::vector<SelectionRow*> out;
    for (int i = 0; i < list_->count(); ++i)
        if (auto* row = qobject_cast<QWidget*>(list_->itemAt(i)->widget()))
            if (auto* selection = dynamic_cast<SelectionRow*>(row)) out.push_back(selection);
    return out;
}

// Names need not be unique; the first match from the top is returned, or null without one.
SelectionRow* CollectionSelectionDialog::row(const QString& name) const {
    for (auto* r : rows())
        if (q(r->item().name) == name) return r;
    return nullptr;
}

// Counts only the selection rows above the create row: 0 when it comes first, 2 after two folders.
int CollectionSelectionDialog::createRowIndex() const {
    int index = 0;
    for (int i = 0; i < list_->count(); ++i) {
        auto* w = list_->itemAt(i)->widget();
        if (!w) continue;
        if (w->objectName() == QStringLiteral("createRow")) return index;
        if (dynamic_cast<SelectionRow*>(w)) ++index;
    }
    return -1;
}

}  // namespace tolvo
