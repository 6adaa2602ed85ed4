/*
 * Builds the start page: a title with two create buttons, the Recent and Import cards and a row of
 * tips, in a scroll area over a painted gradient. build() makes the whole content tree and runs
 * again on a theme change, so the member pointers to its parts refer to the latest tree. Between
 * rebuilds, workspace changes, history changes and resizes adjust that tree in place through the
 * refresh and place methods. The actions need a loaded workspace and go out through the holders
 * and callbacks in deps_. The first show starts the entrance animation and asks for the history.
 */
#include "presentation/common/welcome_screen_widget/welcome_screen_widget.h"
#include "core/required.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <stdexcept>

#include "model/method_type.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/fluent_theme.h"
#include "presentation/theme/glyph.h"
#include "presentation/utils/permission_helper.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/pointer_control.h"

namespace tolvo {
namespace {

// Both the gap in the cards' layout and a term of the width sum in placeCards(), which must agree.
constexpr int kCardSpacing = 16;
constexpr int kRowHeight = 40;

QColor muted(bool dark) {
    return pick(dark, 0xFF9D9D9D, 0xFF6B6B6B);
}

QColor dividerColor(bool dark) {
    return pick(dark, 0xFF3A3A3A, 0xFFE1DFDD);
}

QString shortMethod(const std::string& method) {
    std::string upper = method;
    // The cast keeps bytes above 127 from reaching toupper as negative values, for which its
    // behaviour is undefined.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string_view name = MethodTypeEnum::getShortNameByValue(upper);
    // The view need not end in a null character, so its size is passed along.
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// A row of a card: a leading mark, a label and a chevron; highlighted under the pointer.
class CardRow : public PointerControl {
public:
    // A non-empty method wins over an icon in both measuring and painting. With neither, the label
    // starts at the left margin.
    struct Lead {
        std::optional<char32_t> icon;
        QString method;  // the method label instead of an icon
    };

    CardRow(const QString& objectName, Lead lead, QString label, std::function<void()> onTap, QWidget* parent)
        : PointerControl(parent), lead_(std::move(lead)), label_(std::move(label)), onTap_(std::move(onTap)) {
        setObjectName(objectName);
        setAccessibleName(label_);
        setFixedHeight(kRowHeight);
        // An empty onTap makes the row inert: no focus, no hover, no hand cursor, and a muted
        // label. Callers use this to show an action that is not available.
        setFocusPolicy(onTap_ ? Qt::TabFocus : Qt::NoFocus);
        setEnabled(static_cast<bool>(onTap_));
        if (onTap_) setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {240, kRowHeight}; }
    // The width that shows the whole label: the lead, the label and the chevron.
    int neededWidth() const {
        // These numbers mirror the offsets in paintEvent and must change with them: 8 at the left,
        // 30 for a method or 16 for an icon, a gap of 10, and 28 at the right for the chevron. An
        // icon row whose label measures 90.2 needs 34 + 91 + 28 = 153; rounding up keeps the last
        // letter from being cut.
        const int lead = !lead_.method.isEmpty() ? 8 + 30 + 10 : lead_.icon ? 8 + 16 + 10 : 8;
        return lead + qCeil(AppTextStyles::fluentBody(theme()).measure(label_).width()) + 28;
    }

protected:
    bool acceptsHover() const override { return isEnabled(); }
    void tapped(QMouseEvent*) override {
        if (onTap_) onTap_();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // The keys do what a tap does; other keys, and all keys on a row without an action, go to
        // the base class.
        if (onTap_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)) return onTap_();
        PointerControl::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        TextStyle text = AppTextStyles::fluentBody(theme());
        if (!isEnabled()) text = text.withColor(muted(dark));
        if (isHovered()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(text.color, 0.06));
            // Inset by 2 at the top and bottom, so the highlight is 36 high in a row of 40 and
            // stays apart from the rows next to it, which are stacked without spacing.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 4, 4);
        }
        double left = 8;
        if (!lead_.method.isEmpty()) {
            TextStyle method;
            method.size = 10;
            method.weight = 700;
            method.color = AppColors::getHttpMethodColor(lead_.method, dark);
            method.paint(painter, QRectF(left, 0, 30, height()), shortMethod(lead_.method.toStdString()),
                         Qt::AlignRight | Qt::AlignVCenter, false);
            left += 30 + 10;
        } else if (lead_.icon) {
            paintGlyph(painter, QRectF(left, (height() - 16) / 2.0, 16, 16), *lead_.icon,
                       isEnabled() ? theme().accentColor().normal : muted(dark));
            left += 16 + 10;
        }
        // The label ends 28 before the right edge and the chevron starts 22 before it, which
        // leaves a gap of 6 between them.
        text.paint(painter, QRectF(left, 0, width() - left - 28, height()), label_);
        paintGlyph(painter, QRectF(width() - 22, (height() - 12) / 2.0, 12, 12), glyph::kChevronRight, muted(dark));
        // Only Tab gives a row the focus: it shows where the keys are.
        if (hasFocus()) paintFocusFrame(painter, QRectF(rect()).adjusted(0, 2, 0, -2));
    }

private:
    Lead lead_;
    QString label_;
    std::function<void()> onTap_;
};

// A card with a faint accent tint.
class Card : public Themed<QWidget> {
public:
    using Themed<QWidget>::Themed;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkTheme();
        const QColor base = pick(dark, 0xFF2D2D2D, 0xFFFFFFFF);
        // The accent is first mixed into the base colour, and the result is then painted slightly
        // transparent, so that a little of the page's gradient shows through the card.
        const QColor fill = composite(withOpacity(theme().accentColor().normal, dark ? 0.06 : 0.04), base);
        painter.setPen(QPen(pick(dark, 0xFF3F3F3F, 0xFFE5E5E5), 1));
        painter.setBrush(withOpacity(fill, dark ? 0.9 : 0.95));
        // The half-pixel inset puts the 1 px outline on whole pixels and keeps it inside the
        // widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

ButtonWidget* actionButton(const QString& text, const QString& objectName, ButtonVariant variant,
                           std::optional<char32_t> icon, std::function<void()> onPressed, QWidget* parent) {
    ButtonProps props;
    props.text = text;
    props.variant = variant;
    props.size = ButtonSize::small;
    props.icon = icon;
    props.onPressed = std::move(onPressed);
    auto* button = new ButtonWidget(std::move(props), parent);
    button->setObjectName(objectName);
    button->setAccessibleName(text);
    return button;
}

template <class T>
void require(const T& value, const char* name) {
    requireDependency(value, "WelcomeScreenWidget", name);
}

}  // namespace

WelcomeScreenWidget::WelcomeScreenWidget(WelcomeScreenDependencies deps, QWidget* parent)
    : Themed<QWidget>(parent), deps_(std::move(deps)) {
    // These three are used later without a null check. The history and the callbacks may be absent
    // and are tested where they are used.
    require(deps_.tabs, "the tabs holder");
    require(deps_.currentWorkspace, "the current workspace holder");
    require(deps_.clock, "a clock");
    setObjectName(QStringLiteral("welcomeScreen"));
    setAccessibleName(QStringLiteral("Welcome"));
    entrance_.setStartValue(0.0);
    entrance_.setEndValue(1.0);
    entrance_.setDuration(300);
    entrance_.setEasingCurve(QEasingCurve::OutCubic);
    // The value runs from 0 to 1 and drives both the opacity and a top margin that shrinks to
    // nothing. At 0.25 in a widget 800 high, the margin is 0.75 * 0.05 * 800 = 30. Either target
    // may be gone by then, hence the checks.
    connect(&entrance_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        if (fade_) fade_->setOpacity(t);
        if (outer_) outer_->setContentsMargins(0, qRound((1.0 - t) * 0.05 * height()), 0, 0);
    });
    // Text drawn through the effect is not as crisp; it goes once the content is in place.
    connect(&entrance_, &QVariantAnimation::finished, this, [this] { dropFade(); });
    // Must exist before build(), which adds the scroll area to it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
    workspaceConnection_ = connect(deps_.currentWorkspace, &BlocBase::changed, this, [this] { refreshActions(); });
    if (deps_.history) historySubscription_ = deps_.history->listen([this] { refreshRecentItems(); });
}

