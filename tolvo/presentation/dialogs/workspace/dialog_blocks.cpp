/*
 * Supplies the pieces the workspace dialogs are put together from: status colours, avatars,
 * badges, detail boxes, search rows and member cards, and the frame of the management dialogs.
 * That frame, ManagementDialog, switches between a list page and a details page. A list is drawn
 * by calling beginList(), then the add functions, then endList(), which also brings the keyboard
 * focus back. On the details page keepSection() decides whether the page on show may stay; if not,
 * the caller builds a new one and hands it to placeSection().
 */
#include "presentation/dialogs/workspace/dialog_blocks.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "presentation/dialogs/progress_ring.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/clear_layout.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/info_bar_notice.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/paint_helpers.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

namespace StatusColors {
// As in the colours that follow, the first value is for the dark theme and the second for the
// light one.
QColor success(bool dark) {
    return pick(dark, 0xFF54B054, 0xFF0F7B0F);
}
QColor warning(bool dark) {
    return pick(dark, 0xFFE8A317, 0xFFD4920A);
}
QColor error(bool dark) {
    return pick(dark, 0xFFFF6B6B, 0xFFD13438);
}
QColor neutral(bool dark) {
    return pick(dark, 0xFF9D9D9D, 0xFF5C5C5C);
}
QColor info(bool dark) {
    return pick(dark, 0xFF4FC3F7, 0xFF0078D4);
}
QColor purple(bool dark) {
    return pick(dark, 0xFFB388EB, 0xFF744DA9);
}
}  // namespace StatusColors

// Blanks are trimmed before the test, so a name of spaces falls through to the email: " ann" gives
// "A", an empty name with "bo@x" gives "B", and nothing in either gives "?".
QString initialOf(const std::string& name, const std::string& email) {
    const auto n = q(name).trimmed();
    if (!n.isEmpty()) return n.left(1).toUpper();
    const auto e = q(email).trimmed();
    if (!e.isEmpty()) return e.left(1).toUpper();
    return QStringLiteral("?");
}

MemberAvatar::MemberAvatar(QString letter, QString role, int size, QWidget* parent)
    : Themed<QWidget>(parent), letter_(std::move(letter)), role_(std::move(role)) {
    setFixedSize(size, size);
    setAccessibleName(letter_);
}

// The colour is looked up from the role on each paint, so it follows the theme at that moment. The
// letter is drawn at full strength over a circle of the same colour at 20% opacity.
void MemberAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = RoleColors::getRoleColor(role_, isDarkTheme());
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(color, 0.2));
    p.drawEllipse(QRectF(rect()));
    AppTextStyles::fluentBodyStrong(theme(), color).paint(p, QRectF(rect()), letter_, Qt::AlignCenter, false);
}

BadgeChip::BadgeChip(char32_t icon, QString text, QColor color, QWidget* parent)
    : Themed<QWidget>(parent), icon_(icon), text_(std::move(text)), color_(std::move(color)) {
    setAccessibleName(text_);
    setFixedHeight(22);
    // The constants add 34 to the measured text. paintEvent() puts the glyph from 8 to 20 and the
    // text from 24 on, in a width 26 less than the chip's. A text 40.6 wide gives a chip of 74 and
    // 48 for the text, which makes up for the fraction cut off here. Change both places together.
    setFixedWidth(static_cast<int>(style().measure(text_).width()) + 12 + 4 + 16 + 2);
}

// Used for measuring as well as painting, so the width fixed in the constructor matches the text
// as it is drawn.
TextStyle BadgeChip::style() const {
    return AppTextStyles::fluentCaption(theme(), color_).withWeight(500);
}

void BadgeChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBox(p, QRectF(rect()), 4, withOpacity(color_, isDarkTheme() ? 0.15 : 0.10));
    // The glyph is centred by hand for the fixed height: 5 above, 12 for the glyph and 5 below
    // make 22.
    paintGlyph(p, QRectF(8, 5, 12, 12), icon_, color_);
    style().paint(p, QRectF(24, 0, width() - 26, height()), text_);
}

