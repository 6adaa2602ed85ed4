/*
 * Builds the tab of one collection or folder: a header, a strip of sub-tabs and the page of the
 * selected one. Requests go out as events to the collection state holder, and its states come back
 * through render(), which copies what concerns this node into members and refreshes the header,
 * the dots and the shown page. That state is shared with other nodes, so node ids are checked
 * before data is taken. buildPage() creates a page without its data, and a render() after it fills
 * it in. Answers that may arrive after the tab has closed test alive_ or a QPointer first.
 */
#include "presentation/tree/node_tab_content.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/future.h"
#include "core/required.h"
#include "model/variable.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/scripts/scripts_tab_view.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/field_controls_css.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/widgets/theme_settings_panel.h"
#include "presentation/tree/collection_ai_audit_page.h"
#include "presentation/tree/node_auth_page.h"
#include "presentation/tree/node_breadcrumb.h"
#include "presentation/tree/share_with_ai_card.h"
#include "presentation/utils/permission_helper.h"
#include "presentation/variables_editor/variables_editor_view.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/settings/request_settings_content.h"

namespace tolvo {

namespace {

// One sub-tab of a node tab: its label, underlined in the accent colour while selected, and a
// green dot when its page holds something.
class SubTabButton : public Themed<QAbstractButton> {
public:
    SubTabButton(const QString& label, QWidget* parent) : Themed<QAbstractButton>(parent) {
        setText(label);
        setObjectName(QStringLiteral("nodeSubTab_") + label);
        setAccessibleName(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Never squeezed below its label: the strip scrolls instead.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // A dot changes the width as well as the look, so the layout is told before the repaint; an
    // unchanged dot causes neither.
    void setDot(bool dot) {
        if (dot_ == dot) return;
        dot_ = dot;
        updateGeometry();
        update();
    }
    bool dot() const { return dot_; }
    QSize sizeHint() const override {
        const auto style = AppTextStyles::fluentBody(theme());
        // 12 pixels on either side of the label, and 10 more for the dot. A label 60 wide gives a
        // button of 84 by 36, or 94 by 36 with its dot.
        return QSize(static_cast<int>(style.measure(text()).width()) + 24 + (dot_ ? 10 : 0), 36);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        auto style = AppTextStyles::fluentBody(theme());
        style.weight = isChecked() ? 500 : 400;
        const double width = style.measure(text()).width();
        // The text stays clear of the bottom 2 pixels, where the underline goes.
        const QRectF textRect(12, 0, width + 1, height() - 2);
        style.paint(p, textRect, text(), Qt::AlignLeft | Qt::AlignVCenter, false);
        if (dot_) {
            p.setPen(Qt::NoPen);
            p.setBrush(isDarkTheme() ? QColor(0x54, 0xB0, 0x54) : QColor(0x0F, 0x7B, 0x0F));
            // Centred on the text area rather than on the button: at height 36 the dot spans 14 to
            // 20, whose middle, 17, is that of the 34 pixels above the underline.
            p.drawEllipse(QRectF(textRect.right() + 4, height() / 2.0 - 4, 6, 6));
        }
        // The underline reaches 4 pixels past the text on both sides: for a label 60 wide it runs
        // from 8 to 76, and with a dot to 86, so that it covers the dot too.
        if (isChecked())
            p.fillRect(QRectF(8, height() - 2, width + 8 + (dot_ ? 10 : 0), 2), theme().accentColor().normal);
        if (hasFocus()) {
            p.setPen(QPen(theme().accentColor().normal, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 4, -2, -4), 4, 4);
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Return and Enter press the button too, next to the keys that Qt's own button takes.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return click();
        QAbstractButton::keyPressEvent(event);
    }

private:
    bool dot_ = false;
};

// Escape on a field does `then` and goes no further (no shortcut of the window takes it).
class EscapeKey : public QObject {
public:
    // The field is the parent, so the filter is deleted with it. Installing the filter is left to
    // the caller.
    EscapeKey(QObject* field, std::function<void()> then) : QObject(field), then_(std::move(then)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Qt first asks the focused widget with a ShortcutOverride whether it wants the key, and
        // sends the KeyPress afterwards if the widget accepts. Both have to be caught, or a window
        // shortcut on Escape would win.
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Escape together with a modifier is left to the rest of the window.
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
        key->accept();
        // Runs on the KeyPress alone; acting on the override as well would do it twice for one
        // press.
        if (event->type() == QEvent::KeyPress) then_();
        return true;
    }

private:
    std::function<void()> then_;
};

// The row of sub-tab buttons, scrolling sideways when the tab is too narrow for all of them;
// as tall as the buttons, plus the scroll bar while that shows.
class SubTabStrip : public QScrollArea {
public:
    explicit SubTabStrip(QWidget* parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("nodeSubTabStrip"));
        setAccessibleName(QStringLiteral("Sub-tabs"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Lets the row grow to the viewport when there is room to spare; the stretch after the
        // buttons then takes up the rest.
        setWidgetResizable(true);
        setFocusPolicy(Qt::NoFocus);
        // The fixed height policy makes the layout follow sizeHint(), whose height changes with
        // the scroll bar.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        auto* row = new QWidget(this);
        row_ = new QHBoxLayout(row);
        row_->setContentsMargins(0, 0, 0, 0);
        row_->setSpacing(0);
        setWidget(row);
        row->setAutoFillBackground(false);  // after setWidget, which turns it on
    }
    QHBoxLayout* row() const { return row_; }
    QSize sizeHint() const override {
        // Room for the bar is added below the buttons instead of being taken from them: with
        // buttons 36 high and a bar of 10 the strip asks for 46.
        const int bar = needsBar() ? horizontalScrollBar()->sizeHint().height() : 0;
        return {widget()->sizeHint().width(), widget()->sizeHint().height() + bar};
    }
    // A minimum width of 0 lets the tab get narrower than its buttons, which is when scrolling
    // begins; the height is not given up.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    // The scroll bar comes and goes with the width and with the buttons: the strip's height
    // follows it.
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        followBar();
    }
    // QScrollArea filters the events of its own widget, so the base class goes first and updates
    // its scroll bar. A button that gains a dot shows up here as a LayoutRequest.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool handled = QScrollArea::eventFilter(watched, event);
        if (watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
            followBar();
        return handled;
    }

private:
    // The buttons have a fixed size, so the row's minimum width is the sum of theirs. The test on
    // widget() covers the time before one is set.
    bool needsBar() const { return widget() && widget()->minimumSizeHint().width() > width(); }
    void followBar() {
        const bool needed = needsBar();
        // A new height leads to another resize and back into this method; stopping when nothing
        // changed ends that circle.
        if (needed == barShown_) return;
        barShown_ = needed;
        updateGeometry();
    }

    QHBoxLayout* row_ = nullptr;
    bool barShown_ = false;
};

// The accessible name is the text given here. A caller that changes the text later has to set the
// accessible name itself if it should follow.
TextLabel* label(const QString& text, const TextStyle& style, QWidget* parent, const QString& name = {}) {
    auto* l = new TextLabel(text, parent);
    l->setStyle(style);
    if (!name.isEmpty()) l->setObjectName(name);
    l->setAccessibleName(text);
    return l;
}

// Makes a bordered box and hands its layout back through `body`; the caller adds the returned box
// to its own layout and the content to `body`.
QWidget* card(QWidget* parent, QVBoxLayout*& body) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("nodeTabCard"));
    // A plain QWidget paints the border of its style sheet only with this attribute. The selector
    // by object name keeps the border off the widgets inside the card.
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#nodeTabCard { border: 1px solid palette(mid); border-radius: 8px; }"));
    body = new QVBoxLayout(box);
    body->setContentsMargins(16, 14, 16, 14);
    body->setSpacing(10);
    return box;
}

bool blank(const std::optional<std::string>& text) {
    // A missing, an empty and a whitespace-only text are alike: " \n" holds no other character, so
    // the search finds nothing and the text is blank.
    return !text || text->find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

// The order of the steps matters: the auth holder comes before the sub-tabs that depend on it, the
// subscriptions before the events whose answers they catch, and the page before the first render()
// that fills it. The known name, if any, is the title until the node has been read.
NodeTabContent::NodeTabContent(NodeType kind, std::int64_t nodeId, NodeTabDependencies deps,
                               std::optional<std::string> knownName, QWidget* parent)
    : Themed<QWidget>(parent), kind_(kind), nodeId_(nodeId), deps_(deps), name_(std::move(knownName)) {
    requireDependency(deps_.collections, "NodeTabContent", "the collection tree state holder");
    requireDependency(deps_.tabs, "NodeTabContent", "the tabs state holder");
    requireDependency(deps_.workspace, "NodeTabContent", "the current workspace state holder");
    requireDependency(deps_.collectionEvents, "NodeTabContent", "the collection event bus");
    requireDependency(deps_.timers, "NodeTabContent", "a timer factory");
    setObjectName(kind_ == NodeType::collection ? QStringLiteral("collectionTabContent")
                                                : QStringLiteral("folderTabContent"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 18, 24, 18);
    outer->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    icon_ = new GlyphView(kind_ == NodeType::collection ? glyph::kLibrary : glyph::kFolder, 20, this);
    icon_->setColor(theme().accentColor().normal);
    header->addWidget(icon_);
    title_ = label(title(), AppTextStyles::fluentSubtitle(theme()), this, QStringLiteral("nodeTabTitle"));
    header->addWidget(title_, 1);
    if (kind_ == NodeType::folder) {
        breadcrumb_ = new NodeBreadcrumb([this](std::int64_t ancestor) { openAncestor(ancestor); }, this);
        // Hidden until its text has been read; render() then shows it in place of the icon and the
        // name.
        breadcrumb_->hide();
        header->addWidget(breadcrumb_, 1);
    }
    badge_ = new ViewOnlyBadge(QStringLiteral("Local Only"), this);
    badge_->setObjectName(QStringLiteral("nodeTabLocalOnly"));
    header->addWidget(badge_);
    // Without a way to run there is no button, rather than a button that does nothing.
    if (deps_.runAll) {
        runAll_ = new ButtonWidget({.text = QStringLiteral("Run All"),
                                    .onPressed = [this] { runAll(); },
                                    .size = ButtonSize::small,
                                    .icon = 0xE768 /* play */},
                                   this);
        runAll_->setObjectName(QStringLiteral("nodeTabRunAll"));
        runAll_->setAccessibleName(QStringLiteral("Run All"));
        header->addWidget(runAll_);
    }
    outer->addLayout(header);

    auto* strip = new SubTabStrip(this);
    strip->horizontalScrollBar()->setStyleSheet(scrollBarCss(scrollBarHandleColor(isDarkTheme())));
    strip_ = strip;
    bar_ = strip->row();
    outer->addWidget(strip);
    pageArea_ = new QVBoxLayout;
    outer->addLayout(pageArea_, 1);
    // Reading and writing the stored auth needs the repository. Without it auth_ stays empty and
    // the Authentication sub-tab is left out.
    if (deps_.repository) {
        auto resolver = std::make_shared<AuthResolver>(repositoryAuthNodeLookup(deps_.repository));
        if (kind_ == NodeType::collection)
            auth_ = std::make_unique<CollectionAuthBloc>(resolver, deps_.repository, deps_.collectionEvents);
        else
            auth_ = std::make_unique<FolderAuthBloc>(resolver, deps_.repository, deps_.collectionEvents);
        // Loaded ahead of the page, which uses the record straight away if it has arrived when the
        // page is built.
        auth_->load(nodeId_);
        authTester_ = std::make_unique<AuthTester>();
    }
    buildSubTabs();

    subscriptions_.push_back(deps_.collections->listen([this](const CollectionState& state) {
        // The breadcrumb comes in a state of its own that later states replace, so its text is
        // copied. The id check passes over answers meant for another node.
        if (const auto* crumb = std::get_if<NodeBreadcrumbLoaded>(&state); crumb && crumb->nodeId == nodeId_)
            breadcrumbText_ = crumb->breadcrumb;
        render();
    }));
    // The permission to edit and the workspace id both come from the workspace state, so the badge
    // and the Runner dot may change with it.
    subscriptions_.push_back(deps_.workspace->listen([this](const CurrentWorkspaceState&) { render(); }));
    subscriptions_.push_back(
        deps_.collectionEvents->listenTo<NodeRenamed>([this](const NodeRenamed& n) { onNodeRenamed(n); }));
    subscriptions_.push_back(
        deps_.collectionEvents->listenTo<NodeSyncDataUpdated>([this](const NodeSyncDataUpdated& n) {
            // After this notice the things the tab reads from storage are asked for again: the
            // overview node, the scripts and variables, the auth and the sharing flag.
            if (n.nodeId != nodeId_) return;
            deps_.collections->add(LoadNodeForOverview{nodeId_, std::string(nodeTypeName(kind_))});
            deps_.collections->add(LoadNodeScriptsAndVariables{nodeId_, true});
            if (auth_) auth_->load(nodeId_);
            refreshSharedWithAi();
        }));
    // A stored auth of this node renews the overview node, and with it the Authentication dot.
    subscriptions_.push_back(deps_.collectionEvents->listenTo<NodeAuthChanged>([this](const NodeAuthChanged& n) {
        // The notice names the type as well as the id, and both have to match before the node is
        // read again.
        if (n.nodeId != nodeId_ || n.nodeType != nodeTypeName(kind_)) return;
        deps_.collections->add(LoadNodeForOverview{nodeId_, std::string(nodeTypeName(kind_))});
    }));
    // Asked for after subscribing, so the answers reach render().
    deps_.collections->add(LoadNodeForOverview{nodeId_, std::string(nodeTypeName(kind_))});
    deps_.collections->add(LoadNodeScriptsAndVariables{nodeId_, false});
    if (kind_ == NodeType::folder) loadBreadcrumb();
    refreshSharedWithAi();
    buildPage();
    render();
}

// The page goes first: an auth page stores what is pending through the holder on its way out.
NodeTabContent::~NodeTabContent() {
    // Dropped before the page goes, so that a state announced by the page's last store is not
    // rendered into a tab that is being torn down.
    subscriptions_.clear();
    // Deleted by hand because Qt deletes child widgets in the QWidget destructor, which runs after
    // the members of this class, auth_ among them, are already gone.
    delete pageWidget_.data();
}

// One button per sub-tab the tab has: Authentication with an auth holder, Runner with a
// runner, Settings for a collection with its request settings, and AI Audit while the
// collection is shared with AI.
void NodeTabContent::buildSubTabs() {
    // Deleting a button also takes its item out of the layout, so the loop below has just the
    // stretch left to remove.
    for (auto& [page, button] : subTabs_) delete button;
    subTabs_.clear();
    while (auto* item = bar_->takeAt(0)) delete item;
    const bool collection = kind_ == NodeType::collection;
    const std::pair<Page, QString> all[] = {
        {overview, QStringLiteral("Overview")},   {authentication, QStringLiteral("Authentication")},
        {variables, QStringLiteral("Variables")}, {scripts, QStringLiteral("Scripts")},
        {runner, QStringLiteral("Runner")},       {settings, QStringLiteral("Settings")},
        {aiAudit, QStringLiteral("AI Audit")}};
    // The order of the table is the order on the strip. Overview, Variables and Scripts pass every
    // test here, and render() relies on that: it uses the buttons of the last two without a null
    // check.
    for (const auto& [page, name] : all) {
        if (page == authentication && !auth_) continue;
        if (page == runner && !deps_.runnerPage) continue;
        if (page == settings && !(collection && deps_.requestSettings)) continue;
        if (page == aiAudit && !(collection && deps_.audit && sharedWithAi_)) continue;
        auto* button = new SubTabButton(name, this);
        connect(button, &QAbstractButton::clicked, this, [this, page] { selectPage(page); });
        bar_->addWidget(button);
        subTabs_.emplace_back(page, button);
        // The strip is also rebuilt while the tab is open, so the shown page gets its mark back.
        // Dots are not restored here; the render() that follows does that.
        button->setChecked(page == page_);
    }
    bar_->addStretch(1);
}

// The shared-with-AI flag, read from the stored collection on a worker; turning it off while
// its page is shown goes back to the overview.
void NodeTabContent::refreshSharedWithAi() {
    // The flag belongs to collections and matters only where an audit page can be built.
    if (kind_ != NodeType::collection || !deps_.repository || !deps_.audit) return;
    // The worker gets its own share of the repository and a copy of the id, so it touches nothing
    // of the tab.
    runInBackground([repository = deps_.repository, id = nodeId_] {
        const auto row = repository->getNodeById(id);
        // A node that is no longer stored counts as not shared.
        return row && row->isSharedWithAI;
    }).then(this, [this, alive = std::weak_ptr<bool>(alive_)](bool shared) {
        // The answer may find the tab closed. An unchanged flag ends here, which keeps the strip
        // from being rebuilt for each new overview node that render() sees.
        if (alive.expired() || shared == sharedWithAi_) return;
        sharedWithAi_ = shared;
        // The page is changed before the strip is rebuilt, as the new strip has no AI Audit button
        // to mark.
        if (!shared && page_ == aiAudit) {
            page_ = overview;
            buildPage();
        }
        buildSubTabs();
        // The new buttons come without dots, and the overview may have just been built, so both
        // are filled here.
        render();
    });
}

void NodeTabContent::onThemeChanged() {
    if (icon_) icon_->setColor(theme().accentColor().normal);
    strip_->horizontalScrollBar()->setStyleSheet(scrollBarCss(scrollBarHandleColor(isDarkTheme())));
    if (title_) title_->setStyle(AppTextStyles::fluentSubtitle(theme()));
    // The overview's texts take their colours when built: it is built again in the new theme.
    if (page_ == overview && pageWidget_ && !editing_) {
        buildPage();
        render();
    }
    update();
}

// A collection that stores any auth but none counts as having its own (inheriting included); a
// folder only with a scheme of its own.
bool NodeTabContent::ownAuth() const {
    // Until the overview node has been read, or when it carries no auth, the answer is no.
    if (!lastOverview_ || !lastOverview_->authData) return false;
    const auto type = lastOverview_->authData->type;
    if (type == AuthType::none) return false;
    return kind_ == NodeType::collection || type != AuthType::inheritFromParent;
}

QString NodeTabContent::kindWord() const {
    return kind_ == NodeType::collection ? QStringLiteral("Collection") : QStringLiteral("Folder");
}

QString NodeTabContent::title() const {
    // The name passed in or read from the node wins; the fixed words fill in until there is one.
    if (name_) return QString::fromStdString(*name_);
    return kind_ == NodeType::collection ? QStringLiteral("Collection Settings") : QStringLiteral("Folder");
}

bool NodeTabContent::canEdit() const {
    return PermissionHelper::canCreate(deps_.workspace->state());
}

std::optional<std::int64_t> NodeTabContent::workspaceId() const {
    // Empty in any state but the loaded one. Callers must cope with that: running, opening an
    // ancestor and exporting then do nothing.
    if (const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.workspace->state()))
        return loaded->workspace.id;
    return std::nullopt;
}

void NodeTabContent::runAll() {
    const auto workspace = workspaceId();
    // A run needs a workspace, so the button has no effect until one is loaded.
    if (!workspace || !deps_.runAll) return;
    QPointer<NodeTabContent> self(this);
    deps_.runAll(nodeId_, kind_, name_ ? QString::fromStdString(*name_) : QString(), *workspace, this, [self] {
        // The callback can come after the tab has closed, hence the guarded pointer. It brings up
        // the Runner sub-tab where there is one.
        if (self && self->deps_.runnerPage) self->selectPage(runner);
    });
}

// The Runner label's dot follows the node's presets, from the first render that knows the
// workspace.
void NodeTabContent::watchPresets() {
    // Set on every call, ahead of the early return, because buildSubTabs() may have replaced the
    // button with one that has no dot.
    if (auto* button = static_cast<SubTabButton*>(subTabButton(runner))) button->setDot(hasPresets_);
    const auto workspace = workspaceId();
    // Called from each render(), so presetsWatch_ makes sure the watch starts once; until a
    // workspace is known the call returns here and a later render() tries again.
    if (presetsWatch_ || !deps_.watchRunnerPresets || !deps_.runnerPage || !workspace) return;
    QPointer<NodeTabContent> self(this);
    presetsWatch_ = deps_.watchRunnerPresets(nodeId_, kind_, *workspace, [self](bool has) {
        // The last answer is kept in hasPresets_, from which a rebuilt button takes its dot.
        if (!self || self->hasPresets_ == has) return;
        self->hasPresets_ = has;
        if (auto* button = static_cast<SubTabButton*>(self->subTabButton(runner))) button->setDot(has);
    });
}

QAbstractButton* NodeTabContent::subTabButton(Page page) const {
    // Null means this tab has no such sub-tab, which callers use as the test for whether a page
    // can be shown.
    for (const auto& [p, button] : subTabs_)
        if (p == page) return button;
    return nullptr;
}

bool NodeTabContent::hasDot(Page page) const {
    // The cast holds because buildSubTabs() puts nothing but SubTabButton objects into subTabs_.
    auto* button = static_cast<SubTabButton*>(subTabButton(page));
    return button && button->dot();
}

void NodeTabContent::selectPage(Page page) {
    if (page_ == page && pageWidget_) return;
    auto* button = subTabButton(page);
    // A page without a button cannot be selected, whoever asks for it, so the parts a page needs
    // are known to exist when buildPage() runs.
    if (!button) return;
    // A page picked before the node was read is not taken away by the opening on the node's auth.
    authSelectionDone_ = true;
    // The strip may be scrolled away from a button that was chosen by code, as a finished run does
    // with Runner.
    strip_->ensureWidgetVisible(button, 0, 0);
    page_ = page;
    buildPage();
    render();
}

void NodeTabContent::buildPage() {
    // Deleted at once, before the new page is made: a closing auth page stores its pending edits,
    // and the next page should come after that.
    if (pageWidget_) delete pageWidget_.data();
    // Edit mode belongs to the overview page that has just gone; the new page starts without it.
    editing_ = false;
    // Forgets the revision the old page showed, so the new one takes its content from the state.
    syncRevision_ = -1;
    switch (page_) {
        case overview:
            pageWidget_ = buildOverview();
            break;
        case variables:
            pageWidget_ = buildVariables();
            break;
        case scripts:
            pageWidget_ = buildScripts();
            break;
        case runner: {
            // Without a workspace an empty widget stands in for the runner page, so there is still
            // a page to lay out and to replace later.
            const auto workspace = workspaceId();
            pageWidget_ = deps_.runnerPage && workspace ? deps_.runnerPage(nodeId_, kind_, title(), *workspace, this)
                                                        : new QWidget(this);
            break;
        }
        case authentication:
            // auth_ is set whenever this case is reached, because the sub-tab that leads here
            // exists only with it.
            pageWidget_ = new NodeAuthPage(nodeId_,
                                           {.holder = auth_.get(),
                                            .timers = deps_.timers,
                                            .events = deps_.collectionEvents,
                                            .inputs = deps_.inputs,
                                            .scope = deps_.scope},
                                           this);
            break;
        case settings:
            pageWidget_ = buildSettings();
            break;
        case aiAudit:
            pageWidget_ = new CollectionAiAuditPage(nodeId_, workspaceId(), deps_.audit,
                                                    deps_.clock ? *deps_.clock : Clock::system(), this);
            break;
    }
    pageArea_->addWidget(pageWidget_);
    // Clicks are not the sole way to a page, so the marks are set from page_ after each build.
    for (const auto& [p, button] : subTabs_) button->setChecked(p == page_);
    loadPageData();
}

void NodeTabContent::showEvent(QShowEvent* event) {
    Themed<QWidget>::showEvent(event);
    // While the tab was hidden another node may have taken over the shared scripts state; on
    // coming back this tab asks for its own again.
    loadPageData();
}

void NodeTabContent::loadPageData() {
    // Only these two pages show the scripts part of the state, so the others ask for nothing.
    if (page_ != variables && page_ != scripts) return;
    const auto* s = std::get_if<CollectionLoaded>(&deps_.collections->state());
    // The state holds the scripts and variables of one node at a time. When they are this node's
    // already, asking again would be a needless read.
    if (s && s->scriptsLoaded && s->scriptsNodeId == nodeId_) return;
    deps_.collections->add(LoadNodeScriptsAndVariables{nodeId_, false});
}

// ---- Breadcrumb

// Once per tab: later renames patch the text instead of reading it again.
void NodeTabContent::loadBreadcrumb() {
    deps_.collections->add(GetBreadcrumbForNode{nodeId_});
    deps_.collections->add(
        LoadAncestorIds{.nodeId = nodeId_,
                        .workspaceId = workspaceId(),
                        .onLoaded = [this, alive = std::weak_ptr<bool>(alive_)](std::vector<std::int64_t> ids) {
                            // The ids can arrive after the tab has closed, and `this` must not be
                            // used then.
                            if (alive.expired()) return;
                            // Until the ids are here the breadcrumb shows its text without links;
                            // render() passes them on.
                            ancestorIds_ = std::move(ids);
                            render();
                        }});
}

// Handles three cases: this node, one of its ancestors, or a node that has nothing to do with this
// tab, which returns without rendering.
void NodeTabContent::onNodeRenamed(const NodeRenamed& renamed) {
    const QString crumb = QString::fromStdString(breadcrumbText_);
    const QString name = QString::fromStdString(renamed.newName);
    if (renamed.nodeId == nodeId_) {
        name_ = renamed.newName;
        // The node itself is the last segment. With no breadcrumb read yet, only the name changes.
        if (!crumb.isEmpty())
            breadcrumbText_ = withBreadcrumbSegment(crumb, breadcrumbSegments(crumb).size() - 1, name).toStdString();
    } else if (ancestorIds_ && !crumb.isEmpty()) {
        const auto& ids = *ancestorIds_;
        const auto at = std::find(ids.begin(), ids.end(), renamed.nodeId);
        if (at == ids.end()) return;
        // The ids run from the nearest ancestor outwards and the segments the other way. With ids
        // {b, a} and "A / B / C", renaming a gives position 1 and so segment 2 - 1 - 1 = 0.
        const auto n = static_cast<qsizetype>(ids.size());
        breadcrumbText_ = withBreadcrumbSegment(crumb, n - (at - ids.begin()) - 1, name).toStdString();
    } else {
        return;
    }
    render();
}

// Selects the ancestor in the tree and opens its tab (or shows the open one).
void NodeTabContent::openAncestor(std::int64_t ancestorId) {
    // The workspace, the holders and the shown name are taken now, so the answer below works on
    // copies and not on the tab's later state.
    const auto workspace = workspaceId();
    auto* collections = deps_.collections;
    auto* tabs = deps_.tabs;
    // The name the breadcrumb shows for the ancestor, when the node cannot be read.
    QString shown = QStringLiteral("Unknown");
    if (ancestorIds_) {
        const auto& ids = *ancestorIds_;
        const auto segments = breadcrumbSegments(QString::fromStdString(breadcrumbText_));
        if (const auto at = std::find(ids.begin(), ids.end(), ancestorId); at != ids.end()) {
            // The same turn of the order as for a rename: in ids {b, a}, b is at position 0 and so
            // in segment 2 - 0 - 1 = 1.
            const auto index = static_cast<qsizetype>(ids.size()) - (at - ids.begin()) - 1;
            if (index >= 0 && index < segments.size()) shown = segments[index];
        }
    }
    // The node is read first because its type decides which kind of tab to open, and the ids alone
    // do not tell it.
    collections->add(GetNodeInfo{
        .nodeId = ancestorId,
        .onResult = [alive = std::weak_ptr<bool>(alive_), workspace, collections, tabs, ancestorId,
                     shown](std::optional<NodeInfo> info) {
            // A tab closed in the meantime opens nothing, nor does a click made without a loaded
            // workspace.
            if (alive.expired() || !workspace) return;
            // An ancestor that cannot be read, or whose type is not recognised, is opened as a
            // folder.
            const NodeType type =
                info ? NodeTypeParser::toNodeTypeOrDefault(info->type, NodeType::folder) : NodeType::folder;
            const std::string name = info ? info->name : shown.toStdString();
            collections->add(SelectNode{*workspace, ancestorId, type});
            tabs->add(AddTabEvent{.workspaceId = *workspace,
                                  .tabName = name,
                                  .tabType = type == NodeType::collection ? TabType::collection : TabType::folder,
                                  .sourceId = ancestorId,
                                  .isNewRequest = false,
                                  .method = "GET"});
        }});
}

// ---- Settings

// The collection's level of the request settings, saved by the editor; a save also says so here.
QWidget* NodeTabContent::buildSettings() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("collectionSettingsPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // A save may end after the page was replaced. The guarded pointer and the copied timers let
    // the callback do without the tab.
    QPointer<QWidget> host(page);
    auto* timers = deps_.timers;
    column->addWidget(
        new RequestSettingsContent({.repository = deps_.requestSettings,
                                    .level = SettingsLevel::collection,
                                    .collectionId = nodeId_,
                                    .showHeader = false,
                                    .onSaved =
                                        [host, timers] {
                                            if (host)
                                                displayInfoBar(
                                                    host,
                                                    {.title = QStringLiteral("Collection settings saved successfully"),
                                                     .severity = InfoBarSeverity::success},
                                                    std::chrono::seconds(3), *timers);
                                        },
                                    .timers = deps_.timers},
                                   page),
        1);
    return page;
}

// Runs for every state of the collection and workspace holders, so it must be harmless to repeat:
// it takes over what is new for this node and sets the rest to the same values again. Under a
// state other than CollectionLoaded `s` is null and the copies made earlier are used.
void NodeTabContent::render() {
    const auto* s = std::get_if<CollectionLoaded>(&deps_.collections->state());
    // A delivered overview node gives the name once; a rename notice after it wins over the
    // same node seen again in later states.
    if (s && s->overviewNodeId == nodeId_ && s->overviewNode && s->overviewNode != lastOverview_) {
        lastOverview_ = s->overviewNode;
        name_ = s->overviewNode->name;
        // The first node decides once whether the tab opens on its own auth.
        if (!authSelectionDone_) {
            // Set whichever way the decision falls, so an auth stored later does not pull the user
            // away from the page being read.
            authSelectionDone_ = true;
            if (ownAuth() && subTabButton(authentication)) {
                page_ = authentication;
                buildPage();
            }
        }
        // A newly delivered node may come with a changed sharing flag, which is read separately.
        refreshSharedWithAi();
    }
    if (s && s->scriptsLoaded && s->scriptsNodeId == nodeId_) {
        // Copied so that the dots stay right after the shared state has moved on to another node.
        variablesText_ = s->scriptsVariablesData;
        preScript_ = s->scriptsPreScript;
        postScript_ = s->scriptsPostScript;
    }
    title_->setText(title());
    title_->setAccessibleName(title());
    setAccessibleName(title());
    // A folder with its breadcrumb shows the breadcrumb in place of its icon and name.
    const bool crumb = breadcrumb_ && !breadcrumbText_.empty();
    icon_->setVisible(!crumb);
    title_->setVisible(!crumb);
    if (breadcrumb_) {
        breadcrumb_->setVisible(crumb);
        breadcrumb_->setBreadcrumb(QString::fromStdString(breadcrumbText_), ancestorIds_);
    }
    // The badge stands for a workspace in which the user may not edit.
    badge_->setVisible(!canEdit());
    // The variables are stored as text, and an empty list is "[]"; like a missing or empty text it
    // shows no dot.
    static_cast<SubTabButton*>(subTabButton(variables))
        ->setDot(variablesText_ && !variablesText_->empty() && *variablesText_ != "[]");
    static_cast<SubTabButton*>(subTabButton(scripts))->setDot(!blank(preScript_) || !blank(postScript_));
    if (auto* button = static_cast<SubTabButton*>(subTabButton(authentication))) button->setDot(ownAuth());
    watchPresets();
    if (page_ == overview) {
        // The name and the buttons come first, then any message, so an error or a success in the
        // state has the last word.
        if (s) renderOverview(*s);
        if (const auto* error = std::get_if<CollectionError>(&deps_.collections->state()))
            showMessage(QString::fromStdString(error->message), true);
        if (const auto* done = std::get_if<CollectionActionSuccess>(&deps_.collections->state()))
            showMessage(QString::fromStdString(done->message), false);
    }
    // These pages fill themselves from a loaded state; under any other they keep what they show.
    if (page_ == scripts && s) renderScripts(*s);
    if (page_ == variables && s) renderVariables(*s);
}

// ---- Overview

QWidget* NodeTabContent::buildOverview() {
    // Builds the cards with an empty name; renderOverview() puts in the text. The page depends on
    // the permission at this moment for its sharing card and its actions.
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("nodeOverviewPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    QVBoxLayout* info = nullptr;
    column->addWidget(card(page, info));
    auto* head = new QHBoxLayout;
    head->addWidget(label(kindWord() + QStringLiteral(" Information"), AppTextStyles::fluentBodyStrong(theme()), page),
                    1);
    editButton_ = new ButtonWidget({.text = QStringLiteral("Edit"),
                                    .onPressed = [this] { setEditing(true); },
                                    .variant = ButtonVariant::secondary,
                                    .size = ButtonSize::small,
                                    .icon = glyph::kEdit},
                                   page);
    editButton_->setObjectName(QStringLiteral("overviewEdit"));
    editButton_->setAccessibleName(QStringLiteral("Edit"));
    head->addWidget(editButton_);
    info->addLayout(head);

    // The name row and the edit row share one place on the card, and setEditing() shows one of
    // them at a time.
    nameRow_ = new QWidget(page);
    auto* nameColumn = new QVBoxLayout(nameRow_);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->addWidget(label(QStringLiteral("Name"), AppTextStyles::fluentCaption(theme()), nameRow_));
    nameText_ = label(QString(), AppTextStyles::fluentBody(theme()), nameRow_, QStringLiteral("overviewName"));
    nameColumn->addWidget(nameText_);
    info->addWidget(nameRow_);

    editRow_ = new QWidget(page);
    auto* editColumn = new QVBoxLayout(editRow_);
    editColumn->setContentsMargins(0, 0, 0, 0);
    nameField_ = new QLineEdit(editRow_);
    nameField_->setObjectName(QStringLiteral("overviewNameField"));
    nameField_->setAccessibleName(QStringLiteral("Name"));
    nameField_->setPlaceholderText(kind_ == NodeType::collection ? QStringLiteral("Enter collection name")
                                                                 : QStringLiteral("Enter folder name"));
    editColumn->addWidget(nameField_);
    // Return saves the name and Escape leaves it as it was, as Save and Cancel below do.
    connect(nameField_, &QLineEdit::returnPressed, this, [this] { saveName(); });
    nameField_->installEventFilter(new EscapeKey(nameField_, [this] { setEditing(false); }));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new ButtonWidget({.text = QStringLiteral("Cancel"),
                                     .onPressed = [this] { setEditing(false); },
                                     .variant = ButtonVariant::secondary,
                                     .size = ButtonSize::small},
                                    editRow_);
    cancel->setObjectName(QStringLiteral("overviewCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    auto* save = new ButtonWidget({.text = QStringLiteral("Save"),
                                   .onPressed = [this] { saveName(); },
                                   .variant = ButtonVariant::primary,
                                   .size = ButtonSize::small,
                                   .icon = glyph::kSave},
                                  editRow_);
    save->setObjectName(QStringLiteral("overviewSave"));
    save->setAccessibleName(QStringLiteral("Save"));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    editColumn->addLayout(buttons);
    info->addWidget(editRow_);

    // A message wraps: a failure says its cause whole ("the disk is full ...").
    message_ = new QLabel(page);
    message_->setObjectName(QStringLiteral("overviewMessage"));
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_->hide();
    info->addWidget(message_);

    // The card reads and writes the stored flag itself, so it needs the repository. Its messages
    // come back to the line above.
    if (kind_ == NodeType::collection && deps_.repository) {
        QVBoxLayout* sharing = nullptr;
        column->addWidget(card(page, sharing));
        sharing->addWidget(new ShareWithAiCard(
            nodeId_, canEdit(), deps_.repository, [this](const QString& text, bool error) { showMessage(text, error); },
            page));
    }

    QVBoxLayout* actions = nullptr;
    column->addWidget(card(page, actions));
    actions->addWidget(label(kindWord() + QStringLiteral(" Actions"), AppTextStyles::fluentBodyStrong(theme()), page));
    // The buttons keep their whole labels and wrap onto further lines when they do not fit.
    auto* row = new WrapLayout(8, 8);
    // Read once for the whole page: without the permission Duplicate and Delete are made with an
    // empty action. The buttons before them do not depend on it.
    const bool edit = canEdit();
    // Export and Readiness are for collections and appear only where the caller supplied the
    // action.
    if (kind_ == NodeType::collection && deps_.exportCollection) {
        auto* exportButton = new ButtonWidget({.text = QStringLiteral("Export Collection"),
                                               .onPressed = [this] { exportCollection(); },
                                               .variant = ButtonVariant::secondary,
                                               .size = ButtonSize::small,
                                               .icon = glyph::kExport},
                                              page);
        exportButton->setObjectName(QStringLiteral("overviewExport"));
        exportButton->setAccessibleName(exportButton->props().text);
        row->addWidget(exportButton);
    }
    if (kind_ == NodeType::collection && deps_.openReadiness) {
        auto* readinessButton = new ButtonWidget({.text = QStringLiteral("Readiness"),
                                                  .onPressed = [this] { openReadiness(); },
                                                  .variant = ButtonVariant::secondary,
                                                  .size = ButtonSize::small,
                                                  .icon = glyph::kShield},
                                                 page);
        readinessButton->setObjectName(QStringLiteral("overviewReadiness"));
        readinessButton->setAccessibleName(readinessButton->props().text);
        row->addWidget(readinessButton);
    }
    // Made in the order they stand, which is the order Tab takes.
    auto* duplicateButton =
        new ButtonWidget({.text = QStringLiteral("Duplicate ") + kindWord(),
                          .onPressed = edit ? std::function<void()>([this] { duplicate(); }) : std::function<void()>(),
                          .variant = ButtonVariant::secondary,
                          .size = ButtonSize::small,
                          .icon = glyph::kCopy},
                         page);
    duplicateButton->setObjectName(QStringLiteral("overviewDuplicate"));
    duplicateButton->setAccessibleName(duplicateButton->props().text);
    auto* deleteButton = new ButtonWidget(
        {.text = QStringLiteral("Delete ") + kindWord(),
         .onPressed = edit ? std::function<void()>([this] { confirmDelete(); }) : std::function<void()>(),
         .variant = ButtonVariant::danger,
         .size = ButtonSize::small,
         .icon = glyph::kDelete},
        page);
    deleteButton->setObjectName(QStringLiteral("overviewDelete"));
    deleteButton->setAccessibleName(deleteButton->props().text);
    row->addWidget(duplicateButton);
    row->addWidget(deleteButton);
    actions->addLayout(row);
    column->addStretch(1);
    // Brings the two rows into their first state. It has to follow the making of both rows, the
    // field and the Edit button, which it touches.
    setEditing(false);
    // One column that scrolls when the tab is shorter than its cards.
    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("nodeOverviewScroll"));
    scroll->setAccessibleName(kindWord() + QStringLiteral(" overview"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->verticalScrollBar()->setStyleSheet(scrollBarCss(scrollBarHandleColor(isDarkTheme())));
    scroll->setWidget(page);
    page->setAutoFillBackground(false);  // after setWidget, which turns it on
    return scroll;
}

void NodeTabContent::exportCollection() {
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.workspace->state());
    // The export is given a workspace id, so nothing happens before a workspace is loaded.
    if (!loaded) return;
    // During an edit the export takes the name as typed, even though it has not been saved.
    const QString name = editing_ ? nameField_->text().trimmed() : QString::fromStdString(name_.value_or(""));
    deps_.exportCollection(this, nodeId_, name, loaded->workspace.id);
}

void NodeTabContent::openReadiness() {
    // Falls back step by step: the trimmed text of the open editor, then the known name, then the
    // plain word. An editor cleared to spaces thus still gives the known name.
    QString name = editing_ && nameField_ ? nameField_->text().trimmed() : QString();
    if (name.isEmpty()) name = QString::fromStdString(name_.value_or("")).trimmed();
    if (name.isEmpty()) name = QStringLiteral("Collection");
    deps_.openReadiness(this, nodeId_, name);
}

void NodeTabContent::setEditing(bool editing) {
    // Asking to edit without the permission leaves the page in its reading state.
    editing_ = editing && canEdit();
    if (!nameRow_) return;
    // The keys in the name's editor go back to Edit as it closes, saved or not.
    const bool keysInEditor = editRow_->isAncestorOf(QApplication::focusWidget());
    nameRow_->setVisible(!editing_);
    editRow_->setVisible(editing_);
    editButton_->setVisible(!editing_ && canEdit());
    if (editing_) {
        // The field starts from the known name on each opening, so text left by a cancelled edit
        // does not return.
        nameField_->setText(QString::fromStdString(name_.value_or("")));
        nameField_->setFocus();
    } else if (keysInEditor && editButton_->isVisible()) {
        // Reached only with a visible button: one that is hidden cannot take the keys.
        editButton_->setFocus(Qt::OtherFocusReason);
    }
}

void NodeTabContent::renderOverview(const CollectionLoaded& s) {
    if (!nameText_) return;
    const QString name = QString::fromStdString(name_.value_or(""));
    // name_ belongs to the tab, so this line is right even when the state's overview part is about
    // another node; the check below guards the rest.
    nameText_->setText(name.isEmpty() ? QStringLiteral("Unnamed ") + kindWord() : name);
    editButton_->setVisible(!editing_ && canEdit());
    if (s.overviewNodeId != nodeId_) return;
    // An error whose text says "not found" is not shown; any other is passed on whole.
    if (s.overviewError && s.overviewError->find("not found") == std::string::npos)
        showMessage(QString::fromStdString(*s.overviewError), true);
    // The flag may still be set in later states. As the edit mode ends here, the success is
    // announced once per edit.
    if (s.overviewUpdated && editing_) {
        showMessage(QStringLiteral("Information updated successfully"), false);
        setEditing(false);
    }
}

void NodeTabContent::saveName() {
    const QString name = nameField_->text().trimmed();
    // The text is already trimmed, so a name of spaces alone is refused too, and the editor stays
    // open.
    if (name.isEmpty()) {
        showMessage(kindWord() + QStringLiteral(" name cannot be empty"), true);
        return;
    }
    // The editor is not closed here: it waits for the state that reports the update, so a failed
    // save keeps the typed name.
    deps_.collections->add(UpdateNodeFromOverview{nodeId_, name.toStdString()});
}

void NodeTabContent::showMessage(const QString& text, bool error) {
    // The message line is part of the overview page, so without that page there is nowhere to show
    // the text.
    if (!message_) return;
    auto style = AppTextStyles::fluentBody(theme());
    style.color = error ? (isDarkTheme() ? QColor(0xFF, 0x6B, 0x6B) : QColor(0xD1, 0x34, 0x38))
                        : (isDarkTheme() ? QColor(0x54, 0xB0, 0x54) : QColor(0x0F, 0x7B, 0x0F));
    message_->setFont(style.font());
    QPalette palette = message_->palette();
    // QLabel draws its text in the WindowText colour. The colour is chosen for the current theme
    // on each call.
    palette.setColor(QPalette::WindowText, style.color);
    message_->setPalette(palette);
    message_->setText(text);
    message_->setAccessibleName(text);
    message_->show();
}

// The copy is requested in any case; a tab for it opens only when a workspace is known.
void NodeTabContent::duplicate() {
    DuplicateCollection event{.nodeId = nodeId_, .onDuplicated = {}, .targetParentId = std::nullopt};
    if (const auto ws = workspaceId()) {
        auto* tabs = deps_.tabs;
        // Composed for the new tab's title: "Orders" gives "Copy of Orders", and a node without a
        // known name gives "Copy of Collection" or "Copy of Folder".
        const auto name = "Copy of " + name_.value_or(kindWord().toStdString());
        const auto type = kind_ == NodeType::collection ? TabType::collection : TabType::folder;
        // Captures the tabs holder and values but not the tab, so the copy still opens if this tab
        // has closed by then.
        event.onDuplicated = [tabs, ws = *ws, name, type](std::int64_t copy) {
            tabs->add(AddTabEvent{.workspaceId = ws,
                                  .tabName = name,
                                  .tabType = type,
                                  .sourceId = copy,
                                  .isNewRequest = false,
                                  .method = "GET"});
        };
    }
    deps_.collections->add(std::move(event));
}

void NodeTabContent::confirmDelete() {
    // The dialog's action gets copies of the holder and the id, so carrying out the deletion does
    // not depend on this tab.
    auto* collections = deps_.collections;
    const auto id = nodeId_;
    const QString word = kind_ == NodeType::collection ? QStringLiteral("collection") : QStringLiteral("folder");
    // The dialog closes on the outcome of this deletion, not on whatever state comes next.
    CommonDeletionDialog::show(this, QStringLiteral("Delete ") + kindWord(),
                               QStringLiteral("Are you sure you want to delete this ") + word +
                                   QStringLiteral("? This action cannot be undone."),
                               QStringLiteral("Delete"), [collections, id](std::function<void(bool)> done) {
                                   collections->add(DeleteCollectionItem{id, std::move(done)});
                               });
}

// ---- Variables

QWidget* NodeTabContent::buildVariables() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("nodeVariablesPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    // Until the node's variables are read the page shows that they are on their way; then the
    // editor, or its empty state, takes its place.
    auto* loading = new ProgressRing(32, page);
    loading->setObjectName(QStringLiteral("variablesLoading"));
    loading->setAccessibleName(QStringLiteral("Loading variables"));
    column->addWidget(loading, 1, Qt::AlignCenter);
    return page;
}

// The editor keeps its own working copy while the user edits (its saves leave the sync revision
// as it was); a new revision for this node, from a reload or a sync, gives a fresh editor.
void NodeTabContent::renderVariables(const CollectionLoaded& s) {
    // A state without this node's scripts part leaves the page as it is, with the ring or the
    // editor it already has.
    if (!pageWidget_ || !s.scriptsLoaded || s.scriptsNodeId != nodeId_) return;
    if (variablesEditor_ && syncRevision_ == s.syncRevision) return;
    syncRevision_ = s.syncRevision;
    delete variablesEditor_.data();
    // The ring is there for the first editor only; afterwards the search gives null, and deleting
    // null does nothing. The search stays among the page's direct children.
    delete pageWidget_->findChild<QWidget*>(QStringLiteral("variablesLoading"), Qt::FindDirectChildrenOnly);
    const bool collection = kind_ == NodeType::collection;
    variablesEditor_ = new VariablesEditorView(
        {.initial = VariablesEditorView::listFromStoredText(s.scriptsVariablesData.value_or("")),
         .onChanged =
             [this](const std::vector<Variable>& list) {
                 // The whole list is sent as text on each change, not the single variable that was
                 // edited.
                 deps_.collections->add(UpdateNodeVariables{nodeId_, Variable::listToText(list)});
             },
         .title = collection ? QStringLiteral("Collection Variables") : QStringLiteral("Folder Variables"),
         .emptyMessage = collection ? QStringLiteral("No collection-level variables defined")
                                    : QStringLiteral("No folder-level variables defined"),
         .userId = [userId = deps_.userId] { return userId ? userId() : 0; }},
        pageWidget_);
    variablesEditor_->setEnabled(canEdit());
    pageWidget_->layout()->addWidget(variablesEditor_);
}

// ---- Scripts

QWidget* NodeTabContent::buildScripts() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("nodeScriptsPage"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    scriptsError_ = label(QString(), AppTextStyles::errorText(theme()), page, QStringLiteral("scriptsSaveError"));
    // Stays hidden until a state carries a save error.
    scriptsError_->hide();
    column->addWidget(scriptsError_);
    return page;
}

void NodeTabContent::renderScripts(const CollectionLoaded& s) {
    if (!pageWidget_ || !s.scriptsLoaded || s.scriptsNodeId != nodeId_) return;
    // The console lines are kept per node in the state; a node that has not run anything has no
    // entry and gets an empty list.
    const auto console =
        s.nodeConsoleEntries.contains(nodeId_) ? s.nodeConsoleEntries.at(nodeId_) : std::vector<ConsoleEntry>{};
    // The page's own edits go from the editors to the state, which may lag a key just typed: the
    // editors take the state's texts when the panel is made and when a reload from outside (a
    // sync) changed them, which starts the panel afresh; a reload for the variables alone, or a
    // state that lags, leaves the editors as they are.
    const std::pair<std::string, std::string> texts{s.scriptsPreScript.value_or(""), s.scriptsPostScript.value_or("")};
    // It takes an existing panel, a new revision and changed texts together. A sync that brings a
    // new revision with the same two scripts leaves the cursor and the editors alone.
    const bool replaced = scriptsPanel_ && syncRevision_ != s.syncRevision && texts != panelScripts_;
    syncRevision_ = s.syncRevision;
    // Follows every state, the page's own edits included, so those are not mistaken for an outside
    // change at the next revision.
    panelScripts_ = texts;
    if (!scriptsPanel_ || replaced) {
        delete scriptsPanel_.data();
        scriptsPanel_ =
            new ScriptsTabView({.theme = &theme(), .timers = deps_.timers},
                               {.onPreScriptChanged =
                                    [this](const QString& text) {
                                        deps_.collections->add(UpdateNodePreScript{nodeId_, text.toStdString()});
                                    },
                                .onPostScriptChanged =
                                    [this](const QString& text) {
                                        deps_.collections->add(UpdateNodePostScript{nodeId_, text.toStdString()});
                                    },
                                .onRunScript = [this](ScriptKind kind) { runScript(kind); },
                                .onClearConsole = [this] { deps_.collections->add(ClearNodeConsoleEntries{nodeId_}); }},
                               pageWidget_);
        scriptsPanel_->setEnabled(canEdit());
        // Put ahead of the error line, which buildScripts() added first, and given the spare
        // height.
        static_cast<QVBoxLayout*>(pageWidget_->layout())->insertWidget(0, scriptsPanel_, 1);
        scriptsPanel_->setInputs(texts.first, texts.second, console, false);
    } else {
        // The editors get their own texts back, so this call brings in new console lines without
        // touching what is being typed.
        scriptsPanel_->setInputs(scriptsPanel_->editor(ScriptKind::preRequest)->text().toStdString(),
                                 scriptsPanel_->editor(ScriptKind::postResponse)->text().toStdString(), console, false);
    }
    // The line disappears again with the first state that has no error.
    scriptsError_->setVisible(s.scriptsSaveError.has_value());
    if (s.scriptsSaveError) scriptsError_->setText(QString::fromStdString(*s.scriptsSaveError));
}

// "Test script": the script alone against a placeholder request that is never sent; only its
// console lines stay.
void NodeTabContent::runScript(ScriptKind kind) {
    // One run at a time: a second press is ignored until the first has ended.
    if (running_ || !deps_.scripts) return;
    const auto* s = std::get_if<CollectionLoaded>(&deps_.collections->state());
    if (!s || s->scriptsNodeId != nodeId_) return;
    // The script comes from the state and not from the editor, so a key typed just now may not be
    // part of the run.
    const std::string script =
        (kind == ScriptKind::preRequest ? s->scriptsPreScript : s->scriptsPostScript).value_or("");
    // A script of nothing but white space is not run, and no "Running" line is written for it.
    if (QString::fromStdString(script).trimmed().isEmpty()) return;
    running_ = true;
    const bool collection = kind_ == NodeType::collection;
    const bool pre = kind == ScriptKind::preRequest;
    const auto startSource = collection ? ConsoleSource::collectionPre : ConsoleSource::folderPre;
    const auto source = collection ? (pre ? ConsoleSource::collectionPre : ConsoleSource::collectionPost)
                                   : (pre ? ConsoleSource::folderPre : ConsoleSource::folderPost);
    deps_.collections->add(AddNodeConsoleEntries{
        nodeId_,
        {ConsoleEntry(ConsoleLevel::info,
                      std::string("Running ") + (pre ? "pre-request" : "post-response") + " script...", startSource)}});
    RequestForScript placeholder;
    placeholder.method = "GET";
    placeholder.url = "https://api.example.com/test";
    // Exactly one of the two ids is set, according to the kind of the node.
    const ScriptNodeIds ids = collection ? ScriptNodeIds{.collectionId = nodeId_} : ScriptNodeIds{.folderId = nodeId_};
    // A post-response script needs a response to look at, so it gets a sample one; a pre-request
    // script has none.
    const auto context = pre ? ScriptExecutionContext::forPreScript(placeholder, 0, {}, ids)
                             : ScriptExecutionContext::forPostScript(placeholder, 0, {}, sampleScriptResponse(), ids);
    const ScriptWithSource run{
        .source = collection ? ScriptSource::collection : ScriptSource::folder, .nodeId = nodeId_, .script = script};
    // A run still going when the tab closes still ends in the node's console.
    runInBackground([scripts = deps_.scripts, kind, run, context, source] {
        return runScriptOnItsOwn(*scripts, kind, run, context, source);
    })
        .then(deps_.collections, [this, collections = QPointer<CollectionBloc>(deps_.collections), id = nodeId_,
                                  alive = std::weak_ptr<bool>(alive_)](const std::vector<ConsoleEntry>& lines) {
            // The lines are added under the captured id, whether or not the tab is still open.
            if (collections) collections->add(AddNodeConsoleEntries{id, lines});
            // The flag is a member of the tab, so it may be cleared only while the tab exists.
            if (!alive.expired()) running_ = false;
        });
}

}  // namespace tolvo