WelcomeScreenWidget::~WelcomeScreenWidget() {
    entrance_.stop();
}

std::optional<std::int64_t> WelcomeScreenWidget::loadedWorkspaceId() const {
    // Any state other than the loaded one gives no id, and the actions that ask for it then do
    // nothing.
    const auto* loaded = std::get_if<CurrentWorkspaceLoaded>(&deps_.currentWorkspace->state());
    return loaded ? std::optional<std::int64_t>(loaded->workspace.id) : std::nullopt;
}

void WelcomeScreenWidget::build() {
    // Deleted at once rather than later, so that the old page leaves the layout before the new one
    // enters it and no lookup by name can find both. The opacity effect belongs to the old page
    // and goes with it, which is why fade_ is cleared next.
    if (auto* old = findChild<QScrollArea*>(QStringLiteral("welcomeScroll"), Qt::FindDirectChildrenOnly)) delete old;
    fade_ = nullptr;
    auto* scroll = new QScrollArea(this);
    // Keeps Tab from stopping on the scroll area itself, so that the focus moves between the
    // buttons and rows.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("welcomeScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page takes the width of the viewport, and there is no horizontal scroll bar to reach
    // anything beyond it. That is why placeTips() and placeCards() stack their parts when the
    // width is short.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    auto* page = new QWidget(scroll);
    page_ = page;
    outer_ = new QVBoxLayout(page);
    outer_->setContentsMargins(0, 0, 0, 0);
    // Paired with the stretch added last, this centres the content vertically when the page is
    // taller than it.
    outer_->addStretch(1);
    auto* centring = new QHBoxLayout();
    centring->setContentsMargins(24, 32, 24, 32);
    content_ = new QWidget(page);
    content_->setObjectName(QStringLiteral("welcomeContent"));
    content_->setMaximumWidth(kMaxContentWidth);
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(32);
    column->addWidget(buildHero());

    auto* cards = new QBoxLayout(QBoxLayout::LeftToRight);
    cards->setSpacing(kCardSpacing);
    cardsLayout_ = cards;
    recentHost_ = new QWidget(content_);
    auto* recentColumn = new QVBoxLayout(recentHost_);
    recentColumn->setContentsMargins(0, 0, 0, 0);
    recentColumn->setSpacing(0);
    // Both cards have a stretch of 1 and, through buildCard(), a width hint that is ignored. Side
    // by side they therefore get equal widths however long their labels are.
    cards->addWidget(buildCard(QStringLiteral("recentCard"), glyph::kHistory, QStringLiteral("Recent"), recentHost_),
                     1);
    importCard_ =
        buildCard(QStringLiteral("importCard"), glyph::kImport, QStringLiteral("Import"), buildImportOptions());
    cards->addWidget(importCard_, 1);
    column->addLayout(cards);

    centring->addStretch(1);
    // The large factor gives the content nearly all the width until it reaches its maximum; beyond
    // that the two side stretches share the rest equally and keep it centred.
    centring->addWidget(content_, 100);
    centring->addStretch(1);
    outer_->addLayout(centring);
    // The tips take the whole width, so that they stand in one row wherever that fits.
    auto* tipsRow = new QHBoxLayout();
    tipsRow->setContentsMargins(24, 0, 24, 32);
    tipsRow->addWidget(buildQuickTips(page));
    outer_->addLayout(tipsRow);
    outer_->addStretch(1);
    scroll->setWidget(page);
    page->setAutoFillBackground(false);  // setWidget turns it on; the gradient shows through
    layout()->addWidget(scroll);

    // The effect is needed only while the entrance is still to come or under way. A rebuild
    // halfway through takes over the current opacity, so the new page does not flash or start from
    // nothing; after the entrance the page is built without it.
    if (!entranceStarted_ || entrance_.state() == QAbstractAnimation::Running) {
        fade_ = new QGraphicsOpacityEffect(page_);
        fade_->setOpacity(entrance_.state() == QAbstractAnimation::Running ? entrance_.currentValue().toDouble() : 0.0);
        page_->setGraphicsEffect(fade_);
    }
    // A fresh tree knows nothing of permissions, history or the available width, so all three are
    // applied once its widgets exist.
    refreshActions();
    refreshRecentItems();
    placeCards();
}