// A bordered box of label-value rows, 44 high each.
QWidget* detailBox(QWidget* parent, const std::vector<std::tuple<char32_t, QString, QWidget*>>& rows) {
    // The theme is read once here and its colours go into style sheets as text, so a box already
    // built keeps them when the theme changes.
    auto& t = themeManagerOf(parent);
    const bool dark = t.isDark();
    auto* box = new QFrame(parent);
    // The style sheet selects by this name. Without it the border would also apply to the frames
    // inside, such as the rules between rows and the labels, since QLabel is a QFrame.
    box->setObjectName(QStringLiteral("detailBox"));
    box->setStyleSheet(QStringLiteral("QFrame#detailBox { border: 1px solid %1; border-radius: 8px; background: %2; }")
                           .arg(pick(dark, 0xFF505050, 0xFFE1DFDD).name(), pick(dark, 0xFF2D2D2D, 0xFFFFFFFF).name()));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& [icon, label, value] = rows[i];
        auto* row = new QWidget(box);
        row->setFixedHeight(44);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto* g = new GlyphView(icon, 16, row);
        g->setColor(t.accentColor().normal);
        g->setFixedSize(16, 16);
        line->addWidget(g);
        auto* l = styledLabel(label, AppTextStyles::fluentCaption(t), row);
        l->setFixedWidth(80);
        line->addWidget(l);
        // The row takes over the value widget, which therefore must not be null and is deleted
        // with the box.
        value->setParent(row);
        line->addWidget(value, 1);
        row->setAccessibleName(label);
        column->addWidget(row);
        // Rules go between rows and not after the last one: three rows get two rules.
        if (i + 1 < rows.size()) {
            auto* rule = new QFrame(box);
            rule->setFixedHeight(1);
            rule->setStyleSheet(
                QStringLiteral("background: %1; border: none;").arg(pick(dark, 0xFF505050, 0xFFE1DFDD).name()));
            column->addWidget(rule);
        }
    }
    return box;
}

QLabel* detailValueLabel(const QString& text, QWidget* parent, std::optional<QColor> color, int weight) {
    auto& t = themeManagerOf(parent);
    auto style = AppTextStyles::fluentBody(t).withWeight(weight);
    // Without a colour the label keeps the one of the body style.
    if (color) style = style.withColor(*color);
    auto* l = styledLabel(text, style, parent);
    l->setObjectName(QStringLiteral("detailValue"));
    return l;
}

QWidget* sectionHeadingRow(const QString& text, QWidget* parent, QWidget* trailing) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(styledLabel(text, AppTextStyles::fluentSubtitle(themeManagerOf(parent)).withSize(16), row));
    // The stretch pushes the optional trailing widget to the right edge; without one the heading
    // simply stays on the left.
    line->addStretch(1);
    if (trailing) line->addWidget(trailing);
    return row;
}

// Fills the owner with a scroll area and returns the column inside it, so callers add their
// content there and not to the owner. The owner must not have a layout yet, as a widget holds just
// one.
QVBoxLayout* scrollingColumn(QWidget* owner, const QMargins& margins, int spacing) {
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(owner);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    // Set after the page has its layout, so the scroll area knows the page's size from the start.
    scroll->setWidget(page);
    outer->addWidget(scroll);
    return column;
}

// Adds a scrolling part to an existing column and returns the widget whose layout takes the rows.
// The column must already belong to a widget, which becomes the parent, and the stretch factor
// gives the list the height left over.
QWidget* scrollingList(QVBoxLayout* column, int spacing) {
    auto* scroll = new QScrollArea(column->parentWidget());
    // Keeps the scroll area itself out of the tab order, so Tab goes straight to what it holds.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget;
    columnOf(host, spacing);
    scroll->setWidget(host);
    column->addWidget(scroll, 1);
    return host;
}

