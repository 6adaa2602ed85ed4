// The compact flyout of the context selector: below a window width of 1000 the three levels share
// one button, whose flyout holds a main menu of the levels and one view per level.
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "presentation/context_selector/context_segment.h"
#include "presentation/context_selector/context_selector.h"
#include "presentation/context_selector/flyout_parts.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/zoomed_sizes.h"
#include "presentation/widgets/common_views.h"

namespace tolvo {

namespace {

// The wide bar's file declares the same code point under the same name; each file has its own
// copy, so a new icon has to be set in both to keep bar and menu alike.
constexpr char32_t kWorkspaceGlyph = 0xE821;
constexpr int kCompactWidth = 320;
// Caps the card and the main menu's scroll area alike. It is used as it stands, while the width
// goes through zoomedLength.
constexpr int kCompactMaxHeight = 500;

QWidget* thinLine(QWidget* parent, bool dark) {
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("compactDivider"));
    line->setFixedHeight(1);
    // A plain widget needs this to paint the background its style sheet gives it.
    line->setAttribute(Qt::WA_StyledBackground, true);
    line->setStyleSheet(dark ? QStringLiteral("background: rgba(255,255,255,0.08);")
                             : QStringLiteral("background: rgba(0,0,0,0.08);"));
    return line;
}

// A level of the main menu: its heading, its item's key and what the item shows.
struct Section {
    const char* title;
    // Suffix of the object names "compactSection_..." and "compactItem_...". fillCompactMainMenu
    // finds the items again by it, so it has to be unique among the sections.
    const char* key;
    char32_t icon;
    QString label;
    bool secondary;
    HierarchicalContextSelector::CompactView opens;
};

// The one table behind both building and refilling the main menu, so the two cannot disagree on
// order, keys or dimming. The array's order is the order on screen.
std::array<Section, 3> sectionsOf(const QString& organization, char32_t organizationIcon, const QString& workspace,
                                  const QString& environment) {
    using V = HierarchicalContextSelector::CompactView;
    // The environment is dimmed by comparing its text with the fallback that
    // context_text::environmentName returns, so the two literals have to stay equal.
    return {{
        {"ORGANIZATION", "organization", organizationIcon, organization, false, V::organization},
        {"WORKSPACE", "workspace", kWorkspaceGlyph, workspace, false, V::workspace},
        {"ENVIRONMENT", "environment", glyph::kGlobe, environment, environment == QStringLiteral("No Environment"),
         V::environment},
    }};
}

// The spoken name carries the level as well, since the label alone does not tell which one it is:
// a workspace "Demo" gives "WORKSPACE: Demo".
QString itemName(const Section& section) {
    return QString::fromLatin1(section.title) + QStringLiteral(": ") + section.label;
}

const char* viewKey(HierarchicalContextSelector::CompactView view) {
    using V = HierarchicalContextSelector::CompactView;
    switch (view) {
        case V::main:
            return "compact_main";
        case V::organization:
            return "compact_org";
        case V::workspace:
            return "compact_workspace";
        case V::environment:
            return "compact_env";
    }
    // Reached just for a value outside the enumeration; the switch has no default case, so a
    // compiler can still point out a view added later without a key.
    return "compact_main";
}

// Up and Down go round the main menu's items, from the last to the first and back, as a menu's
// arrows do (past the last, Down would leave the flyout as Tab does, and close it).
class MenuArrows : public QObject {
public:
    // The menu is the parent too, so the filter lives exactly as long as the items it watches.
    explicit MenuArrows(QWidget* menu) : QObject(menu), menu_(menu) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // With a modifier held, the key goes on to the item unchanged.
        if ((key->key() != Qt::Key_Down && key->key() != Qt::Key_Up) || key->modifiers() != Qt::NoModifier)
            return false;
        // Children come in the order they were created, which is the order on screen. Headings and
        // lines are not segments and drop out here.
        const auto items = menu_->findChildren<ContextSegment*>(Qt::FindDirectChildrenOnly);
        const auto at = items.indexOf(dynamic_cast<ContextSegment*>(watched));
        if (at < 0) return false;
        const auto step = key->key() == Qt::Key_Down ? 1 : -1;
        // Adding the size keeps the remainder from going negative. With three items, Up on the
        // first gives (0 - 1 + 3) % 3 = 2, the last; Down on the last gives (2 + 1 + 3) % 3 = 0,
        // the first.
        items[(at + step + items.size()) % items.size()]->setFocus(step > 0 ? Qt::TabFocusReason
                                                                            : Qt::BacktabFocusReason);
        return true;
    }

private:
    QWidget* menu_;
};

}  // namespace