QWidget* WelcomeScreenWidget::buildHero() {
    auto* hero = new QWidget(content_);
    hero->setObjectName(QStringLiteral("welcomeHero"));
    auto* column = new QVBoxLayout(hero);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QColor accent = theme().accentColor().normal;
    auto* icon = new GlyphView(glyph::kLightning, 60, hero);
    icon->setObjectName(QStringLiteral("welcomeHeroIcon"));
    icon->setColor(accent);
    icon->setFixedSize(60, 60);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* name = new TextLabel(QStringLiteral("Tolvo"), hero);
    name->setObjectName(QStringLiteral("welcomeTitle"));
    name->setStyle(AppTextStyles::fluentTitle(theme()).withSize(36 * theme().fontScale()).withWeight(700));
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    auto* tagline = new TextLabel(QStringLiteral("Modern API Development Tool"), hero);
    tagline->setObjectName(QStringLiteral("welcomeTagline"));
    tagline->setStyle(AppTextStyles::fluentBody(theme(), muted(isDarkTheme())));
    tagline->setAlignment(Qt::AlignCenter);
    column->addWidget(tagline);
    column->addSpacing(16);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(12);
    actions->addStretch(1);
    // Kept in a member because refreshActions() enables or disables this button as the workspace
    // changes.
    createCollection_ = actionButton(
        QStringLiteral("Create Collection"), QStringLiteral("createCollectionButton"), ButtonVariant::primary,
        glyph::kLibrary, [this] { createCollection(); }, hero);
    actions->addWidget(createCollection_);
    auto* orLabel = new TextLabel(QStringLiteral("or"), hero);
    orLabel->setStyle(AppTextStyles::fluentCaption(theme()));
    actions->addWidget(orLabel);
    newRequest_ = actionButton(
        QStringLiteral("New Request"), QStringLiteral("newRequestButton"), ButtonVariant::secondary, std::nullopt,
        [this] { createRequest(); }, hero);
    actions->addWidget(newRequest_);
    actions->addStretch(1);
    column->addLayout(actions);
    return hero;
}