QWidget* glyphTile(char32_t icon, int size, int glyphSize, int radius, const QColor& color, const QColor& fill,
                   QWidget* parent) {
    auto* tile = new QFrame(parent);
    tile->setFixedSize(size, size);
    tile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: %2px;").arg(fill.name(QColor::HexArgb)).arg(radius));
    auto* g = new GlyphView(icon, glyphSize, tile);
    g->setColor(color);
    // Centres the glyph without a layout: a tile of 32 with a glyph of 16 gives 8 on each side. An
    // odd difference is rounded down, leaving the extra pixel on the right and at the bottom.
    const int inset = (size - glyphSize) / 2;
    g->setGeometry(inset, inset, glyphSize, glyphSize);
    return tile;
}

QWidget* cardDeleteButton(const QString& objectName, std::function<void()> onDelete, QWidget* parent) {
    auto* del = new GlyphButton(glyph::kDelete, 14, 6, parent);
    named(del, objectName, QStringLiteral("Delete"));
    del->setColor(StatusColors::error(themeManagerOf(parent).isDark()));
    // The button is the context of the connection, so the callback goes away with it. The callback
    // must hold a callable.
    QObject::connect(del, &QAbstractButton::clicked, del, [onDelete = std::move(onDelete)] { onDelete(); });
    return del;
}

QWidget* cardChevron(QWidget* parent) {
    auto* chevron = new GlyphView(glyph::kChevronRight, 12, parent);
    chevron->setColor(StatusColors::neutral(themeManagerOf(parent).isDark()));
    chevron->setFixedSize(14, 14);
    return chevron;
}

// Ends a card's line with an optional delete button and the chevron. It returns the button, or
// nullptr for an item that cannot be deleted, which is just what ManagementDialog::addCard()
// accepts as its last argument.
QWidget* addCardEnd(QHBoxLayout* line, QWidget* card, bool deletable, const QString& deleteName,
                    std::function<void()> onDelete) {
    QWidget* del = nullptr;
    if (deletable) {
        del = cardDeleteButton(deleteName, std::move(onDelete), card);
        line->addWidget(del);
    }
    line->addWidget(cardChevron(card));
    return del;
}

QWidget* noMembersFoundView(QWidget* parent) {
    auto* empty = new EmptyStateView(glyph::kSearch, QStringLiteral("No members found"),
                                     QStringLiteral("Try adjusting your search query"), parent);
    empty->setObjectName(QStringLiteral("noMembers"));
    return empty;
}

QWidget* sectionTitleRow(const QString& title, QWidget* badges, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* line = rowOf(header, 10);
    line->addWidget(styledLabel(title, AppTextStyles::fluentSubtitle(themeManagerOf(parent)), header));
    if (badges) line->addWidget(badges);
    line->addStretch(1);
    return header;
}

QLabel* countChip(const QString& text, const QColor& color, QWidget* parent) {
    auto& t = themeManagerOf(parent);
    auto* chip = styledLabel(text, AppTextStyles::fluentCaption(t, color).withWeight(600), parent);
    // Room for the rounded ends: with a radius of 10 the text would otherwise touch them.
    chip->setContentsMargins(8, 2, 8, 2);
    chip->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 10px;").arg(withOpacity(color, 0.15).name(QColor::HexArgb)));
    return chip;
}

// Builds the search field, an optional action and an empty slot, and returns the parts the caller
// needs later. The slot is meant for placeRefreshControl() and gets its layout here, as that
// function relies on one.
SearchRow searchRow(QWidget* parent, SearchRowProps props) {
    auto* row = new QWidget(parent);
    auto* line = rowOf(row, 8);
    TextFieldProps fieldProps;
    fieldProps.placeholder = props.placeholder;
    if (props.searchGlyph) fieldProps.prefix = new GlyphView(glyph::kSearch, 14);
    fieldProps.onChanged = std::move(props.onChanged);
    auto* field = named(new TextFieldWidget(fieldProps, row), props.objectName, props.placeholder);
    line->addWidget(field, 1);
    if (props.action)
        if (auto* action = props.action(row)) line->addWidget(action);
    auto* slot = new QWidget(row);
    // A fixed size keeps the search field from changing width when the slot's content changes
    // between a ring and a button.
    slot->setFixedSize(props.slotSize, props.slotSize);
    columnOf(slot, 0);
    line->addWidget(slot);
    return {row, field, slot};
}

