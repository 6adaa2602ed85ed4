/*
 * Builds the page on which the user picks the theme mode, font and accent colour. The constructor
 * creates the widgets once and keeps pointers to those that need restyling; refresh() then copies
 * the theme manager's state into them. A choice travels the other way: a control calls the
 * manager, whose change signal reaches onThemeChanged() and so refresh(). Mode entries keep a copy
 * of their selected state, while colour tiles ask the manager when they paint. A wrapping layout
 * places both groups.
 */
#include "presentation/theme/widgets/theme_settings_panel.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "presentation/dialogs/progress_ring.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_text_styles.h"
#include "presentation/theme/app_typography.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/field_controls_css.h"
#include "presentation/theme/glyph.h"
#include "presentation/widgets/badges.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/layout_controls.h"
#include "presentation/widgets/selection_controls.h"

namespace tolvo {
namespace {

// The order of these tables is the order on screen. For modes and colours it is also the order the
// arrow keys follow, since the widgets are created in it.
constexpr AppThemeMode kModes[] = {AppThemeMode::light, AppThemeMode::dark, AppThemeMode::system};
constexpr AppFontFamily kFamilies[] = {AppFontFamily::segoeUI, AppFontFamily::ibmPlexSans, AppFontFamily::sourceSans3,
                                       AppFontFamily::inter};
constexpr AppThemeColor kColors[] = {AppThemeColor::windowsBlue, AppThemeColor::purple, AppThemeColor::green,
                                     AppThemeColor::orange,      AppThemeColor::red,    AppThemeColor::teal,
                                     AppThemeColor::indigo,      AppThemeColor::pink};

QString text(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

QColor greyText(bool dark) {
    return pick(dark, 0xFF9D9D9D, 0xFF6B6B6B);
}

char32_t modeGlyph(AppThemeMode mode) {
    switch (mode) {
        case AppThemeMode::light:
            return glyph::kSun;
        case AppThemeMode::dark:
            return glyph::kMoon;
        case AppThemeMode::system:
            break;
    }
    return glyph::kSettings;
}

// Key_Return is the main key and Key_Enter the one on the number pad.
bool isActivation(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The arrows move the keyboard between the choices of one group (the modes, the colours), as
// in a group of radio buttons, and go no further: the page does not scroll under them.
template <class Choice>
bool moveAmongChoices(Choice* from, QKeyEvent* event) {
    const int key = event->key();
    const bool back = key == Qt::Key_Left || key == Qt::Key_Up;
    const bool on = key == Qt::Key_Right || key == Qt::Key_Down;
    // Arrows on the number pad carry the keypad modifier, so it is masked out. With Ctrl, Shift or
    // Alt held the key is left to the caller.
    if ((!back && !on) || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    std::vector<Choice*> group;
    // The children also include the layout object, which the cast leaves out. They come in the
    // order of creation.
    for (QObject* sibling : from->parentWidget()->children())
        if (auto* choice = dynamic_cast<Choice*>(sibling); choice && choice->isVisible()) group.push_back(choice);
    const auto at = std::find(group.begin(), group.end(), from) - group.begin();
    const auto to = back ? at - 1 : at + 1;
    // There is no wrapping round: with three modes, Left on the first gives -1 and Right on the
    // last gives 3, and the focus stays. The key is accepted even then, which keeps it from the
    // scroll area.
    if (to >= 0 && to < static_cast<std::ptrdiff_t>(group.size()))
        group[static_cast<std::size_t>(to)]->setFocus(Qt::TabFocusReason);
    event->accept();
    return true;
}

// The family box: the toolkit's combo box (its list shows each family in its own font) with the
// kit's chevron drawn over the place of the native arrow.
// The largest size, down to 8, at which `label` fits `width` on one line.
TextStyle fitted(TextStyle style, const QString& label, double width) {
    while (style.size > 8 && style.measure(label).width() > width) style = style.withSize(style.size - 0.5);
    // Steps go by half a pixel, and a label still too wide at 8 is returned at 8, to be elided
    // when painted. A style that starts at 8 or less comes back unchanged.
    return style;
}

}  // namespace

// --- ThemeSettingsPanel

ThemeSettingsPanel::ThemeSettingsPanel(QWidget* parent) : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("themeSettingsPanel"));
    setAccessibleName(QStringLiteral("Appearance Settings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    column->addWidget(pages_);

    // Must be the first page added: refresh() chooses by number, 0 for the progress ring and 1 for
    // the settings.
    progress_ = new QWidget(pages_);
    progress_->setObjectName(QStringLiteral("themeSettingsProgress"));
    auto* centre = new QVBoxLayout(progress_);
    centre->addStretch(1);
    centre->addWidget(new ProgressRing(32, progress_), 0, Qt::AlignCenter);
    centre->addStretch(1);
    pages_->addWidget(progress_);

    auto* scroll = new QScrollArea(pages_);
    // Keeps the scroll area itself out of the Tab order, so the focus goes straight to the
    // controls in it.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("themeSettingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content_ = buildContent();
    scroll->setWidget(content_);
    // Has to follow setWidget(), which turns the automatic background fill on.
    content_->setAutoFillBackground(false);
    pages_->addWidget(scroll);
    // Comes after buildContent(), because it uses the icon, title and family box without checking
    // them for null. It is needed here since the first subscription to a manager does not call
    // onThemeChanged().
    refresh();
}

bool ThemeSettingsPanel::showsProgress() const {
    return pages_->currentWidget() == progress_;
}

ThemeModeEntry* ThemeSettingsPanel::modeEntry(AppThemeMode mode) const {
    for (auto* entry : modes_)
        if (entry->mode() == mode) return entry;
    return nullptr;
}

ThemeColorTile* ThemeSettingsPanel::colorTile(AppThemeColor color) const {
    for (auto* tile : tiles_)
        if (tile->color() == color) return tile;
    return nullptr;
}

// Halves round away from zero: 14.5 gives "15px".
QString ThemeSettingsPanel::fontSizeLabel(double size) {
    return QString::number(static_cast<long long>(std::llround(size))) + QStringLiteral("px");
}

QWidget* ThemeSettingsPanel::buildContent() {
    // Made without a parent; the scroll area takes ownership when the constructor hands it over.
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(buildHeader(content));
    column->addSpacing(20);
    column->addWidget(buildThemeModeSection(content));
    column->addSpacing(24);
    column->addWidget(buildFontSection(content));
    column->addSpacing(24);
    column->addWidget(buildThemeColorSection(content));
    // Takes up the spare height, so the sections stay together at the top of a tall window.
    column->addStretch(1);
    return content;
}

// Records the label so that refresh() can restyle it; a heading made without this would keep its
// first style when the theme changes.
TextLabel* ThemeSettingsPanel::heading(const QString& label, QWidget* parent) {
    auto* h = new TextLabel(label, parent);
    headings_.push_back(h);
    return h;
}

QWidget* ThemeSettingsPanel::buildHeader(QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("themeSettingsHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    headerIcon_ = new GlyphView(glyph::kColorPalette, 22, header);
    headerIcon_->setObjectName(QStringLiteral("themeSettingsIcon"));
    row->addWidget(headerIcon_);
    title_ = new TextLabel(QStringLiteral("Appearance Settings"), header);
    title_->setObjectName(QStringLiteral("themeSettingsTitle"));
    row->addWidget(title_, 1);
    auto* indicator = new ThemeIndicator(header);
    indicator->setObjectName(QStringLiteral("themeIndicator"));
    row->addWidget(indicator);
    return header;
}

QWidget* ThemeSettingsPanel::buildThemeModeSection(QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("themeModeSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("Theme Mode"), section));
    auto* entries = new QWidget(section);
    auto* wrap = new WrapLayout(16, 8, entries);
    for (const auto mode : kModes) {
        // The entries share one parent, and that parent is what bounds the group for the arrow
        // keys.
        auto* entry = new ThemeModeEntry(mode, entries);
        wrap->addWidget(entry);
        modes_.push_back(entry);
    }
    column->addWidget(entries);
    return section;
}

QWidget* ThemeSettingsPanel::buildFontSection(QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("typographySection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("Typography"), section));

    auto* familyLabel = new TextLabel(QStringLiteral("Font Family"), section);
    // The label has no style yet; refresh() gives one to the labels in this list.
    fieldLabels_.push_back(familyLabel);
    column->addWidget(familyLabel);
    // Its arrow is the themed one of the field controls' style sheet.
    fontFamily_ = new QComboBox(section);
    FocusRing::attach(fontFamily_);
    fontFamily_->setObjectName(QStringLiteral("fontFamilyBox"));
    fontFamily_->setAccessibleName(QStringLiteral("Font Family"));
    fontFamily_->setMinimumWidth(240);
    fontFamily_->setMinimumHeight(32);
    for (const auto family : kFamilies) {
        // The enum value travels as the item's data, so reading and setting the choice do not
        // depend on the item's position in the list.
        fontFamily_->addItem(text(displayLabel(family)), static_cast<int>(family));
        // Starts from the box's own font, so the items differ in family but keep its size.
        QFont font = fontFamily_->font();
        font.setFamilies({AppTypography::getFontFamily(family), QStringLiteral("Noto Sans")});
        fontFamily_->setItemData(fontFamily_->count() - 1, font, Qt::FontRole);
    }
    // Qt emits activated for a choice made by the user and not for setCurrentIndex(), so refresh()
    // can set the box without sending the value back to the manager.
    connect(fontFamily_, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        theme().setFontFamily(static_cast<AppFontFamily>(fontFamily_->itemData(index).toInt()));
    });
    column->addWidget(fontFamily_, 0, Qt::AlignLeft);

    auto* sizeLabel = new TextLabel(QStringLiteral("Font Size"), section);
    fieldLabels_.push_back(sizeLabel);
    column->addSpacing(4);
    column->addWidget(sizeLabel);
    sliderHost_ = new QWidget(section);
    sliderHost_->setObjectName(QStringLiteral("fontSizeSliderHost"));
    sliderHost_->setMaximumWidth(420);
    auto* sliderRow = new QVBoxLayout(sliderHost_);
    sliderRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(sliderHost_);
    // The host needs its layout before this call, as the new slider is added to it.
    rebuildSlider();
    return section;
}

// The slider draws in the colours it was made with; it is made again when they change, never
// while it is being dragged (a drag changes only the size).
void ThemeSettingsPanel::rebuildSlider() {
    const bool dark = isDarkTheme();
    const QColor accent = theme().accentColor().normal;
    // With the same accent and brightness the existing slider stays and just takes the new value,
    // so a drag that changes the size does not destroy the slider under the pointer.
    if (fontSize_ != nullptr && accent == sliderAccent_ && dark == sliderDark_) {
        fontSize_->setValue(theme().config().baseFontSize);
        return;
    }
    sliderAccent_ = accent;
    sliderDark_ = dark;
    // Deletion waits for the event loop, so code of the old slider that may still be running can
    // return first. The pointer is replaced below, and a caller must not hold on to the one it got
    // from fontSizeSlider().
    if (fontSize_ != nullptr) fontSize_->deleteLater();
    HollowDotSlider::Props props;
    props.value = theme().config().baseFontSize;
    props.min = 11;
    props.max = 18;
    // The range is 18 - 11 = 7 pixels, so seven divisions are one pixel each. Change the three
    // numbers together.
    props.divisions = 7;
    props.activeColor = accent;
    props.inactiveColor = pick(dark, 0xFF505050, 0xFFD1D1D1);
    props.fillColor = pick(dark, 0xFF2B2B2B, 0xFFFFFFFF);
    props.labelBuilder = &ThemeSettingsPanel::fontSizeLabel;
    // Rounds before storing, so the configuration receives whole sizes: 13.6 is sent as 14.
    props.onChanged = [this](double value) { theme().setBaseFontSize(static_cast<double>(std::llround(value))); };
    fontSize_ = new HollowDotSlider(std::move(props), sliderHost_);
    fontSize_->setObjectName(QStringLiteral("fontSizeSlider"));
    fontSize_->setAccessibleName(QStringLiteral("Font Size"));
    sliderHost_->layout()->addWidget(fontSize_);
}

QWidget* ThemeSettingsPanel::buildThemeColorSection(QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("themeColorSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("Theme Color"), section));
    auto* tiles = new QWidget(section);
    auto* wrap = new WrapLayout(6, 6, tiles);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (const auto color : kColors) {
        // The tiles have a parent of their own for the same reason as the mode entries: the arrow
        // keys move among its children.
        auto* tile = new ThemeColorTile(color, tiles);
        wrap->addWidget(tile);
        tiles_.push_back(tile);
    }
    column->addWidget(tiles);
    return section;
}

// Safe to repeat: it reads the whole state from the manager and sets it again, adding no widgets
// except a slider that replaces the old one.
void ThemeSettingsPanel::refresh() {
    const auto& t = theme();
    // The settings page is brought up to date below even while the progress ring is showing, so it
    // is ready when the page turns.
    pages_->setCurrentIndex(t.isInitialized() ? 1 : 0);
    const bool dark = t.isDark();
    headerIcon_->setColor(t.accentColor().normal);
    title_->setStyle(AppTextStyles::fluentTitle(t));
    for (auto* h : headings_) h->setStyle(AppTextStyles::fluentSubtitle(t));
    for (auto* l : fieldLabels_) l->setStyle(AppTextStyles::fluentBody(t, greyText(dark)));
    // An entry must be refreshed because it holds its selected state and styles its child widgets;
    // a tile reads the manager while painting, so a repaint is enough.
    for (auto* entry : modes_) entry->refresh();
    for (auto* tile : tiles_) tile->update();

    const int family = static_cast<int>(t.config().fontFamily);
    // A family that is not in the list gives -1, which leaves the box with nothing selected.
    fontFamily_->setCurrentIndex(fontFamily_->findData(family));
    fontFamily_->setFont(AppTextStyles::fluentBody(t).font(fontFamily_->font()));
    // %1 is the background, %2 the text, %3 the border and %4 the selection. The selection is
    // written as #AARRGGBB because plain name() gives #RRGGBB and would lose the quarter opacity.
    fontFamily_->setStyleSheet(
        QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 4px;"
                       " padding: 0 8px; }"
                       "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
                       " selection-background-color: %4; selection-color: %2; outline: none; }")
            .arg(pick(dark, 0xFF383838, 0xFFFFFFFF).name(), pick(dark, 0xFFFFFFFF, 0xFF1A1A1A).name(),
                 pick(dark, 0xFF505050, 0xFFE1DFDD).name(),
                 withOpacity(t.accentColor().normal, 0.25).name(QColor::HexArgb)) +
        fieldControlsCss(dark, pick(dark, 0xFF505050, 0xFFE1DFDD).name(), pick(dark, 0xFF5A5A5A, 0xFFC8C6C4).name()));
    rebuildSlider();
}

void ThemeSettingsPanel::onThemeChanged() {
    // Restyles the children first; the base then announces the new size and repaints.
    refresh();
    Themed<QWidget>::onThemeChanged();
}

// --- ThemeModeEntry

ThemeModeEntry::ThemeModeEntry(AppThemeMode mode, QWidget* parent) : PointerControl(parent), mode_(mode) {
    const QString name = text(displayLabel(mode));
    // Keeps what follows the last dot, or the whole name if it has none: a name ending in ".dark"
    // gives "themeMode_dark", and its radio button "themeMode_dark_radio".
    setObjectName(QStringLiteral("themeMode_") + text(memberName(mode)).section(QLatin1Char('.'), -1));
    setAccessibleName(name);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 8, 4);
    row->setSpacing(8);
    radio_ = new RadioButtonWidget({}, this);
    radio_->setObjectName(objectName() + QStringLiteral("_radio"));
    radio_->setAccessibleName(name);
    row->addWidget(radio_);
    icon_ = new GlyphView(modeGlyph(mode), 16, this);
    row->addWidget(icon_);
    label_ = new TextLabel(name, this);
    row->addWidget(label_);
    // Comes last, since it sets up the radio button, icon and label made above.
    refresh();
}

void ThemeModeEntry::choose() {
    // Changes the manager and not selected_, which follows in refresh(), so the entry shows what
    // the manager holds.
    themeManagerOf(this).setThemeMode(mode_);
}

void ThemeModeEntry::refresh() {
    const auto& t = themeManagerOf(this);
    selected_ = t.config().themeMode == mode_;
    const bool dark = t.isDark();
    RadioButtonProps props;
    props.isSelected = selected_;
    props.onChanged = [this](bool checked) {
        // A report of being unchecked is ignored: a mode is left by choosing another, so one press
        // cannot leave the group without a choice.
        if (checked) choose();
    };
    radio_->setProps(std::move(props));
    radio_->setFocusPolicy(Qt::NoFocus);  // the entry takes the focus for its radio
    icon_->setColor(selected_ ? QColor(t.accentColor().normal) : greyText(dark));
    const TextStyle body = AppTextStyles::fluentBody(t);
    // The chosen entry has semi-bold text in the body colour, the others normal weight in grey.
    label_->setStyle(selected_ ? body.withWeight(600) : body.withColor(greyText(dark)));
    // The semi-bold name is wider than the normal one, so the layout has to ask for the size
    // again.
    updateGeometry();
    update();
}

void ThemeModeEntry::keyPressEvent(QKeyEvent* event) {
    if (isActivation(event->key())) {
        choose();
        return;
    }
    // Tried after the activation keys and before the base class, which gets what neither of them
    // used.
    if (moveAmongChoices(this, event)) return;
    PointerControl::keyPressEvent(event);
}

void ThemeModeEntry::paintEvent(QPaintEvent*) {
    // The child widgets draw themselves; the entry adds a hover fill and a focus ring behind them,
    // and otherwise nothing.
    if (!hasFocus() && !isHovered()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = themeManagerOf(this);
    const TextStyle body = AppTextStyles::fluentBody(t);
    if (isHovered()) {
        painter.setPen(Qt::NoPen);
        // A faint wash of the text colour, so it contrasts with the background in light and dark
        // themes alike.
        painter.setBrush(withOpacity(body.color, 0.05));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    if (hasFocus()) {
        painter.setPen(QPen(t.accentColor().normal, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The 1.5 pixel pen reaches 0.75 to either side of its path, so an inset of 1 keeps the
        // ring inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

// --- ThemeColorTile

ThemeColorTile::ThemeColorTile(AppThemeColor color, QWidget* parent) : PointerControl(parent), color_(color) {
    setObjectName(QStringLiteral("themeColor_") + text(memberName(color)).section(QLatin1Char('.'), -1));
    setAccessibleName(text(displayLabel(color)));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The size includes the glow's margin on both sides: 75 + 2 × 6 = 87 wide and 60 + 2 × 6 = 72
    // high. It is the same whether the tile is chosen or not, so a choice moves nothing in the
    // layout.
    setFixedSize(sizeHint());
}

QSize ThemeColorTile::sizeHint() const {
    return {kWidth + 2 * kGlow, kHeight + 2 * kGlow};
}

bool ThemeColorTile::isSelected() const {
    // Asked afresh at each call; with no copy held here, there is nothing to keep in step with the
    // manager.
    return themeManagerOf(this).config().themeColor == color_;
}

void ThemeColorTile::choose() {
    themeManagerOf(this).setThemeColor(color_);
}

void ThemeColorTile::keyPressEvent(QKeyEvent* event) {
    if (isActivation(event->key())) {
        choose();
        return;
    }
    if (moveAmongChoices(this, event)) return;
    PointerControl::keyPressEvent(event);
}

void ThemeColorTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = themeManagerOf(this);
    // The tile's own accent, fixed by color_; the focus ring below uses the theme's current accent
    // instead.
    const QColor fill = AppColors::getThemeAccentColor(color_).normal;
    const QRectF tile(kGlow, kGlow, kWidth, kHeight);
    const bool selected = isSelected();
    if (selected) {
        // A soft glow in the tile's own colour, fading outwards.
        painter.setPen(Qt::NoPen);
        // Goes from the widest outline inwards. With a glow of 6 the opacity rises from 0.05 × 1/6
        // at i = 6 to 0.05 at i = 1, and the layers overlap, so the colour is densest next to the
        // tile. The corner radius grows with the outline, from 9 to 14, to keep the corners
        // parallel.
        for (int i = kGlow; i > 0; --i) {
            painter.setBrush(withOpacity(fill, 0.05 * (kGlow - i + 1) / kGlow));
            painter.drawRoundedRect(tile.adjusted(-i, -i, i, i), 8 + i, 8 + i);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(isHovered() ? fill.lighter(110) : fill);
    // Painted over the glow, whose layers also cover the tile's area, and under the border and
    // label.
    painter.drawRoundedRect(tile, 8, 8);
    if (selected) {
        painter.setPen(QPen(t.isDark() ? QColor(Qt::white) : fill.darker(140), 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by 1, the 2 pixel pen fills exactly the outer two pixels of the tile; the radius
        // drops from 8 to 7 to follow the corner.
        painter.drawRoundedRect(tile.adjusted(1, 1, -1, -1), 7, 7);
    }
    // The focus shows around the tile, apart from the selection's border inside it.
    if (hasFocus()) {
        // The path lies 3 pixels out and the pen is 2 wide, so the ring covers 2 to 4 pixels
        // outside the tile and stays within the margin of 6.
        painter.setPen(QPen(t.accentColor().normal, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile.adjusted(-3, -3, 3, 3), 10, 10);
    }
    const QString label = text(displayLabel(color_));
    // The width allowed, 75 - 4 = 71, is that of the rectangles the label is drawn in below.
    // Changing one means changing the others.
    const TextStyle name = fitted(AppTextStyles::fluentCaption(t, Qt::white).withWeight(700), label, tile.width() - 4);
    if (selected) {
        // With the check mark the name moves down: the mark covers 10 to 26 pixels from the tile's
        // top and the name 34 to 54, so they do not meet. Without it the name is centred in the
        // whole tile.
        paintGlyph(painter, QRectF(tile.center().x() - 8, tile.top() + 10, 16, 16), glyph::kCheckMark, Qt::white);
        name.paint(painter, QRectF(tile.left() + 2, tile.bottom() - 26, tile.width() - 4, 20), label, Qt::AlignCenter);
    } else {
        name.paint(painter, tile.adjusted(2, 0, -2, 0), label, Qt::AlignCenter);
    }
}

// --- WrapLayout

WrapLayout::WrapLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), hSpacing_(horizontalSpacing), vSpacing_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout() {
    // The layout owns its items, but deleting a widget's item leaves the widget itself to its
    // parent.
    for (auto* item : items_) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

QLayoutItem* WrapLayout::itemAt(int index) const {
    // Null past the end is part of Qt's contract: Qt walks a layout by raising the index until it
    // gets null.
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    // Ownership passes to the caller, and the later items move down by one index.
    return item;
}

// Large enough for the widest and the tallest item, not for a whole row: items of 100 × 30 and 80
// × 40 give 100 × 40 plus margins. So the layout can shrink to one column, and the height for
// several rows comes from heightForWidth().
QSize WrapLayout::minimumSize() const {
    QSize size;
    for (const auto* item : items_) size = size.expandedTo(item->minimumSize());
    const auto m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void WrapLayout::setGeometry(const QRect& rect) {
    // The base class records the rectangle, which geometry() returns afterwards.
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Measures and places with the same steps, so the height promised by heightForWidth() is the
// height setGeometry() uses; with apply false no item is moved. For example, eight items of 87 ×
// 72 with gaps of 6 in a width of 372 start at 0, 93, 186 and 279. The fifth would end at 459, so
// it opens a row at y = 78, and the result is 78 + 72 = 150.
int WrapLayout::arrange(const QRect& rect, bool apply) const {
    const auto m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (auto* item : items_) {
        const QSize hint = item->sizeHint();
        // QRect::right() is the last column inside, hence the + 1. The test on lineHeight lets an
        // item wider than the area stand at the start of a row instead of wrapping again. The gap
        // after an item is not counted, so a row may end exactly at the edge.
        if (x + hint.width() > area.right() + 1 && lineHeight > 0) {
            x = area.x();
            y += lineHeight + vSpacing_;
            lineHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + hSpacing_;
        // A row is as high as its tallest item; shorter ones stay aligned to its top.
        lineHeight = std::max(lineHeight, hint.height());
    }
    // Measured from the top of rect, so the upper margin is already in y. With no items the result
    // is the two vertical margins.
    return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace tolvo