QWidget* WelcomeScreenWidget::buildCard(const QString& objectName, char32_t icon, const QString& title,
                                        QWidget* content) {
    auto* card = new Card(content_);
    card->setObjectName(objectName);
    card->setAccessibleName(title);
    // With the hint ignored, a long name in one card cannot take width from the other.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* glyphView = new GlyphView(icon, 16, card);
    glyphView->setColor(theme().accentColor().normal);
    glyphView->setFixedSize(16, 16);
    header->addWidget(glyphView);
    auto* heading = new TextLabel(title, card);
    heading->setStyle(AppTextStyles::fluentBodyStrong(theme()));
    header->addWidget(heading, 1);
    column->addLayout(header);
    auto* divider = new DividerWidget(dividerColor(isDarkTheme()), card);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    // The content was made before its card, under content_. From here the card owns it, which lets
    // placeCards() find the import rows among the card's children.
    content->setParent(card);
    column->addWidget(content);
    // Holds the content at the top when the card next to it is taller.
    column->addStretch(1);
    return card;
}

// Empties the Recent column and fills it again from the history, either with rows or with a
// placeholder. It runs at the end of build() and on each notification of the history.
void WelcomeScreenWidget::refreshRecentItems() {
    if (!recentHost_) return;
    auto* column = static_cast<QVBoxLayout*>(recentHost_->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop because the row being removed may be the one whose
            // tap led here, with its handler still running. Hiding it keeps it off the screen
            // until then.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which is separate from the widget and must be freed
        // here.
        delete item;
    }
    // Without a history source the list is empty, so the card shows the same placeholder as for an
    // empty history.
    const auto items = deps_.history ? deps_.history->newest(kRecentItemCount) : std::vector<HistoryItemModel>{};
    if (items.empty()) {
        auto* empty = new QWidget(recentHost_);
        empty->setObjectName(QStringLiteral("recentEmpty"));
        auto* inner = new QVBoxLayout(empty);
        inner->setContentsMargins(0, 12, 0, 12);
        inner->setSpacing(8);
        auto* icon = new GlyphView(glyph::kHistory, 32, empty);
        icon->setColor(muted(isDarkTheme()));
        icon->setFixedSize(32, 32);
        inner->addWidget(icon, 0, Qt::AlignHCenter);
        auto* text = new TextLabel(QStringLiteral("No recent items"), empty);
        text->setObjectName(QStringLiteral("recentEmptyText"));
        text->setStyle(AppTextStyles::fluentCaption(theme(), muted(isDarkTheme())));
        text->setAlignment(Qt::AlignCenter);
        inner->addWidget(text);
        column->addWidget(empty);
        return;
    }
    for (const auto& item : items) {
        // The item is captured by copy, since the list is gone by the time of a tap. The workspace
        // is read at the tap, not now, so the entry opens in the one loaded at that moment.
        auto open = [this, item] {
            if (auto workspace = loadedWorkspaceId(); workspace && deps_.history) deps_.history->open(*workspace, item);
        };
        column->addWidget(new CardRow(QStringLiteral("recentItemRow"),
                                      {std::nullopt, QString::fromStdString(item.method)},
                                      QString::fromStdString(item.name), open, recentHost_));
    }
}