// Puts an empty card on screen through showFlyout and then lets setCompactView fill it, so opening
// and switching views share one path.
void HierarchicalContextSelector::showCompactFlyout(QWidget* anchor, CompactView view) {
    auto* card = new FlyoutCard;
    card->setObjectName(QStringLiteral("compactFlyout"));
    card->setAccessibleName(QStringLiteral("Context"));
    card->setFixedWidth(zoomedLength(theme(), kCompactWidth));
    card->setMaximumHeight(kCompactMaxHeight);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // showFlyout closes the flyout before it, which also clears compactCard_; that is why the
    // member is set after this call. On null it has already arranged the card's deletion, so the
    // card must not be used again.
    if (!showFlyout(anchor, card)) return;
    compactCard_ = card;
    setCompactView(view, false);
}

// Swaps the card's content for the view and fits the flyout to it. The view is noted even when no
// card is open; the rest needs one.
void HierarchicalContextSelector::setCompactView(CompactView view, bool animated) {
    compactView_ = view;
    if (!compactCard_) return;
    // The old view may hold the button whose click is being handled: it goes after the handler.
    if (auto* old = compactViewWidget_.data()) {
        // Deletion waits for the event loop, so the old view is taken out of the layout and hidden
        // now; otherwise the size worked out below would still count it.
        compactCard_->layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    auto* content = buildCompactView(view);
    content->setObjectName(QString::fromLatin1(viewKey(view)));
    compactCard_->layout()->addWidget(content);
    compactViewWidget_ = content;
    if (animated) {
        auto* fade = new QGraphicsOpacityEffect(content);
        content->setGraphicsEffect(fade);
        // The new view owns both the effect and the animation, so a view replaced in the middle of
        // its fade takes them along.
        auto* animation = new QPropertyAnimation(fade, "opacity", content);
        animation->setDuration(200);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        // The effect goes once the view is in: while set, it paints the view through a buffer.
        connect(animation, &QPropertyAnimation::finished, content, [content] { content->setGraphicsEffect(nullptr); });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // The views differ in height and width: the card takes its new size first, then placeFlyout
    // fits the frame round it and centres it under the anchor again.
    compactCard_->adjustSize();
    placeFlyout(flyoutAnchor_);
    // Shown before it takes the keys: the layout would show it only later, and a control not yet
    // shown takes the focus without the window's keys or its ring.
    content->show();
    // Lands on the view's focus proxy: the first item in the main menu, the picker or local card
    // in a level view.
    content->setFocus();
}

QWidget* HierarchicalContextSelector::buildCompactView(CompactView view) {
    return view == CompactView::main ? buildCompactMainMenu() : buildCompactLevelView(view);
}

QWidget* HierarchicalContextSelector::buildCompactMainMenu() {
    const bool dark = isDarkTheme();
    const auto texts = levelTexts();
    auto* scroll = new QScrollArea;
    // The items are the tab stops; the scroll area itself is not to be one.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAccessibleName(QStringLiteral("Context levels"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* menu = new QWidget;
    menu->setObjectName(QStringLiteral("compactMainMenu"));
    menu->setAccessibleName(QStringLiteral("Context levels"));
    menu->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(8, 10, 8, 8);
    column->setSpacing(4);
    const auto sections = sectionsOf(texts.organization, texts.organizationIcon, texts.workspace, texts.environment);
    auto titleStyle = AppTextStyles::fluentMicro(theme()).withWeight(600);
    titleStyle.letterSpacing = 0.8;
    titleStyle.color = flyout::secondaryGrey(dark);
    auto* arrows = new MenuArrows(menu);
    bool first = true;
    for (const auto& section : sections) {
        if (!first) {
            column->addSpacing(4);
            column->addWidget(thinLine(menu, dark));
            column->addSpacing(4);
        }
        first = false;
        const QString title = QString::fromLatin1(section.title);
        auto* heading = new TextLabel(title, menu);
        heading->setObjectName(QStringLiteral("compactSection_") + QString::fromLatin1(section.key));
        heading->setAccessibleName(title);
        heading->setStyle(titleStyle);
        heading->setContentsMargins(8, 0, 8, 0);
        column->addWidget(heading);
        auto* item = new ContextSegment(section.icon, section.label, section.secondary, glyph::kChevronRight, menu);
        item->setObjectName(QStringLiteral("compactItem_") + QString::fromLatin1(section.key));
        item->setAccessibleName(itemName(section));
        // A segment takes the focus by Tab alone; as a menu item it takes it by click too.
        item->setFocusPolicy(Qt::StrongFocus);
        item->installEventFilter(arrows);
        // The view to open is copied into the handler, because `section` belongs to a local array
        // that is gone when the click comes.
        connect(item, &QAbstractButton::clicked, this, [this, opens = section.opens] { setCompactView(opens); });
        column->addWidget(item);
        // Just the first item passes this test, so it receives the focus given to the whole view.
        if (!scroll->focusProxy()) scroll->setFocusProxy(item);
    }
    scroll->setWidget(menu);
    // As high as its content up to the cap: a menu of 260 stays 260, one of 640 gets 500 and
    // scrolls. The hint is read after the items are in, or it would be too small.
    scroll->setFixedHeight(std::min(menu->sizeHint().height(), kCompactMaxHeight));
    return scroll;
}

// Refreshes the open main menu in place when fillBar runs. The items are kept rather than built
// anew, so the one holding the keyboard or a press does not lose it. Other views have no such
// items and are left alone.
void HierarchicalContextSelector::fillCompactMainMenu() {
    if (!compactViewWidget_ || compactView_ != CompactView::main) return;
    const auto texts = levelTexts();
    for (const auto& section :
         sectionsOf(texts.organization, texts.organizationIcon, texts.workspace, texts.environment)) {
        const QString key = QStringLiteral("compactItem_") + QString::fromLatin1(section.key);
        for (auto* button : compactViewWidget_->findChildren<QAbstractButton*>(key))
            if (auto* item = dynamic_cast<ContextSegment*>(button)) {
                item->setContent(section.icon, section.label, section.secondary);
                // Comes after setContent, which sets the accessible name to the bare label
                // whenever something changed.
                item->setAccessibleName(itemName(section));
            }
    }
}

// Puts a Back button and a title above the level's picker, which is built without a header of its
// own. In local mode the organization and workspace levels show the fixed local card instead of a
// picker.
QWidget* HierarchicalContextSelector::buildCompactLevelView(CompactView view) {
    const bool dark = isDarkTheme();
    const bool local = localMode();
    QString title;
    QWidget* body = nullptr;
    switch (view) {
        case CompactView::organization:
            title = QStringLiteral("Organizations");
            body = local ? buildLocalFlyout(true, false) : makeOrganizationPicker(false);
            break;
        case CompactView::workspace:
            title = QStringLiteral("Workspaces");
            body = local ? buildLocalFlyout(false, false) : makeWorkspacePicker(false);
            break;
        case CompactView::environment:
        // buildCompactView sends the main view elsewhere; the label is here to make the switch
        // complete.
        case CompactView::main:
            title = QStringLiteral("Environments");
            body = makeEnvironmentPicker();
            break;
    }
    auto* level = new QWidget;
    level->setAccessibleName(title);
    auto* column = new QVBoxLayout(level);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(6, 6, 12, 6);
    header->setSpacing(6);
    auto* back = new GlyphButton(glyph::kChevronLeft, 16, 6, level);
    back->setObjectName(QStringLiteral("compactBack"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setToolTip(QStringLiteral("Back"));
    back->setFocusPolicy(Qt::StrongFocus);
    back->setColor(dark ? QColor(Qt::white) : QColor(0x1A, 0x1A, 0x1A));
    connect(back, &QAbstractButton::clicked, this, [this] { setCompactView(CompactView::main); });
    header->addWidget(back);
    auto* heading = new TextLabel(title, level);
    heading->setObjectName(QStringLiteral("compactTitle"));
    heading->setAccessibleName(title);
    heading->setStyle(AppTextStyles::fluentBodyStrong(theme()));
    header->addWidget(heading, 1);
    column->addLayout(header);
    column->addWidget(thinLine(level, dark));
    // A picker maker returns null when its state holders were not supplied. The view then has just
    // its header, and Back still works.
    if (body) {
        // Hands the focus that setCompactView gives the view on to the body instead of the Back
        // button.
        level->setFocusProxy(body);
        auto* holder = new QHBoxLayout;
        holder->setContentsMargins(10, 8, 10, 10);
        // Centred at its own width; adding it to the layout also gives the body its parent.
        holder->addWidget(body, 0, Qt::AlignHCenter);
        column->addLayout(holder, 1);
    }
    return level;
}

}  // namespace tolvo