// Puts either the progress ring or the refresh button into the slot and returns it. Clearing first
// means the slot can be filled again on each change of state without controls piling up; a control
// returned earlier must not be used after that.
QWidget* placeRefreshControl(QWidget* slot, bool refreshing, int padding, const QString& ringName,
                             const QString& buttonName, std::function<void()> onRefresh) {
    clearLayout(slot->layout());
    QWidget* control = nullptr;
    if (refreshing) {
        control = new ProgressRing(16, slot);
        control->setObjectName(ringName);
    } else {
        auto* refresh = new GlyphButton(glyph::kSync, 14, padding, slot);
        named(refresh, buttonName, QStringLiteral("Refresh"));
        refresh->setColor(themeManagerOf(slot).accentColor().normal);
        QObject::connect(refresh, &QAbstractButton::clicked, refresh,
                         [onRefresh = std::move(onRefresh)] { onRefresh(); });
        control = refresh;
    }
    slot->layout()->addWidget(control);
    return control;
}

// Only an empty name gives way to the email; the name is not trimmed first.
QString memberShownName(const std::string& name, const std::string& email) {
    return name.empty() ? q(email) : q(name);
}

// The needle has to be lower-case already, since only the name and email are lowered here: "ann"
// finds "Joanna", while "ANN" would find nobody. An empty needle matches everyone.
bool memberMatches(const QString& needle, const std::string& name, const std::string& email) {
    return needle.isEmpty() || q(name).toLower().contains(needle) || q(email).toLower().contains(needle);
}

QFrame* memberCardFrame(const QString& objectName, const QString& shown, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(objectName);
    card->setAccessibleName(shown);
    // The object name doubles as the style sheet's selector, which keeps the border off the labels
    // inside the card. It must therefore be a valid identifier there.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 8px; }")
                            .arg(objectName, pick(themeManagerOf(parent).isDark(), 0xFF3D3D3D, 0xFFE1DFDD).name()));
    auto* line = rowOf(card, 10);
    line->setContentsMargins(10, 8, 10, 8);
    return card;
}

// Appends to the row layout made by memberCardFrame(). A busy member gets a ring in place of the
// menu, so no second action can be started from the card; a member without actions gets nothing,
// and the result keeps its defaults.
MemberCardEnd addMemberCardEnd(QFrame* card, std::int64_t userId, bool busy, std::vector<PopupActionItem> items) {
    if (busy) {
        auto* ring = new ProgressRing(16, card);
        card->layout()->addWidget(ring);
        return {.ring = ring};
    }
    if (items.empty()) return {};
    auto* menu = new OverlayActionsMenu(std::move(items), themeManagerOf(card).isDark(), 160, 34, card);
    named(menu, QStringLiteral("memberActions_%1").arg(userId), QStringLiteral("Member actions"));
    if (auto* trigger = menu->trigger())
        named(trigger, QStringLiteral("memberActionsButton_%1").arg(userId), QStringLiteral("Member actions"));
    card->layout()->addWidget(menu);
    return {.menu = menu};
}

// The scope is a word that completes the question: "workspace" gives "from this workspace?". The
// removal callback is attached to the Remove button alone.
void confirmMemberRemoval(QWidget* parent, const std::string& userName, const QString& scope,
                          std::function<void()> onRemove) {
    ActionDialogArgs args;
    args.title = QStringLiteral("Remove Member");
    args.message = QStringLiteral("Are you sure you want to remove ") + q(userName) + QStringLiteral(" from this ") +
                   scope + QStringLiteral("?\n\nThis action cannot be undone.");
    args.positiveButtonText = QStringLiteral("Remove");
    args.positiveButtonVariant = ButtonVariant::danger;
    args.barrierDismissible = false;
    args.onPositivePressed = std::move(onRemove);
    CommonActionDialog::show(parent, std::move(args));
}