QWidget* WelcomeScreenWidget::buildImportOptions() {
    auto* host = new QWidget(content_);
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Turns a callback that takes a workspace id into a row action. An absent callback becomes an
    // empty function, which makes the row disabled; a present one is called only if a workspace is
    // loaded at the time of the tap.
    auto hook = [this](const std::function<void(std::int64_t)>& action) -> std::function<void()> {
        if (!action) return {};
        return [this, action] {
            if (auto workspace = loadedWorkspaceId()) action(*workspace);
        };
    };
    column->addWidget(new CardRow(QStringLiteral("importCurlRow"), {glyph::kPage, {}}, QStringLiteral("Import cURL"),
                                  hook(deps_.importCurl), host));
    column->addWidget(new CardRow(QStringLiteral("importFileRow"), {glyph::kOpenFolder, {}},
                                  QStringLiteral("Import from File"), hook(deps_.importFile), host));
    return host;
}

QWidget* WelcomeScreenWidget::buildQuickTips(QWidget* parent) {
    tipsHost_ = new QWidget(parent);
    tipsHost_->setObjectName(QStringLiteral("quickTips"));
    tipsLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, tipsHost_);
    tipsLayout_->setContentsMargins(0, 0, 0, 0);
    tipsLayout_->setSpacing(16);
    // The old dividers were deleted with the old page, so their pointers must not survive into
    // placeTips().
    tipDividers_.clear();
    const std::vector<std::pair<char32_t, QString>> tips{
        {glyph::kLibrary, QStringLiteral("Organize your API requests with collections")},
        {glyph::kPage, QStringLiteral("Test APIs quickly with requests")},
        {glyph::kGlobe, QStringLiteral("Manage environments and variables")}};
    tipsLayout_->addStretch(1);
    for (std::size_t i = 0; i < tips.size(); ++i) {
        // Dividers stand between tips only: three tips get two.
        if (i > 0) {
            auto* divider = new DividerWidget(dividerColor(isDarkTheme()), tipsHost_);
            divider->setFixedSize(1, 24);
            tipsLayout_->addWidget(divider, 0, Qt::AlignCenter);
            tipDividers_.push_back(divider);
        }
        auto* tip = new QWidget(tipsHost_);
        tip->setObjectName(QStringLiteral("quickTip"));
        tip->setAccessibleName(tips[i].second);
        auto* row = new QHBoxLayout(tip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* icon = new GlyphView(tips[i].first, 16, tip);
        icon->setColor(theme().accentColor().normal);
        icon->setFixedSize(16, 16);
        row->addWidget(icon);
        auto* caption = new TextLabel(tips[i].second, tip);
        caption->setStyle(AppTextStyles::fluentCaption(theme()));
        row->addWidget(caption);
        tipsLayout_->addWidget(tip, 0, Qt::AlignCenter);
    }
    tipsLayout_->addStretch(1);
    placeTips();
    return tipsHost_;
}

