/*
 * Shows the sync dialog: a main view with status, a short preview of pending changes, auto-sync
 * and advanced actions, and a second view listing the pending changes for selection. Two state
 * holders drive it: the shared sync bloc and a PendingChangesBloc the dialog owns. User actions
 * become events to one of them, and their change signals come back through onSyncState and
 * onPendingState, which refresh or rebuild the widgets. The auto-sync interval is kept in the
 * preferences, and a one-second timer drives its countdown. The views must be built before either
 * handler runs, because the handlers touch widgets of both.
 */
#include "presentation/sync/sync_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/dialogs/dialog_parts.h"
#include "presentation/dialogs/progress_ring.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/modal_dialog.h"
#include "services/sync_coordinator/sync_coordinator.h"

namespace tolvo {

namespace {

// Empties a layout for refilling. takeAt hands over the item but not its widget, so both are dealt
// with here. Widgets are detached at once, so searches of the parent's children no longer find
// them, but they are destroyed later, since a rebuild may start from a click on one of them.
void clearLayout(QLayout* layout) {
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // Widgets in a nested layout are children of the box and not of that layout, so they need
        // this recursion. A nested layout is its own item, and the delete below therefore frees it
        // as well.
        if (auto* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

QColor borderColor(bool dark) {
    return dark ? QColor(0x50, 0x50, 0x50) : QColor(0xE1, 0xDF, 0xDD);
}

// The "Advanced" header: a line, the word and its chevron, another line; a click toggles it.
class AdvancedHeader : public PointerControl {
public:
    AdvancedHeader(std::function<void()> onTap, QWidget* parent) : PointerControl(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(28);
        FocusRing::attach(this, 4);
        turn_.setDuration(200);
        connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    void setExpanded(bool expanded) {
        turn_.stop();
        // The turn starts from the present angle, so a click halfway through reverses smoothly: at
        // 90 degrees on the way to 180, closing runs from 90 to 0. stop() comes first so that the
        // new end points apply to an animation at rest.
        turn_.setStartValue(angle());
        turn_.setEndValue(expanded ? 180.0 : 0.0);
        turn_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto style = AppTextStyles::fluentCaption(theme());
        p.setFont(style.font());
        const QString label = QStringLiteral("Advanced");
        const int textWidth = QFontMetrics(style.font()).horizontalAdvance(label);
        const int middle = width() / 2;
        // Centres the word and chevron as one group, with 18 pixels for the chevron part. With a
        // width of 300 and a word of 52, `left` is 150 - 35 = 115. The left line ends at 107, the
        // chevron is centred at 179 and the right line starts at 193, which leaves 8 pixels clear
        // on both sides of the group.
        const int left = middle - (textWidth + 18) / 2;
        p.setPen(QPen(borderColor(isDarkTheme()), 1));
        p.drawLine(QPointF(0, height() / 2.0), QPointF(left - 8, height() / 2.0));
        p.drawLine(QPointF(left + textWidth + 26, height() / 2.0), QPointF(width(), height() / 2.0));
        p.setPen(style.color);
        p.drawText(QRectF(left, 0, textWidth + 2, height()), Qt::AlignVCenter, label);
        p.save();
        // The origin moves to the chevron's centre before the rotation, so it turns in place; save
        // and restore keep that transform from later drawing.
        p.translate(left + textWidth + 12, height() / 2.0);
        p.rotate(angle());
        paintGlyph(p, QRectF(-6, -6, 12, 12), glyph::kChevronDown, style.color);
        p.restore();
    }
    void tapped(QMouseEvent*) override { onTap_(); }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) return onTap_();
        PointerControl::keyPressEvent(event);
    }

private:
    // The animation has no valid value before it is set up for the first time; that counts as 0,
    // the chevron pointing down.
    double angle() const { return turn_.currentValue().isValid() ? turn_.currentValue().toDouble() : 0.0; }
    std::function<void()> onTap_;
    QVariantAnimation turn_;
};

// A framed box of its own colour behind a section.
class FramedBox : public Themed<QWidget> {
public:
    using Themed<QWidget>::Themed;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        // The inset is half the border's width of 0.5, so a stroke centred on the edge stays
        // inside the widget.
        paintBox(p, QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, dark ? QColor(0x2D, 0x2D, 0x2D) : Qt::white,
                 borderColor(dark), 0.5);
    }
};

TextLabel* caption(const QString& text, QWidget* parent, bool strong = false) {
    auto* label = new TextLabel(text, parent);
    auto& theme = themeManagerOf(parent);
    label->setStyle(strong ? AppTextStyles::fluentBodyStrong(theme) : AppTextStyles::fluentCaption(theme));
    return label;
}

}  // namespace

// The order matters: the pending bloc comes first because the status card in the main view takes
// its pointer, then both views, then the signal connections and the first refresh. The load is
// requested after connecting so that its result isn't missed.
SyncDialog::SyncDialog(std::int64_t workspaceId, SyncDialogServices services, QWidget* parent)
    : ContentDialog(QStringLiteral("Sync"), parent), workspaceId_(workspaceId), services_(std::move(services)) {
    setObjectName(QStringLiteral("syncDialog"));
    setBarrierDismissible(false);
    useOwnTitleBar();
    setPanelSize(QSize(550, 500));
    pending_ = std::make_unique<PendingChangesBloc>(
        PendingChangesBlocDependencies{.database = services_.database,
                                       .onEnvironmentsChanged =
                                           [reload = services_.reloadEnvironments, id = workspaceId_] {
                                               // The closure holds its own copy of the reload
                                               // function and the workspace id, and does nothing if
                                               // no function was supplied.
                                               if (reload) reload(id);
                                           },
                                       .collections = services_.collections,
                                       .environments = services_.environments,
                                       .clock = services_.clock});

    auto* body = new QWidget;
    auto* column = columnOf(body, 0);
    titleBar_ = new DialogTitleBar(
        QStringLiteral("Sync"), [this] { closeWith(false); }, nullptr, body);
    titleBar_->setObjectName(QStringLiteral("syncDialogTitle"));
    if (auto* close = titleBar_->closeButton())
        named(close, QStringLiteral("syncDialogClose"), QStringLiteral("Close"));
    column->addWidget(titleBar_);
    stack_ = new QStackedWidget(body);
    // The order of adding fixes the page numbers used elsewhere: 0 is the main view, 1 the list of
    // changes.
    stack_->addWidget(buildMainView());
    stack_->addWidget(buildAllChangesView());
    column->addWidget(stack_, 1);
    setContent(body);

    // Seeded before the first onSyncState so that opening the dialog during a run isn't taken for
    // a change, while the end of that run still is.
    wasSyncing_ = isSyncing();
    connect(services_.sync, &BlocBase::changed, this, [this] { onSyncState(); });
    connect(pending_.get(), &BlocBase::changed, this, [this] { onPendingState(); });
    pending_->add(LoadPendingChanges{workspaceId_});
    // Called by hand because no signal has to arrive for the state that already exists; these two
    // calls give the widgets their first content.
    onSyncState();
    onPendingState();
}

SyncDialog::~SyncDialog() {
    // The timer's callback captures `this` and reads other members, so the timer is let go before
    // they are destroyed.
    tick_.reset();
}

// The dialog lives on the stack and exec() blocks until it closes, so its pending-changes bloc
// exists just for that time.
void SyncDialog::show(QWidget* context, SyncDialogServices services, std::int64_t workspaceId) {
    ModalDialog<SyncDialog> dialog(workspaceId, std::move(services), context);
    dialog.exec();
}

bool SyncDialog::isSyncing() const {
    return std::holds_alternative<SyncInProgress>(services_.sync->state());
}

// Offline can show up in two ways: as a state of its own, or as a flag in the data common to the
// sync states.
bool SyncDialog::isOffline() const {
    return std::holds_alternative<SyncOffline>(services_.sync->state()) || syncBase(services_.sync->state()).isOffline;
}

bool SyncDialog::showsAllChanges() const {
    return stack_->currentIndex() == 1;
}

QString SyncDialog::titleText() const {
    return showsAllChanges() ? QStringLiteral("Pending Changes") : QStringLiteral("Sync");
}

// Switches the page, puts in a title bar with the new name and fills the list from the present
// state. The new bar takes its parent from the old one, so the old one has to be in place until
// the swap is done.
void SyncDialog::navigateToAllChanges() {
    stack_->setCurrentIndex(1);
    // The title bar reads the view's name.
    auto* column = static_cast<QVBoxLayout*>(titleBar_->parentWidget()->layout());
    auto* next = new DialogTitleBar(
        QStringLiteral("Pending Changes"), [this] { closeWith(false); }, nullptr, titleBar_->parentWidget());
    next->setObjectName(QStringLiteral("syncDialogTitle"));
    if (auto* close = next->closeButton()) named(close, QStringLiteral("syncDialogClose"), QStringLiteral("Close"));
    delete column->replaceWidget(titleBar_, next);  // the layout hands back the old one's item
    // Deletion waits for the event loop, and `titleBar_` moves on at once so that later calls work
    // with the new bar.
    titleBar_->deleteLater();
    titleBar_ = next;
    rebuildAllChanges();
}

// The reverse of navigateToAllChanges. The preview needs no rebuild, because onPendingState keeps
// it current while the other page is shown. No event is sent, so going back does not itself clear
// the selection.
void SyncDialog::navigateBack() {
    stack_->setCurrentIndex(0);
    auto* column = static_cast<QVBoxLayout*>(titleBar_->parentWidget()->layout());
    auto* next = new DialogTitleBar(
        QStringLiteral("Sync"), [this] { closeWith(false); }, nullptr, titleBar_->parentWidget());
    next->setObjectName(QStringLiteral("syncDialogTitle"));
    if (auto* close = next->closeButton()) named(close, QStringLiteral("syncDialogClose"), QStringLiteral("Close"));
    delete column->replaceWidget(titleBar_, next);  // the layout hands back the old one's item
    titleBar_->deleteLater();
    titleBar_ = next;
}

// ---- main view ----

QWidget* SyncDialog::buildMainView() {
    // Builds the fixed frame of the first page. The preview box gets just an empty layout here,
    // which rebuildPreview fills; the other changing parts are kept in members for the refresh
    // methods.
    main_ = new QWidget;
    auto* column = columnOf(main_, 0);
    mainScroll_ = new QScrollArea(main_);
    mainScroll_->setFocusPolicy(Qt::NoFocus);
    mainScroll_->setObjectName(QStringLiteral("syncMainScroll"));
    mainScroll_->setWidgetResizable(true);
    mainScroll_->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(16, 12, 16, 12);
    inner->setSpacing(0);
    card_ = new SyncStatusCard(*services_.sync, pending_.get(), *services_.clock, content);
    inner->addWidget(card_);
    inner->addSpacing(12);
    preview_ = new FramedBox(content);
    preview_->setObjectName(QStringLiteral("pendingPreview"));
    auto* previewColumn = new QVBoxLayout(preview_);
    previewColumn->setContentsMargins(12, 10, 12, 10);
    previewColumn->setSpacing(4);
    inner->addWidget(preview_);
    inner->addSpacing(12);
    autoSync_ = buildAutoSyncSection(content);
    inner->addWidget(autoSync_);
    inner->addSpacing(4);
    inner->addWidget(buildAdvancedSection(content));
    inner->addStretch(1);
    mainScroll_->setWidget(content);
    // The stretch gives spare height to the scroll area, so the button row below it stays in view
    // however long the content is.
    column->addWidget(mainScroll_, 1);

    mainActions_ = new QWidget(main_);
    auto* actions = new QHBoxLayout(mainActions_);
    actions->setContentsMargins(16, 10, 16, 14);
    actions->addStretch(1);
    // These properties hold until refreshActions replaces them at the end of the constructor. The
    // event sent must match the one set there.
    syncNow_ = makeButton(
        QStringLiteral("Sync Now"), ButtonVariant::primary, ButtonSize::medium,
        [this] {
            services_.sync->add(SyncRequested{true, std::nullopt, true, false});
        },
        glyph::kSync, mainActions_);
    named(syncNow_, QStringLiteral("syncNowButton"), QStringLiteral("Sync Now"));
    actions->addWidget(syncNow_);
    column->addWidget(mainActions_);
    return main_;
}

QWidget* SyncDialog::buildAutoSyncSection(QWidget* parent) {
    auto* box = new FramedBox(parent);
    box->setObjectName(QStringLiteral("autoSyncSection"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new GlyphView(glyph::kRecent, 14, box));
    header->addWidget(caption(QStringLiteral("Auto-Sync"), box, true));
    header->addStretch(1);
    countdown_ = named(caption({}, box), QStringLiteral("autoSyncCountdown"), {});
    header->addWidget(countdown_);
    column->addLayout(header);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    // `chips_` follows the order of autoSyncOptions(), and refreshAutoSync pairs the two by index.
    // The chips start unselected because the stored interval isn't known yet.
    for (const auto& option : autoSyncOptions()) {
        auto* chip = new ChipButton(
            option.label, false, [this, s = option.seconds] { selectInterval(s); }, box);
        // Spaces are dropped from the label for the object name: a label "5 min" would give
        // "autoSyncChip_5min".
        chip->setObjectName(QStringLiteral("autoSyncChip_") +
                            QString(option.label).replace(QLatin1Char(' '), QString()));
        chips_.push_back(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    lastSyncedRow_ = new QWidget(box);
    auto* last = rowOf(lastSyncedRow_, 6);
    last->addWidget(new GlyphView(glyph::kCheckMark, 12, lastSyncedRow_));
    lastSynced_ = named(caption({}, lastSyncedRow_), QStringLiteral("lastSyncedText"), {});
    last->addWidget(lastSynced_, 1);
    column->addWidget(lastSyncedRow_);
    // The section takes no space until the stored interval has been read.
    box->setVisible(false);
    // Runs once control is back in the event loop, after the constructor. With `this` as context
    // the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] {
        const auto stored = services_.preferences->getInt(SyncBloc::kIntervalKey);
        // A missing, zero or negative stored value counts as no interval.
        interval_ = stored && *stored > 0 ? stored : std::nullopt;
        // Must be set before the refresh, which returns early without it and would leave the
        // section hidden.
        intervalLoaded_ = true;
        refreshAutoSync();
        startTickWatcher();
    });
    return box;
}

QWidget* SyncDialog::buildAdvancedSection(QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* column = columnOf(section, 8);
    advancedHeader_ = new AdvancedHeader(
        [this] {
            expanded_ = !expanded_;
            // The header is kept under a more general type, so the cast is needed to reach
            // setExpanded. The closure may use `advancedContent_`, created further down, because
            // it runs on a click and not during building.
            static_cast<AdvancedHeader*>(advancedHeader_)->setExpanded(expanded_);
            advancedContent_->setVisible(expanded_);
            if (expanded_)
                QTimer::singleShot(0, this, [this] {
                    mainScroll_->verticalScrollBar()->setValue(mainScroll_->verticalScrollBar()->maximum());
                });
        },
        section);
    named(advancedHeader_, QStringLiteral("advancedHeader"), QStringLiteral("Advanced"));
    column->addWidget(advancedHeader_);
    advancedContent_ = new QWidget(section);
    auto* row = rowOf(advancedContent_, 8);
    push_ = named(new CompactActionButton({QStringLiteral("Push"), std::nullopt, QStringLiteral("cloud_arrow_up"),
                                           [this] { services_.sync->add(PushOnlyRequested{}); }},
                                          advancedContent_),
                  QStringLiteral("pushOnlyButton"), QStringLiteral("Push"));
    pull_ = named(
        new CompactActionButton(
            {QStringLiteral("Pull"), glyph::kCloudDownload, {}, [this] { services_.sync->add(PullOnlyRequested{}); }},
            advancedContent_),
        QStringLiteral("pullOnlyButton"), QStringLiteral("Pull"));
    discardAll_ =
        named(new CompactActionButton(
                  {QStringLiteral("Discard All"), glyph::kDelete, {}, [this] { confirmDiscardAll(); }, true, true},
                  advancedContent_),
              QStringLiteral("discardAllButton"), QStringLiteral("Discard All"));
    row->addWidget(push_);
    row->addWidget(pull_);
    row->addWidget(discardAll_);
    row->addStretch(1);
    advancedContent_->setVisible(false);
    column->addWidget(advancedContent_);
    return section;
}

// Compares the new state with `wasSyncing_` to find the start and end of a run. Idle to running
// rebuilds the lists; running to idle does that and also requests a fresh load; an update within a
// run refreshes just the buttons and texts. The old value must be read before it is overwritten.
void SyncDialog::onSyncState() {
    const bool syncing = isSyncing();
    // After every run, whatever its outcome, the list is read again.
    if (wasSyncing_ && !syncing) pending_->add(LoadPendingChanges{workspaceId_});
    const bool changed = wasSyncing_ != syncing;
    wasSyncing_ = syncing;
    refreshActions();
    refreshAdvanced();
    refreshAutoSync();
    // The rows are rebuilt at both edges because their discard and selection handlers are left out
    // during a run. Skipping this for updates in between spares the lists needless rebuilding.
    if (changed) {
        rebuildPreview();
        rebuildAllChanges();
    }
}

// The push and discard buttons depend on whether items exist, so they are refreshed along with
// both lists. The second page is rebuilt even when hidden, which keeps it ready for navigation.
void SyncDialog::onPendingState() {
    rebuildPreview();
    refreshAdvanced();
    rebuildAllChanges();
}

// Fills a fresh set of properties on each call, so nothing from the previous state lingers. During
// a run the button gets no press handler; offline it keeps its label but is disabled.
void SyncDialog::refreshActions() {
    ButtonProps props;
    props.variant = ButtonVariant::primary;
    props.size = ButtonSize::medium;
    if (isSyncing()) {
        props.text = QStringLiteral("Syncing...");
        props.isLoading = true;
    } else {
        props.text = QStringLiteral("Sync Now");
        props.icon = glyph::kSync;
        props.isDisabled = isOffline();
        props.onPressed = [this] { services_.sync->add(SyncRequested{true, std::nullopt, true, false}); };
    }
    // The accessible name is set first because the next line moves the properties away.
    syncNow_->setAccessibleName(props.text);
    syncNow_->setProps(std::move(props));
}

// Rebuilds the box from nothing in one of three forms: a ring while loading, a header with a note
// when there are no items, or a header with up to three rows.
void SyncDialog::rebuildPreview() {
    auto* column = preview_->layout();
    clearLayout(column);
    // The link it pointed to is now waiting for deletion, and not every path below creates a new
    // one.
    viewAll_ = nullptr;
    const auto& state = pending_->state();
    if (state.isLoading) {
        auto* ring = new ProgressRing(16, preview_);
        ring->setObjectName(QStringLiteral("pendingPreviewLoading"));
        column->addWidget(ring);
        column->setAlignment(ring, Qt::AlignCenter);
        return;
    }
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(caption(QStringLiteral("Pending Changes"), preview_, true));
    if (!state.items.empty()) {
        auto* count =
            new StatusPill(QString::number(state.items.size()), StatusPillVariant::info, std::nullopt, false, preview_);
        count->setObjectName(QStringLiteral("pendingCountPill"));
        header->addWidget(count);
    }
    header->addStretch(1);
    // addLayout belongs to the box layout and not to QLayout, hence the cast.
    static_cast<QVBoxLayout*>(column)->addLayout(header);
    if (state.items.empty()) {
        auto* none = new QWidget(preview_);
        auto* row = rowOf(none, 6);
        auto* check = new GlyphView(glyph::kCompleted, 14, none);
        check->setColor(toneColor(StatusTone::success, theme()));
        row->addWidget(check);
        row->addWidget(named(caption(QStringLiteral("No pending changes"), none), QStringLiteral("noPendingChanges"),
                             QStringLiteral("No pending changes")));
        row->addStretch(1);
        column->addWidget(none);
        return;
    }
    const bool syncing = isSyncing();
    // Three items show three rows and no link; five show the first three and "View all 5 changes".
    for (std::size_t i = 0; i < std::min<std::size_t>(3, state.items.size()); ++i) {
        const auto& item = state.items[i];
        PendingChangeRow::Props props;
        props.item = item;
        // The handler keeps the item's id and not a reference, since the list may have changed by
        // the time it is pressed. During a run it stays unset.
        if (!syncing) props.onDiscard = [this, id = item.id] { pending_->add(DiscardChange{id}); };
        column->addWidget(new PendingChangeRow(std::move(props), preview_));
    }
    if (state.items.size() > 3) {
        const auto text = QStringLiteral("View all %1 changes").arg(state.items.size());
        auto* link = new TextAction(
            text, [this] { navigateToAllChanges(); }, preview_);
        link->setTrailingGlyph(glyph::kChevronRight);
        viewAll_ = named(link, QStringLiteral("viewAllChanges"), text);
        column->addWidget(link);
    }
}

// Looks at direct children of the box. Rows removed by clearLayout have lost their parent, so they
// are not found even before their deletion.
std::vector<PendingChangeRow*> SyncDialog::previewRows() const {
    std::vector<PendingChangeRow*> rows;
    for (auto* w : preview_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (auto* r = dynamic_cast<PendingChangeRow*>(w)) rows.push_back(r);
    return rows;
}

// Push and Discard All need both a count above zero in the sync state and items in the loaded
// list, two sources that can briefly differ. Pull needs neither. Offline with two pending changes,
// Push and Pull are off while Discard All stays on.
void SyncDialog::refreshAdvanced() {
    const auto& sync = services_.sync->state();
    const bool syncing = isSyncing();
    const bool offline = isOffline();
    const bool hasItems = !pending_->state().items.empty();
    const bool pendingCount = syncBase(sync).pendingChangesCount > 0;
    push_->setEnabledAction(pendingCount && !syncing && !offline && hasItems);
    pull_->setEnabledAction(!syncing && !offline);
    discardAll_->setEnabledAction(pendingCount && !syncing && hasItems);
}

// Brings the chips, the countdown and the last-synced row in line with the fields. It is called
// from sync updates, timer ticks and interval choices, and does nothing until the stored interval
// has been read.
void SyncDialog::refreshAutoSync() {
    if (!intervalLoaded_) return;
    autoSync_->setVisible(true);
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        // An empty interval matches an option without seconds. A stored value that equals none of
        // the options leaves the chips unselected.
        const bool selected = autoSyncOptions()[i].seconds == interval_;
        // Chips that are already right are kept, so moving from one option to another replaces
        // just those two and a plain countdown tick replaces none.
        if (chips_[i]->isSelected() == selected) continue;
        auto* old = chips_[i];
        auto* chip = new ChipButton(
            old->label(), selected, [this, s = autoSyncOptions()[i].seconds] { selectInterval(s); },
            old->parentWidget());
        chip->setObjectName(old->objectName());
        // The new chip takes the old one's place in the Tab order too, and the keys it held.
        placeFocusChainAfter(old, chip);
        // The focus is read while the old chip is still in place, then passed on, so a keyboard
        // user doesn't lose their position by choosing an interval.
        const bool focused = old->hasFocus();
        delete old->parentWidget()->layout()->replaceWidget(old, chip);
        if (focused) chip->setFocus(Qt::TabFocusReason);
        // Deletion is deferred because the old chip's own click handler may be what led here,
        // through selectInterval.
        old->deleteLater();
        chips_[i] = chip;
    }
    // The countdown shows just with an interval set and time left, so it disappears at zero
    // instead of reading as an empty wait.
    const bool counting = interval_ && secondsRemaining_ > 0;
    countdown_->setVisible(counting);
    countdown_->setText(counting ? QStringLiteral("Next in ") + formatCountdown(secondsRemaining_) : QString());
    const auto& last = syncBase(services_.sync->state()).lastSyncTime;
    lastSyncedRow_->setVisible(last.has_value());
    if (last) lastSynced_->setText(lastSyncedAtText(*last));
}

// Stores the choice, tells the sync bloc to start or stop, and restarts the countdown. No value
// means off: the key is removed, so the next dialog reads no interval. `interval_` must change
// before startTickWatcher, which decides from it whether to run a timer.
void SyncDialog::selectInterval(std::optional<std::int64_t> seconds) {
    if (seconds)
        services_.preferences->setInt(SyncBloc::kIntervalKey, *seconds);
    else
        services_.preferences->remove(SyncBloc::kIntervalKey);
    interval_ = seconds;
    if (seconds)
        services_.sync->add(StartPeriodicSync{std::chrono::seconds(*seconds)});
    else
        services_.sync->add(StopPeriodicSync{});
    startTickWatcher();
}

void SyncDialog::startTickWatcher() {
    // The old timer goes first, so at most one runs however often the interval is changed.
    tick_.reset();
    if (interval_ && *interval_ != 0) {
        // Computed at once so that the countdown doesn't wait a second for the first tick.
        refreshSecondsRemaining();
        tick_ = services_.timers->startRepeating(std::chrono::seconds(1), [this] { refreshSecondsRemaining(); });
    } else {
        secondsRemaining_ = 0;
    }
    // Needed even when refreshSecondsRemaining found nothing new: the number of seconds may be the
    // same while the selected chip or the interval has changed.
    refreshAutoSync();
}

void SyncDialog::refreshSecondsRemaining() {
    // Worked out from the planned time and the clock on each tick instead of counting down by one,
    // so a late or missed tick corrects itself. An unchanged result skips the refresh.
    const auto next = secondsRemaining(interval_, services_.coordinator->nextPeriodicSyncAt(), services_.clock->now());
    if (next == secondsRemaining_) return;
    secondsRemaining_ = next;
    refreshAutoSync();
}

QString SyncDialog::countdownText() const {
    // isVisibleTo asks whether the label would show if the section did, so the answer doesn't
    // depend on the dialog being on screen.
    return countdown_->isVisibleTo(autoSync_) ? countdown_->text() : QString();
}

QString SyncDialog::lastSyncedText() const {
    // The row is asked and not the label, because refreshAutoSync hides the row as a whole.
    return lastSyncedRow_->isVisibleTo(autoSync_) ? lastSynced_->text() : QString();
}

// Opening the prompt changes nothing; the event is sent when the positive button is pressed, and
// it names the workspace and not single items.
void SyncDialog::confirmDiscardAll() {
    ActionDialogArgs args;
    args.title = QStringLiteral("Discard All Changes");
    args.message = QStringLiteral(
        "This will discard all pending changes. Locally created items will be deleted and modified items will revert "
        "to their last synced state.\n\nThis action cannot be undone.");
    args.positiveButtonText = QStringLiteral("Discard All");
    args.positiveButtonVariant = ButtonVariant::danger;
    args.barrierDismissible = false;
    args.onPositivePressed = [this] { pending_->add(DiscardAllChanges{workspaceId_}); };
    CommonActionDialog::show(this, std::move(args));
}

// ---- all changes ----

QWidget* SyncDialog::buildAllChangesView() {
    // Splits the page into a body that rebuildAllChanges empties and refills, and an action row
    // outside it, so Back and Discard survive the rebuilds.
    all_ = new QWidget;
    auto* column = columnOf(all_, 0);
    allBody_ = new QWidget(all_);
    auto* bodyColumn = new QVBoxLayout(allBody_);
    bodyColumn->setContentsMargins(16, 8, 16, 8);
    bodyColumn->setSpacing(0);
    column->addWidget(allBody_, 1);
    allActions_ = new QWidget(all_);
    auto* actions = new QHBoxLayout(allActions_);
    actions->setContentsMargins(16, 10, 16, 14);
    actions->addStretch(1);
    back_ = makeButton(
        QStringLiteral("Back"), ButtonVariant::secondary, ButtonSize::medium, [this] { navigateBack(); }, std::nullopt,
        allActions_);
    named(back_, QStringLiteral("allChangesBack"), QStringLiteral("Back"));
    actions->addWidget(back_);
    // Created without text, since the label carries the selection count and is set on each
    // rebuild.
    discardSelected_ = makeButton(
        {}, ButtonVariant::danger, ButtonSize::medium, [this] { confirmDiscardSelected(); }, glyph::kDelete,
        allActions_);
    discardSelected_->setObjectName(QStringLiteral("discardSelectedButton"));
    actions->addSpacing(8);
    actions->addWidget(discardSelected_);
    column->addWidget(allActions_);
    return all_;
}

// Rebuilds the second page from the pending state: first the Discard button, then either the empty
// note or the toolbar and grouped list. It runs on each pending change, a toggled selection
// included, so the widgets hold no selection of their own.
void SyncDialog::rebuildAllChanges() {
    auto* column = allBody_->layout();
    clearLayout(column);
    // These widgets are on their way to deletion. The accessors below test `groups_` and
    // `toolbar_`, so the pointers must be cleared before the early return for an empty list.
    allEmpty_ = nullptr;
    toolbar_ = nullptr;
    selectAll_ = nullptr;
    groups_ = nullptr;
    const auto& state = pending_->state();
    const bool syncing = isSyncing();
    // The Discard button of the action area.
    ButtonProps discard;
    discard.variant = ButtonVariant::danger;
    discard.size = ButtonSize::medium;
    discard.icon = glyph::kDelete;
    discard.text = QStringLiteral("Discard %1").arg(state.selectionCount());
    discard.isDisabled = syncing;
    discard.onPressed = [this] { confirmDiscardSelected(); };
    discardSelected_->setAccessibleName(discard.text);
    discardSelected_->setProps(std::move(discard));
    // Settled before the empty-list return, so that discarding the last item also hides the
    // button.
    discardSelected_->setVisible(state.hasSelection());

    if (state.items.empty()) {
        allEmpty_ = new QWidget(allBody_);
        allEmpty_->setObjectName(QStringLiteral("allChangesEmpty"));
        auto* empty = columnOf(allEmpty_, 6);
        empty->addStretch(1);
        auto* check = new GlyphView(glyph::kCompleted, 40, allEmpty_);
        check->setColor(toneColor(StatusTone::success, theme()));
        empty->addWidget(check, 0, Qt::AlignHCenter);
        auto* title = caption(QStringLiteral("No pending changes"), allEmpty_, true);
        title->setAlignment(Qt::AlignCenter);
        empty->addWidget(title);
        auto* note = caption(QStringLiteral("All changes have been synced"), allEmpty_);
        note->setAlignment(Qt::AlignCenter);
        empty->addWidget(note);
        empty->addStretch(1);
        column->addWidget(allEmpty_);
        return;
    }
    toolbar_ = new FramedBox(allBody_);
    toolbar_->setObjectName(QStringLiteral("selectionToolbar"));
    auto* bar = new QHBoxLayout(toolbar_);
    bar->setContentsMargins(10, 6, 10, 6);
    selection_ = named(caption(state.hasSelection() ? QStringLiteral("%1 selected").arg(state.selectionCount())
                                                    : QStringLiteral("No items selected"),
                               toolbar_),
                       QStringLiteral("selectionCount"), {});
    bar->addWidget(selection_, 1);
    const bool all = state.isAllSelected();
    // The same action selects or deselects. The closure may fix `all` at this point because a new
    // state rebuilds the toolbar and with it the action.
    selectAll_ = new TextAction(
        all ? QStringLiteral("Deselect All") : QStringLiteral("Select All"),
        [this, all] {
            if (all)
                pending_->add(DeselectAllItems{});
            else
                pending_->add(SelectAllItems{});
        },
        toolbar_);
    selectAll_->setObjectName(QStringLiteral("selectAllAction"));
    selectAll_->setAction(selectAll_->text(), !syncing);
    bar->addWidget(selectAll_);
    column->addWidget(toolbar_);
    auto* divider = new QWidget(allBody_);
    divider->setFixedHeight(8);
    column->addWidget(divider);

    auto* scroll = new QScrollArea(allBody_);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("allChangesList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    groups_ = new QWidget;
    auto* list = new QVBoxLayout(groups_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // Sets the order and headings of the groups. Items are matched by their kind, so a kind
    // without an entry here gets no row.
    static const std::pair<const char*, const char*> kGroups[] = {{"Collections", "collection"},
                                                                  {"Folders", "folder"},
                                                                  {"Requests", "request"},
                                                                  {"Environments", "environment"},
                                                                  {"Variables", "variable"}};
    bool first = true;
    for (const auto& [title, kind] : kGroups) {
        // The pointers lead into the bloc's item list and are used just within this pass; the row
        // handlers copy the id instead.
        std::vector<const PendingChangeItem*> members;
        for (const auto& item : state.items)
            if (item.kind == kind) members.push_back(&item);
        // Empty groups get no heading. One folder and two requests give "Folders (1)" and
        // "Requests (2)", with the gap between them and none above the first.
        if (members.empty()) continue;
        if (!first) list->addSpacing(8);
        first = false;
        auto* heading = caption(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(title)).arg(members.size()), groups_);
        heading->setObjectName(QStringLiteral("groupHeading_") + QString::fromUtf8(kind));
        list->addWidget(heading);
        for (const auto* item : members) {
            PendingChangeRow::Props props;
            props.item = *item;
            props.selectionMode = true;
            props.selected = state.isSelected(item->id);
            // During a run the rows get neither handler; the rebuild at its end in onSyncState
            // puts them back.
            if (!syncing) {
                props.onToggle = [this, id = item->id] { pending_->add(ToggleItemSelection{id}); };
                props.onDiscard = [this, id = item->id] { pending_->add(DiscardChange{id}); };
            }
            list->addWidget(new PendingChangeRow(std::move(props), groups_));
        }
    }
    list->addStretch(1);
    // The scroll area takes ownership of the list, so clearing the body later removes both
    // together.
    scroll->setWidget(groups_);
    column->addWidget(scroll);
}

std::vector<PendingChangeRow*> SyncDialog::allChangesRows() const {
    // There is no list while nothing is pending, and the result is then empty.
    if (!groups_) return {};
    std::vector<PendingChangeRow*> rows;
    for (auto* w : groups_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (auto* r = dynamic_cast<PendingChangeRow*>(w)) rows.push_back(r);
    return rows;
}

QString SyncDialog::selectionText() const {
    // rebuildAllChanges clears `toolbar_` but not `selection_`, so the toolbar tells whether the
    // label still exists.
    return selection_ && toolbar_ ? selection_->text() : QString();
}

// Rows and headings share one parent, so the headings are picked out by type and object name. They
// come in the order they were created, that of the group table.
std::vector<QString> SyncDialog::groupHeadings() const {
    std::vector<QString> out;
    if (!groups_) return out;
    for (auto* w : groups_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (auto* label = dynamic_cast<TextLabel*>(w);
            label && label->objectName().startsWith(QStringLiteral("groupHeading_")))
            out.push_back(label->text());
    return out;
}

void SyncDialog::confirmDiscardSelected() {
    // The count is taken once for the title and button: 1 gives "Discard 1 Change", 3 gives
    // "Discard 3 Changes". The event carries no ids, so what is discarded is the selection held by
    // the bloc when the button is pressed.
    const auto n = pending_->state().selectionCount();
    ActionDialogArgs args;
    args.title = QStringLiteral("Discard %1 Change%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
    args.message = QStringLiteral(
        "This will discard the selected pending changes. Locally created items will be deleted and modified items "
        "will revert to their last synced state.\n\nThis action cannot be undone.");
    args.positiveButtonText = QStringLiteral("Discard %1").arg(n);
    args.positiveButtonVariant = ButtonVariant::danger;
    args.barrierDismissible = false;
    args.onPositivePressed = [this] { pending_->add(DiscardSelectedChanges{}); };
    CommonActionDialog::show(this, std::move(args));
}

}  // namespace tolvo