void updateSaveButton(ButtonWidget* save, bool saving, bool changed, std::function<void()> onSave) {
    // A null button is accepted, so callers need not check whether their page has one.
    if (!save) return;
    ButtonProps props = save->props();
    props.isLoading = saving;
    // The button gets its handler only when there is something to save and no save is running; in
    // the other cases an empty function replaces the one set before.
    props.onPressed = changed && !saving ? std::move(onSave) : std::function<void()>();
    save->setProps(props);
}

DangerZoneSection* placeDangerZone(QWidget* host, DangerZoneProps props, const QString& objectName) {
    // Replaces the section placed before, so the host, which needs a layout, holds one at a time.
    clearLayout(host->layout());
    auto* danger = new DangerZoneSection(std::move(props), host);
    danger->setObjectName(objectName);
    host->layout()->addWidget(danger);
    return danger;
}

// ---- the frame of the management dialogs

namespace {

constexpr std::chrono::seconds kNoticeTime{3};

}  // namespace

// Builds the frame once: a title host on top, the stack with the list and details pages, and the
// action row below. The base is initialised from names.title before names_ takes the strings over
// by move. timers_ is a reference and must outlive the dialog.
ManagementDialog::ManagementDialog(Names names, bool openedOnOne, TimerFactory& timers, Actions actions,
                                   QWidget* parent)
    : ContentDialog(names.title, parent),
      names_(std::move(names)),
      openedOnOne_(openedOnOne),
      timers_(timers),
      actions_(std::move(actions)) {
    setObjectName(names_.objectName);
    setAccessibleName(names_.title);
    setBarrierDismissible(false);
    useOwnTitleBar();
    setPanelSize(QSize(800, 600));

    auto* body = new QWidget;
    auto* column = columnOf(body, 0);
    titleHost_ = new QWidget(body);
    columnOf(titleHost_, 0);
    column->addWidget(titleHost_);
    views_ = new QStackedWidget(body);
    listPage_ = new QWidget;
    auto* listColumn = new QVBoxLayout(listPage_);
    listColumn->setContentsMargins(20, 12, 20, 8);
    auto* scroll = new QScrollArea(listPage_);
    scroll->setFocusPolicy(Qt::NoFocus);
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
    auto* splitLine = rowOf(split, 0);
    sidePanel_ = new QWidget(split);
    sidePanel_->setFixedWidth(200);
    columnOf(sidePanel_, 2)->setContentsMargins(8, 12, 8, 12);
    splitLine->addWidget(sidePanel_);
    auto* rule = new QFrame(split);
    rule->setFixedWidth(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(pick(isDarkTheme(), 0xFF3D3D3D, 0xFFE1DFDD).name()));
    splitLine->addWidget(rule);
    sectionHost_ = new QWidget(split);
    columnOf(sectionHost_, 0);
    splitLine->addWidget(sectionHost_, 1);
    detailsColumn->addWidget(split, 1);
    // A dialog opened on a single item has no list to return to, so it gets no Back button.
    if (!openedOnOne_) {
        auto* backRow = new QWidget(detailsPage_);
        auto* backLine = rowOf(backRow, 0);
        backLine->setContentsMargins(20, 0, 20, 0);
        backLine->addStretch(1);
        back_ = named(makeButton(
                          QStringLiteral("Back"), ButtonVariant::secondary, ButtonSize::small,
                          [this] { actions_.back(); }, glyph::kChevronLeft, backRow),
                      names_.backName, QStringLiteral("Back"));
        backLine->addWidget(back_);
        detailsColumn->addWidget(backRow);
    }
    views_->addWidget(detailsPage_);
    column->addWidget(views_, 1);

    // The row sits outside the stack, so changing the page does not hide it; showListView() does
    // that separately.
    actionRow_ = new QWidget(body);
    auto* actionLine = rowOf(actionRow_, 8);
    actionLine->setContentsMargins(20, 8, 20, 16);
    actionLine->addStretch(1);
    refresh_ = named(makeButton(
                         QStringLiteral("Refresh"), ButtonVariant::secondary, ButtonSize::small,
                         [this] { actions_.refresh(); }, glyph::kSync, actionRow_),
                     names_.refreshName, QStringLiteral("Refresh"));
    actionLine->addWidget(refresh_);
    create_ = named(makeButton(
                        QStringLiteral("Create"), ButtonVariant::primary, ButtonSize::small,
                        [this] { actions_.create(); }, glyph::kAdd, actionRow_),
                    names_.createName, QStringLiteral("Create"));
    actionLine->addWidget(create_);
    column->addWidget(actionRow_);
    setContent(body);
}