// The tips stand in one row when it fits and one below the other otherwise.
void WelcomeScreenWidget::placeTips() {
    // Both the layout and the content must have been built before there is anything to arrange.
    if (!tipsLayout_ || !content_) return;
    int needed = 0;
    for (auto* tip : tipsHost_->findChildren<QWidget*>(QStringLiteral("quickTip"))) needed += tip->sizeHint().width();
    // Each divider costs its own 1 px and the spacing on both sides: with a spacing of 16, two of
    // them add 2 * 33 = 66. Tips of 300, 200 and 220 then need 786.
    needed += static_cast<int>(tipDividers_.size()) * (1 + 2 * tipsLayout_->spacing());
    // 48 is the sum of the left and right margins of the tips' row. The example above fits from a
    // widget width of 834.
    const int available = width() - 48;
    const bool wide = needed <= available;
    tipsLayout_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // A vertical line makes no sense between stacked tips, so the dividers show in the single row
    // only.
    for (auto* divider : tipDividers_) divider->setVisible(wide);
}

// The cards stand side by side while each row of the import card shows its whole name, and one
// below the other otherwise.
void WelcomeScreenWidget::placeCards() {
    if (!cardsLayout_ || !importCard_ || !content_) return;
    int needed = 0;
    for (auto* child : importCard_->findChildren<QWidget*>())
        if (auto* row = dynamic_cast<CardRow*>(child)) needed = std::max(needed, row->neededWidth());
    const int card = needed + 2 * 16;  // the card's side margins
    const int available = std::min(width() - 48, kMaxContentWidth);
    // Equal widths mean that both cards must be as wide as the import card needs. With a widest
    // row of 153, a card needs 185, and the two with their gap need 2 * 185 + 16 = 386.
    cardsLayout_->setDirection(2 * card + kCardSpacing <= available ? QBoxLayout::LeftToRight
                                                                    : QBoxLayout::TopToBottom);
}

void WelcomeScreenWidget::refreshActions() {
    if (!createCollection_) return;
    const bool canCreate = PermissionHelper::canCreate(deps_.currentWorkspace->state());
    // The current properties are taken, one flag is changed and the whole set is put back, so the
    // text, icon and handler stay as they were.
    ButtonProps props = createCollection_->props();
    // The button is also disabled when no callback was supplied, but the tooltip speaks of the
    // missing permission only.
    props.isDisabled = !canCreate || !deps_.createCollection;
    createCollection_->setProps(std::move(props));
    createCollection_->setToolTip(canCreate ? QString() : QStringLiteral("Viewers cannot create collections"));
}

void WelcomeScreenWidget::createCollection() {
    const auto workspace = loadedWorkspaceId();
    if (!workspace || !deps_.createCollection) return;
    // The callback may run after this widget is gone, so it captures the tabs holder and the id
    // instead of this. The holder must outlive the pending creation. The tab goes to the workspace
    // in which the creation began, even if another has become current since.
    TabsBloc* tabs = deps_.tabs;
    const std::int64_t workspaceId = *workspace;
    deps_.createCollection(workspaceId, [tabs, workspaceId](std::int64_t nodeId) {
        tabs->add(AddTabEvent{.workspaceId = workspaceId,
                              .tabName = "New Collection",
                              .tabType = TabType::collection,
                              .sourceId = nodeId,
                              .isNewRequest = false,
                              .method = "GET"});
    });
}

void WelcomeScreenWidget::createRequest() {
    const auto workspace = loadedWorkspaceId();
    if (!workspace) return;
    // The tab's source id is the clock's time in microseconds since its epoch: a reading of 2
    // seconds gives 2000000. Two requests get different ids as long as the clock moves on by a
    // microsecond between them.
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(deps_.clock->now().time_since_epoch()).count();
    deps_.tabs->add(AddTabEvent{.workspaceId = *workspace,
                                .tabName = "Untitled Request",
                                .tabType = TabType::orphanedRequest,
                                .sourceId = micros,
                                .isNewRequest = true,
                                .method = "GET"});
}

void WelcomeScreenWidget::finishEntrance() {
    // Set so that a later show does not start the animation.
    entranceStarted_ = true;
    entrance_.stop();
    // Stopping an animation before its end emits no finished signal, so the cleanup is called
    // directly.
    dropFade();
}

void WelcomeScreenWidget::dropFade() {
    // Setting a null effect makes the page delete the old one, so fade_ must be cleared along with
    // it.
    if (page_ && fade_) page_->setGraphicsEffect(nullptr);
    fade_ = nullptr;
    // An entrance cut short would otherwise leave the content pushed down by its last offset.
    if (outer_) outer_->setContentsMargins(0, 0, 0, 0);
}

void WelcomeScreenWidget::showEvent(QShowEvent* event) {
    Themed<QWidget>::showEvent(event);
    // A show event comes each time the widget appears again; only the first one goes on from here.
    if (entranceStarted_) return;
    entranceStarted_ = true;
    entrance_.start();
    // The history is asked for once the screen is up.
    QTimer::singleShot(0, this, [this] {
        // The timer is tied to this widget, so nothing runs if it is destroyed first. With no
        // workspace loaded at this point, no history is requested here.
        if (auto workspace = loadedWorkspaceId(); workspace && deps_.history) deps_.history->load(*workspace);
    });
}

void WelcomeScreenWidget::resizeEvent(QResizeEvent* event) {
    Themed<QWidget>::resizeEvent(event);
    // Both arrangements depend on the width, so each resize decides them again.
    placeTips();
    placeCards();
}

void WelcomeScreenWidget::onThemeChanged() {
    // Colours and text styles are set on the widgets as they are built, so a new theme needs a new
    // tree. The update() after it repaints the gradient, which this widget draws itself.
    if (content_) build();
    update();
}

void WelcomeScreenWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool dark = isDarkTheme();
    const AccentSwatch accent = theme().accentColor();
    const QColor base = pick(dark, 0xFF202020, 0xFFF6F6F6);
    // Runs from the top left to the bottom right corner: a tint of the accent at each end and the
    // plain base colour just past the middle. It shows behind the content because the scroll area,
    // its viewport and the page do not fill their backgrounds.
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
    gradient.setColorAt(0.0, composite(withOpacity(accent.normal, dark ? 0.10 : 0.06), base));
    gradient.setColorAt(0.55, base);
    gradient.setColorAt(1.0, composite(withOpacity(accent.dark, dark ? 0.08 : 0.04), base));
    painter.fillRect(rect(), gradient);
}

}  // namespace tolvo