void ManagementDialog::showTitle(const QString& text) {
    if (titleBar_) {
        // The old bar disappears at once but is deleted on a later turn, so it stays valid should
        // one of its own handlers still be running.
        titleBar_->hide();
        titleBar_->deleteLater();
    }
    titleBar_ = new DialogTitleBar(
        text, [this] { closeWith(false); }, nullptr, titleHost_);
    titleBar_->setAccessibleName(text);
    titleHost_->layout()->addWidget(titleBar_);
}

void ManagementDialog::notice(const QString& text, InfoBarSeverity severity) {
    displayInfoBar(this, {.title = text, .severity = severity, .closable = false}, kNoticeTime, timers_);
}

QStringList ManagementDialog::cardNames() const {
    QStringList out;
    // The prefix tells cards from the status line and other children. Cards of the list before are
    // hidden while they wait for deletion and are left out; new cards are left out too until the
    // layout has shown them.
    for (auto* card : listContent_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (card->objectName().startsWith(names_.cardPrefix) && !card->isHidden()) out << card->accessibleName();
    return out;
}

QWidget* ManagementDialog::card(std::int64_t id) const {
    const auto it = cards_.find(id);
    return it == cards_.end() ? nullptr : it->second;
}

// Also nullptr for a card that was added without a delete button.
QWidget* ManagementDialog::deleteButton(std::int64_t id) const {
    const auto it = deleteButtons_.find(id);
    return it == deleteButtons_.end() ? nullptr : it->second;
}

// Opens a new drawing of the list: empties it, forgets the cards, status and offline flag, and
// sets the Refresh button. Content is added after this and endList() closes the round.
void ManagementDialog::beginList(bool refreshing) {
    // A list drawn anew (a refresh, a late answer) deletes the card the user is on: remember
    // which item it was, so that the keyboard stays there instead of falling out of the list. A
    // return still pending from the list before stays as it is.
    if (QWidget* focus = QApplication::focusWidget(); focus && listContent_->isAncestorOf(focus)) {
        std::optional<std::pair<std::int64_t, bool>> on;
        // Buttons are searched before cards because a delete button lies inside its card, which
        // would match as well. The flag in the pair records which of the two had the focus.
        for (const auto& [id, button] : deleteButtons_)
            if (button == focus) on = std::pair{id, true};
        for (const auto& [id, card] : cards_)
            if (!on && (card == focus || card->isAncestorOf(focus))) on = std::pair{id, false};
        if (on) focusedEntry_ = on;
    }
    // Must come after the search above, which compares the focused widget with the cards and
    // buttons about to go.
    clearLayout(listContent_->layout());
    cards_.clear();
    deleteButtons_.clear();
    ButtonProps rp = refresh_->props();
    rp.text = refreshing ? QStringLiteral("Refreshing...") : QStringLiteral("Refresh");
    rp.isLoading = refreshing;
    // While a refresh runs the button has no handler, so it cannot start another.
    rp.onPressed = refreshing ? std::function<void()>() : [this] { actions_.refresh(); };
    refresh_->setProps(rp);
    refresh_->setAccessibleName(rp.text);
    status_.clear();
    offline_ = false;
}

void ManagementDialog::addListLoading(const QString& text) {
    auto* block = new QWidget(listContent_);
    block->setFixedHeight(350);
    auto* bc = columnOf(block, 8);
    bc->addStretch(1);
    bc->addWidget(new ProgressRing(32, block), 0, Qt::AlignHCenter);
    // Without a text the ring stands alone and status_ stays blank, as beginList() left it.
    if (!text.isEmpty()) {
        auto* label = styledLabel(text, AppTextStyles::secondaryText(theme()), block);
        label->setAlignment(Qt::AlignCenter);
        bc->addWidget(label);
        status_ = text;
    }
    bc->addStretch(1);
    listContent_->layout()->addWidget(block);
}

void ManagementDialog::addEmptyList(QWidget* empty) {
    empty->setParent(listContent_);
    listContent_->layout()->addWidget(empty);
}

// Shows the offline banner or the line with the time of the last update, and notes the same in
// status_. When offline the time is not shown at all. Otherwise an updated value of "5 min ago"
// reads "Updated 5 min ago", and none reads "Not synced".
void ManagementDialog::addListStatus(bool offline, const std::optional<std::string>& updated) {
    const bool dark = isDarkTheme();
    auto* layout = listContent_->layout();
    if (offline) {
        offline_ = true;
        status_ = QStringLiteral("Offline");
        const QColor amber = StatusColors::warning(dark);
        auto* banner = tintedFrame(QStringLiteral("offlineBanner"), amber, 0.1, 0.3, listContent_);
        banner->setAccessibleName(QStringLiteral("Offline"));
        auto* bl = rowOf(banner, 6);
        bl->setContentsMargins(10, 6, 10, 6);
        bl->addWidget(coloredGlyph(glyph::kWarning, 12, 14, amber, banner));
        bl->addWidget(
            styledLabel(QStringLiteral("Offline"), AppTextStyles::fluentBody(theme(), amber).withWeight(500), banner));
        bl->addWidget(styledLabel(QStringLiteral("\u2022 Changes will sync when connected"),
                                  AppTextStyles::fluentCaption(theme(), amber), banner));
        bl->addStretch(1);
        layout->addWidget(banner);
        return;
    }
    status_ = updated ? QStringLiteral("Updated ") + q(*updated) : QStringLiteral("Not synced");
    auto* line = new QWidget(listContent_);
    auto* ll = rowOf(line, 6);
    auto* clock = new GlyphView(glyph::kClock, 12, line);
    clock->setColor(StatusColors::neutral(dark));
    clock->setFixedSize(14, 14);
    ll->addWidget(clock);
    auto* text = styledLabel(status_, AppTextStyles::fluentCaption(theme()), line);
    text->setObjectName(QStringLiteral("syncStatus"));
    ll->addWidget(text);
    ll->addStretch(1);
    layout->addWidget(line);
}

// Registers the card under its id, for lookups and for the return of the focus. Ids should be
// unique in a list: a repeated one replaces the entry, though both cards would be on show.
void ManagementDialog::addCard(std::int64_t id, QWidget* card, QWidget* deleteButton) {
    cards_[id] = card;
    if (deleteButton) deleteButtons_[id] = deleteButton;
    listContent_->layout()->addWidget(card);
}

void ManagementDialog::endList() {
    // The stretch takes the spare height, so a few cards stay at the top and do not spread out.
    static_cast<QVBoxLayout*>(listContent_->layout())->addStretch(1);
    if (!focusedEntry_) return;
    // The new cards show once the layout has placed them, on a later turn of the loop: the focus
    // goes back then, to the card of the same item in the latest list.
    QMetaObject::invokeMethod(
        this,
        [this, turn = ++restoreTurn_] {
            // Of several lists drawn before the loop turns, only the last may act: after two, the
            // first call carries turn 1, finds restoreTurn_ at 2 and leaves focusedEntry_ for the
            // second.
            if (turn != restoreTurn_ || !focusedEntry_) return;
            const auto [id, onDelete] = *focusedEntry_;
            // Cleared before the lookup, so an item that has vanished from the list is not sought
            // again in later ones.
            focusedEntry_.reset();
            const auto& entries = onDelete ? deleteButtons_ : cards_;
            const auto it = entries.find(id);
            if (it != entries.end() && it->second->isVisible() && !it->second->hasFocus())
                it->second->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

// The two flags are independent: the action row can be hidden on the list page as well.
void ManagementDialog::showListView(bool list, bool withActions) {
    views_->setCurrentWidget(list ? listPage_ : detailsPage_);
    actionRow_->setVisible(withActions);
}

// Redraws the side panel from scratch, so a changed selection is shown by passing all entries
// again. No entries leave the panel blank. The names are made from the labels: "Members" becomes
// "section_members".
void ManagementDialog::setSections(const std::vector<SectionEntry>& entries) {
    clearLayout(sidePanel_->layout());
    entryLabels_.clear();
    if (entries.empty()) return;
    for (const auto& entry : entries) {
        auto* item = new SidebarNavigationItem(
            {.icon = entry.icon, .label = entry.label, .selected = entry.selected, .onTap = entry.onTap}, theme(),
            sidePanel_);
        named(item, QStringLiteral("section_") + entry.label.toLower(), entry.label);
        sidePanel_->layout()->addWidget(item);
        entryLabels_ << entry.label;
    }
    static_cast<QVBoxLayout*>(sidePanel_->layout())->addStretch(1);
}

// Takes the current page off the screen. A page the caller wants to use again is passed as kept
// and is merely hidden; any other is deleted on a later turn. Either way no page is current
// afterwards.
void ManagementDialog::dropSection(QWidget* kept) {
    if (sectionWidget_ && sectionWidget_ == kept) {
        kept->hide();
    } else if (sectionWidget_) {
        sectionWidget_->hide();
        sectionWidget_->deleteLater();
    }
    sectionWidget_ = nullptr;
}

// Returns true when the page on show can stay. That needs the same section and item, no force, no
// first load, and a page that accepts the new data: going from item 7 to item 8 in the same
// section fails. On false the old page is already dropped and the caller has to place a new one.
bool ManagementDialog::keepSection(bool force, int section, std::int64_t itemId, bool firstLoad,
                                   const std::function<bool()>& takeNewData, QWidget* kept) {
    const std::pair<int, std::int64_t> key{section, itemId};
    // takeNewData() stands last so that it runs only when the page belongs to this very section
    // and item.
    if (!force && sectionWidget_ && key == sectionKey_ && !firstLoad && takeNewData()) return true;
    dropSection(kept);
    sectionKey_ = key;
    return false;
}

void ManagementDialog::placeSection(QWidget* page) {
    sectionWidget_ = page;
    sectionHost_->layout()->addWidget(page);
    // The explicit call is needed for a kept page: dropSection() hid it, and a layout does not
    // show a widget that was hidden on purpose.
    page->show();
}

void ManagementDialog::placeCentredText(const QString& text) {
    auto* l = styledLabel(text, AppTextStyles::secondaryText(theme()), sectionHost_);
    l->setAlignment(Qt::AlignCenter);
    l->setObjectName(QStringLiteral("sectionPlaceholder"));
    placeSection(l);
}

void ManagementDialog::placeRing() {
    // The ring goes into a holder because placeSection() takes one widget; the stretches around it
    // keep it in the middle.
    auto* holder = new QWidget(sectionHost_);
    auto* hc = columnOf(holder, 0);
    hc->addStretch(1);
    hc->addWidget(new ProgressRing(32, holder), 0, Qt::AlignCenter);
    hc->addStretch(1);
    placeSection(holder);
}

}  // namespace tolvo
