/*
 * Builds the settings form: a row of tab buttons over a stack of scrolling pages, one per
 * SettingsTab, with the controls of a section wrapped in a selector that says whether the section
 * is inherited or overridden. A record comes in through the editor's render, which passes it to
 * each tab, and show then writes it into the controls. A user's edit goes the other way, as a
 * small function handed to change that alters one part of the record. Filling controls fires some
 * of the same signals as a user does, so rendering_ is set for that time and handlers can tell the
 * two apart. Looks come from one style sheet that finds widgets by properties such as role, card,
 * chip and tabChip.
 */
#include "presentation/widgets/settings/request_settings_tabs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <type_traits>

#include "core/validation/settings_validator.h"
#include "presentation/theme/colors.h"
#include "presentation/theme/field_controls_css.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/widgets/theme_settings_panel.h"
#include "presentation/theme/zoomed_sizes.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/text_inputs.h"

namespace tolvo {

namespace {

// Returns the widget with its own type, so the call can wrap a construction in one expression. The
// object name is the handle by which code finds a widget, as statusTexts does.
template <class W>
W* named(W* widget, const QString& id, const QString& accessible) {
    widget->setObjectName(id);
    widget->setAccessibleName(accessible);
    // Enter in a box of a dialog must not press a chip.
    if constexpr (std::is_base_of_v<QPushButton, W>) widget->setAutoDefault(false);
    return widget;
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// A chip shows its checked state in bold, which its size (taken in the plain state) does not
// allow for: it keeps room for its widest line in bold, `padding` on each side and the checked
// border.
void keepRoomForBold(QPushButton* button, int padding) {
    QFont bold = button->font();
    // The same weight as the style sheet's 600 for a checked chip; if one changes, the other must
    // follow.
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(bold);
    int widest = 0;
    for (const auto& line : button->text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // With a widest line of 60 and a padding of 12 this gives 60 + 24 + 6 = 90. Lines are measured
    // one by one because a preset chip holds its title and subtitle in one text.
    button->setMinimumWidth(widest + 2 * padding + 6);
}

// The role property selects a rule of settingsStyleSheet. A role without a rule there, such as
// body, gets the plain QLabel look.
QLabel* text(const QString& content, const char* role, QWidget* parent) {
    auto* l = new QLabel(content, parent);
    l->setProperty("role", QString::fromLatin1(role));
    l->setWordWrap(true);
    return l;
}

// The layout is a QVBoxLayout, and callers rely on that when they cast layout() to add a nested
// row; a different layout type here would break those casts.
QFrame* card(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setProperty("card", true);
    auto* v = new QVBoxLayout(f);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(8);
    return f;
}

// A card with a title (and caption) on the left and `control` on the right.
QFrame* settingCard(const QString& title, const QString& caption, QWidget* control, QWidget* parent) {
    auto* c = card(parent);
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(text(title, "title", c));
    if (!caption.isEmpty()) left->addWidget(text(caption, "caption", c));
    row->addLayout(left, 1);
    // A null control is allowed and leaves a card of text alone. A given one becomes a child of
    // the card, whatever parent it was made with.
    if (control) {
        control->setParent(c);
        row->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The cast is needed because addLayout belongs to the box layouts, not to QLayout.
    static_cast<QVBoxLayout*>(c->layout())->addLayout(row);
    return c;
}

// A labelled control, the label above it.
QWidget* labelled(const QString& label, QWidget* control, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(text(label, "caption", w));
    // The control moves under the new wrapper, so hiding or deleting the wrapper takes the control
    // with it.
    control->setParent(w);
    v->addWidget(control);
    return w;
}

// A turn of the wheel over a number box, slider or list that does not have the keyboard focus
// scrolls the page it is on instead of changing the value under the pointer.
class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The cast holds because wheelGuarded installs the filter on widgets. Events other than
        // the wheel, and a wheel turn over a focused control, go through unchanged.
        if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus()) return false;
        event->ignore();  // passed on to the parents, up to the page's scroll area
        // True keeps the event from the control itself; without it the value under the pointer
        // would still change.
        return true;
    }
};

// StrongFocus accepts Tab and click but not the wheel. With wheel focus, a turn could give the box
// the focus first, and the guard would then let the value change. The guard is a child of the
// control and dies with it.
template <class W>
W* wheelGuarded(W* control) {
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelGuard(control));
    return control;
}

// An integer box that takes a typed number outside its range and brings it to the nearest bound
// when editing completes; text that is no number falls back to the last value.
class NumberBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    // Decides whether typing may go on. In a box of 0 to 50, "7" is acceptable, "70" is
    // intermediate so that it can stay until editing ends, and "7x" is refused. Parsing is done in
    // 64 bits so that a number too big for an int still counts as a number. The whole text is
    // parsed, so a prefix or suffix on the box would make every entry invalid.
    QValidator::State validate(QString& input, int&) const override {
        if (input.isEmpty() || input == QStringLiteral("-")) return QValidator::Intermediate;
        bool ok = false;
        const auto value = input.toLongLong(&ok);
        if (!ok) return QValidator::Invalid;
        return value >= minimum() && value <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
    }
    // Runs when editing ends on text that is not acceptable. In a box of 0 to 50, "70" becomes
    // "50" and "-3" becomes "0". An empty text or a lone minus is left as it is, which makes the
    // spin box return to its last value.
    void fixup(QString& input) const override {
        bool ok = false;
        const auto value = input.toLongLong(&ok);
        if (ok) input = QString::number(std::clamp<long long>(value, minimum(), maximum()));
    }
};

QSpinBox* numberBox(const QString& id, const QString& label, int min, int max, QWidget* parent) {
    auto* box = wheelGuarded(named(new NumberBox(parent), id, label));
    box->setRange(min, max);
    // The value is taken when editing completes, and at once on a step.
    box->setKeyboardTracking(false);
    box->setMinimumWidth(90);
    return box;
}

// Clamps in 64 bits before narrowing. Narrowed first, 4294967301 would turn into 5 and look valid
// in a range of 0 to 50; this way it gives 50.
int clampToInt(std::int64_t value, int min, int max) {
    return static_cast<int>(std::clamp<std::int64_t>(value, min, max));
}

// Takes the bounds from the box itself. A stored value outside them is shown at the nearest bound:
// 80 in a box of 0 to 50 shows as 50.
void setSpin(QSpinBox* box, std::int64_t value) {
    box->setValue(clampToInt(value, box->minimum(), box->maximum()));
}

// Writes only when the text differs, because the record can come back through render while the
// user is still typing in this very field.
void setField(TextFieldWidget* field, const std::string& value) {
    if (field->text() != qs(value)) field->setText(qs(value));
}

// Most callers cast the chosen index straight to an enum, so the items must stand in the order of
// its enumerators.
QComboBox* combo(const QString& id, const QString& label, const QStringList& items, QWidget* parent) {
    auto* box = wheelGuarded(named(new QComboBox(parent), id, label));
    FocusRing::attach(box);
    box->addItems(items);
    return box;
}

ToggleSwitch* toggle(const QString& id, const QString& label, QWidget* parent) {
    return named(new ToggleSwitch(parent), id, label);
}

// A secret field gets both hidden text and a button to reveal it; lines above 1 ask for a field of
// several lines. The inner parts get names built from the field's own: proxyPasswordField holds
// proxyPasswordFieldInput and proxyPasswordFieldReveal.
TextFieldWidget* field(const QString& id, const QString& label, const QString& placeholder,
                       std::function<void(const QString&)> onChanged, QWidget* parent, bool secret = false,
                       int lines = 1) {
    auto* f = named(new TextFieldWidget({.onChanged = std::move(onChanged),
                                         .placeholder = placeholder,
                                         .obscureText = secret,
                                         .maxLines = lines,
                                         .showVisibilityToggle = secret},
                                        parent),
                    id, label);
    // Each inner part is tested first, since which of them exists depends on how the field was set
    // up.
    if (f->lineEdit()) named(f->lineEdit(), id + QStringLiteral("Input"), label);
    if (f->textEdit()) named(f->textEdit(), id + QStringLiteral("Input"), label);
    if (f->visibilityToggle())
        named(f->visibilityToggle(), id + QStringLiteral("Reveal"), QStringLiteral("Show ") + label);
    return f;
}

QCheckBox* checkBox(const QString& id, const QString& label, QWidget* parent) {
    return named(new QCheckBox(label, parent), id, label);
}

// Drops the alpha part: 0xFF2D2D2D becomes #2d2d2d.
QString hex(const QColor& c) {
    return c.name(QColor::HexRgb);
}

// Uses the given alpha, from 0 to 1, in place of the colour's own: a colour of 0, 120, 212 with
// 0.15 gives rgba(0,120,212,0.15).
QString rgba(QColor c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

}  // namespace

// The first colour of each pair is for the dark theme. Neutral leaves the switch and shares the
// last return with any value that has no case.
QColor settingsStatusColor(SettingsStatus status, bool isDark) {
    switch (status) {
        case SettingsStatus::success:
            return pick(isDark, 0xFF54B054, 0xFF0F7B0F);
        case SettingsStatus::warning:
            return pick(isDark, 0xFFE8A317, 0xFFD4920A);
        case SettingsStatus::error:
            return pick(isDark, 0xFFFF6B6B, 0xFFD13438);
        case SettingsStatus::neutral:
            break;
    }
    return pick(isDark, 0xFF9D9D9D, 0xFF5C5C5C);
}

// Joins three sheets: the themed controls, the rules below and the field controls. Widgets opt in
// through their properties, so a property renamed here must be renamed where it is set as well.
// The colours are fixed at the time of the call, so a theme change needs a new sheet.
QString settingsStyleSheet(const EnhancedThemeManager& theme) {
    const bool dark = theme.isDark();
    const QString textColor = hex(pick(dark, 0xFFFFFFFF, 0xFF1A1A1A));
    const QString muted = hex(pick(dark, 0xFFB0B0B0, 0xFF605E5C));
    const QString fill = hex(pick(dark, 0xFF2D2D2D, 0xFFFFFFFF));
    const QString field = hex(pick(dark, 0xFF1F1F1F, 0xFFFFFFFF));
    const QString border = hex(pick(dark, 0xFF505050, 0xFFE1DFDD));
    const QColor accent = theme.accentColor().normal;
    // The first arg call fills %1 to %9 in one pass: text, muted, fill, field, border, accent,
    // accent at 0.15, accent at 0.45 and the caption's font size. What is left, %10, is the
    // header's font size and falls to the second call. A further placeholder has to start at %11
    // with its own arg after that.
    return themedControlsCss(dark, hex(accent)) +
           QStringLiteral(
               "QLabel { color: %1; background: transparent; }"
               "QLabel[role=\"caption\"] { color: %2; %9 }"
               "QLabel[role=\"title\"] { font-weight: 600; }"
               "QLabel[role=\"header\"] { font-weight: 600; %10 }"
               "QLabel[role=\"muted\"] { color: %2; }"
               "QFrame[card=\"true\"] { background: %3; border: 1px solid %5; border-radius: 6px; }"
               "QFrame[selectorBox=\"true\"] { background: transparent; border: 1px solid %5; border-radius: 6px; }"
               "QFrame[infoCard=\"true\"] { background: %7; border: 1px solid %8; border-radius: 6px; }"
               "QComboBox, QSpinBox { color: %1; background: %4; border: 1px solid %5; border-radius: 4px; "
               "padding: 3px 6px; min-height: 22px; }"
               "QComboBox QAbstractItemView { color: %1; background: %4; selection-background-color: %6; }"
               "QCheckBox { color: %1; background: transparent; }"
               "QPushButton[chip=\"true\"] { color: %2; background: transparent; border: 1px solid %5; "
               "border-radius: 4px; padding: 5px 12px; text-align: left; }"
               "QPushButton[chip=\"true\"]:checked { color: %6; background: %7; border: 2px solid %6; "
               "font-weight: 600; }"
               "QPushButton[tabChip=\"true\"] { color: %1; background: transparent; border: none; "
               "border-radius: 4px; padding: 6px 10px; }"
               "QPushButton[tabChip=\"true\"]:checked { color: white; background: %6; font-weight: 600; }"
               "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }")
               .arg(textColor, muted, fill, field, border, hex(accent), rgba(accent, 0.15), rgba(accent, 0.45),
                    fontSizeCss(theme, 12))
               .arg(fontSizeCss(theme, 14)) +
           fieldControlsCss(dark, border, hex(pick(dark, 0xFF5A5A5A, 0xFFC8C6C4)));
}

// ---- ChoiceButton

int ChoiceButton::boldExtra() const {
    // Finds how much wider a line gets in bold, taking the largest growth of any line. If "Fast"
    // grows from 24 to 27 and "10 seconds" from 60 to 66, the result is 6. Adding that to the
    // plain width is enough for each line, even when the line that grows most is not the widest.
    // It starts at 0, so the button never shrinks.
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics now(font());
    const QFontMetrics wide(bold);
    int extra = 0;
    for (const QString& line : text().split(QLatin1Char('\n')))
        extra = std::max(extra, wide.horizontalAdvance(line) - now.horizontalAdvance(line));
    return extra;
}

// Only the width grows. The room for bold is asked for in the plain state too, so checking the
// button need not push its neighbours aside.
QSize ChoiceButton::sizeHint() const {
    return QPushButton::sizeHint() + QSize(boldExtra(), 0);
}

QSize ChoiceButton::minimumSizeHint() const {
    return QPushButton::minimumSizeHint() + QSize(boldExtra(), 0);
}

// ---- ToggleSwitch

ToggleSwitch::ToggleSwitch(QWidget* parent) : Themed<QAbstractButton>(parent) {
    // Being checkable is what makes QAbstractButton handle clicks and the Space key and emit
    // toggled; the class itself adds only the drawing.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::attach(this, 10);
}

// The drawing below uses fixed coordinates made for exactly this size, so the two must change
// together.
QSize ToggleSwitch::sizeHint() const {
    return {40, 20};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkTheme();
    // The half-pixel inset keeps the one-pixel outline inside the 40 by 20 area.
    const QRectF track(0.5, 0.5, 39, 19);
    const QColor accent = theme().accentColor().normal;
    const QColor off = pick(dark, 0xFF9D9D9D, 0xFF8A8886);
    QColor trackColor = isChecked() ? accent : Qt::transparent;
    // A disabled switch that is on keeps its fill but in grey, so its state can still be read; one
    // that is off stays an empty outline.
    if (!isEnabled()) trackColor = isChecked() ? off : Qt::transparent;
    p.setPen(QPen(isChecked() ? trackColor : off, 1));
    p.setBrush(trackColor);
    p.drawRoundedRect(track, 9.5, 9.5);
    const double knob = 12;
    // The knob keeps 4 from the end of the track: its left edge is at 39.5 - 12 - 4 = 23.5 when on
    // and at 0.5 + 4 = 4.5 when off.
    const double x = isChecked() ? track.right() - knob - 4 : track.left() + 4;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? QColor(Qt::white) : off);
    p.drawEllipse(QRectF(x, track.center().y() - knob / 2, knob, knob));
}

// ---- SectionInheritanceSelector

char32_t SectionInheritanceSelector::sectionGlyph(const QString& sectionName) {
    // Looks for parts of the name, whatever the case, and the first match wins. The order matters:
    // "Timeouts (HTTP)" contains both timeout and http and gets the timeout glyph because that
    // test comes first. A name that matches nothing gets the last glyph.
    const QString n = sectionName.toLower();
    if (n.contains(QStringLiteral("timeout"))) return 0xE916;
    if (n.contains(QStringLiteral("http")) || n.contains(QStringLiteral("general"))) return 0xEB41;
    if (n.contains(QStringLiteral("security")) || n.contains(QStringLiteral("ssl"))) return 0xE72E;
    if (n.contains(QStringLiteral("proxy"))) return 0xEC05;
    if (n.contains(QStringLiteral("header"))) return 0xE8EC;
    if (n.contains(QStringLiteral("retry"))) return 0xE8EE;
    if (n.contains(QStringLiteral("performance"))) return 0xEC4A;
    return 0xE713;
}

// Wraps a section's controls and takes them over as children. At the global level there is nothing
// to inherit from, so no choice is offered and the content stays editable. At the collection level
// the choices are Use Global and Override; a request also gets Use Collection when the arguments
// ask for it.
SectionInheritanceSelector::SectionInheritanceSelector(const QString& sectionName, const QString& id, QWidget* content,
                                                       const SettingsTabArgs& args,
                                                       std::function<void(InheritanceMode)> onModeChanged,
                                                       QWidget* parent)
    : Themed<QWidget>(parent), content_(content), global_(args.level == SettingsLevel::global) {
    setObjectName(id + QStringLiteral("Selector"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    if (!global_) {
        auto* box = new QFrame(this);
        box->setProperty("selectorBox", true);
        auto* bv = new QVBoxLayout(box);
        bv->setContentsMargins(10, 8, 10, 10);
        bv->setSpacing(6);
        auto* heading = text(sectionName + QStringLiteral(" Settings"), "title", box);
        heading->setObjectName(id + QStringLiteral("SelectorTitle"));
        bv->addWidget(heading);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        std::vector<std::pair<InheritanceMode, QString>> offered{
            {InheritanceMode::system, QStringLiteral("Use Global")}};
        if (args.level == SettingsLevel::request && args.showCollectionOption)
            offered.emplace_back(InheritanceMode::collection, QStringLiteral("Use Collection"));
        offered.emplace_back(InheritanceMode::override, QStringLiteral("Override"));
        for (const auto& [mode, label] : offered) {
            auto* b = new ChoiceButton(label, box);
            const QString suffix = mode == InheritanceMode::system       ? QStringLiteral("UseGlobal")
                                   : mode == InheritanceMode::collection ? QStringLiteral("UseCollection")
                                                                         : QStringLiteral("Override");
            // The object names join the section's id and the choice, as in httpUseGlobal or
            // proxyOverride.
            named(b, id + suffix, label);
            b->setProperty("chip", true);
            keepRoomForBold(b, 12);
            b->setCheckable(true);
            b->setCursor(Qt::PointingHandCursor);
            // A click reports the mode, also the selected one; the record shown sets the check.
            connect(b, &QPushButton::clicked, this, [this, b, mode, onModeChanged] {
                // The button has already flipped its own check by the time clicked arrives, so
                // this flips it back. The chips thus keep showing the last rendered mode until
                // setMode moves the check.
                b->setChecked(!b->isChecked());
                onModeChanged(mode);
            });
            // Kept by mode, so that setMode and option need not know which choices were offered.
            options_[mode] = b;
            row->addWidget(b);
        }
        row->addStretch(1);
        bv->addLayout(row);
        v->addWidget(box);
    }
    content->setParent(this);
    v->addWidget(content);
    // Until the first render a section below the global level counts as inherited, so its content
    // starts disabled and dimmed.
    setMode(InheritanceMode::system);
}

// Shows the mode without reporting it: setChecked emits no clicked, the signal the chips listen
// to. A mode that was not offered, such as collection when that choice is left out, leaves no chip
// checked.
void SectionInheritanceSelector::setMode(InheritanceMode mode) {
    for (auto& [m, b] : options_) b->setChecked(m == mode);
    const bool editable = global_ || mode == InheritanceMode::override;
    // Disabling the container disables the controls in it, while they go on showing the values of
    // the record.
    content_->setEnabled(editable);
    if (editable) {
        // The widget owns its effect, and setting null deletes it. The test in the other branch
        // keeps a repeated render from building a new effect each time.
        content_->setGraphicsEffect(nullptr);
    } else if (!content_->graphicsEffect()) {
        auto* dim = new QGraphicsOpacityEffect(content_);
        dim->setOpacity(0.5);
        content_->setGraphicsEffect(dim);
    }
}

// Null for a mode that was not offered, and so for every mode at the global level.
QAbstractButton* SectionInheritanceSelector::option(InheritanceMode mode) const {
    auto it = options_.find(mode);
    return it == options_.end() ? nullptr : it->second;
}

bool SectionInheritanceSelector::contentEditable() const {
    return content_->isEnabled();
}

// ---- SettingsTab

SettingsTab::SettingsTab(SettingsTabArgs args, QWidget* parent) : Themed<QWidget>(parent), args_(std::move(args)) {
    // The subclasses fill this column from top to bottom and close it with a stretch, which keeps
    // their content at the top when the page is taller.
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 12, 4, 12);
    column_->setSpacing(10);
}

// Stores the record, then fills the controls with rendering_ set. The flag must go up before the
// first control is touched, because setChecked and setValue emit the same signals as a user's
// edit, and it comes down only after show is done. Selectors are set here for all tabs, so show
// deals with values alone.
void SettingsTab::render(const RequestSettingsModel& settings) {
    settings_ = settings;
    rendering_ = true;
    for (auto& [s, mode] : selectors_) s->setMode(settings.sectionModes.*mode);
    show(settings);
    rendering_ = false;
}

// The member pointer names the mode this selector stands for and serves both ways: the callback
// writes through it and render reads through it. Two selectors may share a mode: the General and
// Timeouts tabs both use httpMode, so overriding one section overrides the other.
SectionInheritanceSelector* SettingsTab::selector(const QString& name, const QString& id, QWidget* content,
                                                  InheritanceMode SectionInheritanceModes::*mode) {
    auto* s = new SectionInheritanceSelector(name, id, content, args_, [this, mode](InheritanceMode m) {
        change([&](RequestSettingsModel& r) { r.sectionModes.*mode = m; });
    });
    s->setParent(this);
    selectors_.emplace_back(s, mode);
    return s;
}

// ---- General

GeneralSettingsTab::GeneralSettingsTab(SettingsTabArgs args, QWidget* parent) : SettingsTab(std::move(args), parent) {
    column()->addWidget(text(QStringLiteral("HTTP Configuration"), "header", this));
    // Made without a parent; the selector adopts it further down.
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    follow_ = toggle(QStringLiteral("followRedirectsSwitch"), QStringLiteral("Follow Redirects"), content);
    // Switches report through toggled, which setChecked fires as well, so this handler also runs
    // while render fills the tab.
    connect(follow_, &QAbstractButton::toggled, this,
            [this](bool on) { change([&](RequestSettingsModel& s) { s.httpConfiguration.followRedirects = on; }); });
    v->addWidget(settingCard(QStringLiteral("Follow Redirects"), QStringLiteral("Automatically follow HTTP redirects"),
                             follow_, content));
    // The box limits the value to 0 to 50; show brings a stored number outside that to the nearest
    // bound for display.
    max_ = numberBox(QStringLiteral("maxRedirectsBox"), QStringLiteral("Maximum Redirects"), 0, 50, content);
    connect(max_, &QSpinBox::valueChanged, this,
            [this](int value) { change([&](RequestSettingsModel& s) { s.httpConfiguration.maxRedirects = value; }); });
    v->addWidget(settingCard(QStringLiteral("Maximum Redirects"),
                             QStringLiteral("Maximum number of redirects to follow"), max_, content));
    column()->addWidget(
        selector(QStringLiteral("HTTP"), QStringLiteral("http"), content, &SectionInheritanceModes::httpMode));

    auto* info = new QFrame(this);
    info->setProperty("infoCard", true);
    auto* row = new QHBoxLayout(info);
    row->setContentsMargins(12, 10, 12, 10);
    auto* icon = new GlyphView(glyph::kInfo, 16, info);
    icon->setColor(theme().accentColor().normal);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(text(QStringLiteral("Per-Section Inheritance"), "title", info));
    texts->addWidget(text(QStringLiteral("Each settings section can independently inherit from System, Collection, or "
                                         "use custom Override values. This allows fine-grained control over your "
                                         "request configuration."),
                          "caption", info));
    row->addLayout(texts, 1);
    column()->addWidget(info);
    column()->addStretch(1);
}

// Touches only the two fields this tab edits; the timeouts in the same HTTP section belong to the
// next tab.
void GeneralSettingsTab::show(const RequestSettingsModel& s) {
    follow_->setChecked(s.httpConfiguration.followRedirects);
    setSpin(max_, s.httpConfiguration.maxRedirects);
}

// ---- Timeouts

namespace {

// One timeout slider. The member pointer ties the row to its field in the record, so the
// constructor and show can run the same loop for all three. The values are in seconds, as the
// badge shows.
struct SliderSpec {
    const char* id;
    const char* title;
    const char* caption;
    int max;
    std::int64_t HttpConfiguration::*field;
};
// The position here is also the index into sliders_ and badges_.
const std::array<SliderSpec, 3> kSliders{{
    {"connectionTimeout", "Connection Timeout", "Maximum time to establish connection", 300,
     &HttpConfiguration::connectionTimeout},
    {"requestTimeout", "Request Timeout", "Maximum time to receive response", 600, &HttpConfiguration::requestTimeout},
    {"totalTimeout", "Total Timeout", "Overall request lifecycle timeout", 900, &HttpConfiguration::totalTimeout},
}};

struct PresetSpec {
    TimeoutPreset preset;
    const char* id;
    const char* title;
    const char* subtitle;
    int seconds;
};
// The position here is also the index into presets_, and the constructor lays the four out two by
// two. Custom has 0 seconds because it stands for no fixed value; choose and detectPreset both
// pass over it.
const std::array<PresetSpec, 4> kPresets{{
    {TimeoutPreset::fast, "presetFast", "Fast", "10 seconds", 10},
    {TimeoutPreset::normal, "presetNormal", "Normal", "30 seconds", 30},
    {TimeoutPreset::slow, "presetSlow", "Slow", "60 seconds", 60},
    {TimeoutPreset::custom, "presetCustom", "Custom", "Custom values", 0},
}};

}  // namespace

// A preset matches only when all three timeouts equal its seconds. 30, 30, 30 is normal; 30, 30,
// 60 is custom, and so is 20, 20, 20.
TimeoutPreset TimeoutSettingsTab::detectPreset(const HttpConfiguration& h) {
    for (const auto& p : kPresets) {
        if (p.preset == TimeoutPreset::custom) continue;
        if (h.connectionTimeout == p.seconds && h.requestTimeout == p.seconds && h.totalTimeout == p.seconds)
            return p.preset;
    }
    return TimeoutPreset::custom;
}

TimeoutSettingsTab::TimeoutSettingsTab(SettingsTabArgs args, QWidget* parent) : SettingsTab(std::move(args), parent) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(text(QStringLiteral("Timeout Presets"), "header", content));
    auto* presets = card(content);
    auto* grid = new QVBoxLayout;
    for (int rowIndex = 0; rowIndex < 2; ++rowIndex) {
        auto* row = new QHBoxLayout;
        // Row 0 takes presets 0 and 1, row 1 takes 2 and 3.
        for (int i = rowIndex * 2; i < rowIndex * 2 + 2; ++i) {
            const auto& p = kPresets[i];
            auto* b = new ChoiceButton(
                QString::fromLatin1(p.title) + QStringLiteral("\n") + QString::fromLatin1(p.subtitle), presets);
            named(b, QString::fromLatin1(p.id), QString::fromLatin1(p.title));
            b->setProperty("chip", true);
            keepRoomForBold(b, 12);
            b->setCheckable(true);
            b->setCursor(Qt::PointingHandCursor);
            connect(b, &QPushButton::clicked, this, [this, preset = p.preset] { choose(preset); });
            presets_[i] = b;
            row->addWidget(b, 1);
        }
        grid->addLayout(row);
    }
    static_cast<QVBoxLayout*>(presets->layout())->addLayout(grid);
    v->addWidget(presets);
    v->addWidget(text(QStringLiteral("Custom Timeout Values"), "header", content));
    for (int i = 0; i < 3; ++i) {
        const auto& spec = kSliders[i];
        auto* c = card(content);
        auto* row = new QHBoxLayout;
        auto* left = new QVBoxLayout;
        left->addWidget(text(QString::fromLatin1(spec.title), "title", c));
        left->addWidget(text(QString::fromLatin1(spec.caption), "caption", c));
        row->addLayout(left, 1);
        badges_[i] = text({}, "title", c);
        badges_[i]->setObjectName(QString::fromLatin1(spec.id) + QStringLiteral("Badge"));
        row->addWidget(badges_[i]);
        static_cast<QVBoxLayout*>(c->layout())->addLayout(row);
        auto* slider =
            wheelGuarded(named(new QSlider(Qt::Horizontal, c), QString::fromLatin1(spec.id) + QStringLiteral("Slider"),
                               QString::fromLatin1(spec.title)));
        // Set before the signal is connected, so the jump from the slider's initial 0 to the
        // minimum of 1 is not taken for an edit.
        slider->setRange(1, spec.max);
        connect(slider, &QSlider::valueChanged, this, [this, field = spec.field](int value) {
            // Without this, filling the sliders from a record would switch the preset to custom on
            // each render.
            if (rendering_) return;
            // Moving a slider means custom at once, even if it lands on a preset's values; the
            // preset is worked out again when the tab is next opened.
            preset_ = TimeoutPreset::custom;
            showPreset();
            change([&](RequestSettingsModel& s) { s.httpConfiguration.*field = value; });
        });
        sliders_[i] = slider;
        c->layout()->addWidget(slider);
        v->addWidget(c);
    }
    // Stays in place for the life of the tab; show empties its column and fills it again.
    status_ = new QWidget(content);
    status_->setObjectName(QStringLiteral("timeoutValidationStatus"));
    statusColumn_ = new QVBoxLayout(status_);
    statusColumn_->setContentsMargins(0, 0, 0, 0);
    statusColumn_->setSpacing(6);
    v->addWidget(status_);
    column()->addWidget(selector(QStringLiteral("Timeouts (HTTP)"), QStringLiteral("timeouts"), content,
                                 &SectionInheritanceModes::httpMode));
    column()->addStretch(1);
}

// Called when the tab is selected. The preset is not part of the record, so it is derived here
// from the stored timeouts; a plain render leaves it alone, which lets a choice of Custom stand
// while the values still equal a preset.
void TimeoutSettingsTab::shown() {
    preset_ = detectPreset(settings_.httpConfiguration);
    showPreset();
}

// Sets all four checks, including the clicked one: a checkable button unchecks itself when pressed
// again, and this puts the check back.
void TimeoutSettingsTab::showPreset() {
    for (int i = 0; i < 4; ++i) presets_[i]->setChecked(kPresets[i].preset == preset_);
}

// Writes the preset's seconds to the three timeouts in a single change, so they move as one edit:
// Slow gives 60, 60, 60. Custom alters no value and only moves the check.
void TimeoutSettingsTab::choose(TimeoutPreset preset) {
    preset_ = preset;
    showPreset();
    for (const auto& p : kPresets) {
        if (p.preset != preset || preset == TimeoutPreset::custom) continue;
        change([&](RequestSettingsModel& s) {
            s.httpConfiguration.connectionTimeout = p.seconds;
            s.httpConfiguration.requestTimeout = p.seconds;
            s.httpConfiguration.totalTimeout = p.seconds;
        });
    }
}

QStringList TimeoutSettingsTab::statusTexts() const {
    QStringList out;
    // Finds the labels by the object name that show gives them, so the two strings must stay the
    // same.
    for (auto* label : status_->findChildren<QLabel*>(QStringLiteral("timeoutStatusText"))) out << label->text();
    return out;
}

void TimeoutSettingsTab::show(const RequestSettingsModel& s) {
    for (int i = 0; i < 3; ++i) {
        const auto value = s.httpConfiguration.*kSliders[i].field;
        // The slider stops at its bounds but the badge below shows the stored number: a total
        // timeout of 1000 puts the slider at 900 and reads "1000 sec".
        sliders_[i]->setValue(clampToInt(value, 1, kSliders[i].max));
        badges_[i]->setText(QString::number(value) + QStringLiteral(" sec"));
    }
    showPreset();
    // Clears the messages of the last render. takeAt hands over the layout item, which does not
    // own its widget, so both have to be deleted.
    while (auto* item = statusColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Checked anew on every render, so the messages follow each edit that comes back.
    const auto result = SettingsValidator::validateHttpConfiguration(s.httpConfiguration);
    const bool dark = isDarkTheme();
    auto addBox = [&](SettingsStatus status, char32_t icon, const QString& message) {
        const QColor color = settingsStatusColor(status, dark);
        auto* box = new QFrame(status_);
        // QLabel is itself a QFrame and would take the box's border and background, so the second
        // rule removes them from the message.
        box->setStyleSheet(QStringLiteral("QFrame { background: %1; border: 1px solid %2; border-radius: 6px; }"
                                          "QLabel { border: none; background: transparent; }")
                               .arg(rgba(color, 0.1), rgba(color, 0.3)));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(10, 6, 10, 6);
        auto* glyphView = new GlyphView(icon, 14, box);
        glyphView->setColor(color);
        row->addWidget(glyphView);
        auto* label = text(message, "body", box);
        label->setObjectName(QStringLiteral("timeoutStatusText"));
        row->addWidget(label, 1);
        statusColumn_->addWidget(box);
    };
    // The success box appears only when there are no errors and no warnings. Otherwise errors come
    // first, then warnings, one box each.
    if (result.isValid && result.warnings.empty()) {
        addBox(SettingsStatus::success, 0xE73E, QStringLiteral("Timeout configuration is valid"));
        return;
    }
    for (const auto& e : result.errors) addBox(SettingsStatus::error, 0xE783, qs(e));
    for (const auto& w : result.warnings) addBox(SettingsStatus::warning, glyph::kWarning, qs(w));
}

// ---- Security

SecuritySettingsTab::SecuritySettingsTab(SettingsTabArgs args, QWidget* parent) : SettingsTab(std::move(args), parent) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    v->addWidget(text(QStringLiteral("SSL/TLS Configuration"), "header", content));
    verify_ = toggle(QStringLiteral("sslVerificationSwitch"), QStringLiteral("SSL Certificate Verification"), content);
    connect(verify_, &QAbstractButton::toggled, this, [this](bool on) {
        change([&](RequestSettingsModel& s) { s.securityConfiguration.sslVerification = on; });
    });
    auto* verifyCard = settingCard(QStringLiteral("SSL Certificate Verification"),
                                   QStringLiteral("Verify SSL certificates when making requests"), verify_, content);
    // Sits in the same card as the switch and is shown by show only while verification is off.
    warning_ = text(QStringLiteral("⚠ Disabling SSL verification reduces security"), "body", verifyCard);
    warning_->setObjectName(QStringLiteral("sslVerificationWarning"));
    verifyCard->layout()->addWidget(warning_);
    v->addWidget(verifyCard);

    QStringList versions;
    // The list must follow the enumerators from index 0 on, since the handlers below cast the
    // chosen index to TLSVersion and show casts back.
    for (auto t : {TLSVersion::tls10, TLSVersion::tls11, TLSVersion::tls12, TLSVersion::tls13})
        versions << qs(std::string(tlsVersionLabel(t)));
    auto* tls = card(content);
    tls->layout()->addWidget(text(QStringLiteral("TLS Version Range"), "title", tls));
    auto* halves = new QHBoxLayout;
    minimum_ = combo(QStringLiteral("tlsMinimumBox"), QStringLiteral("Minimum"), versions, tls);
    maximum_ = combo(QStringLiteral("tlsMaximumBox"), QStringLiteral("Maximum"), versions, tls);
    // Uses activated, which only a user's choice emits. setCurrentIndex in show therefore causes
    // no edit.
    connect(minimum_, &QComboBox::activated, this, [this](int i) {
        change(
            [&](RequestSettingsModel& s) { s.securityConfiguration.tlsVersion.minimum = static_cast<TLSVersion>(i); });
    });
    connect(maximum_, &QComboBox::activated, this, [this](int i) {
        change(
            [&](RequestSettingsModel& s) { s.securityConfiguration.tlsVersion.maximum = static_cast<TLSVersion>(i); });
    });
    halves->addWidget(labelled(QStringLiteral("Minimum"), minimum_, tls), 1);
    halves->addWidget(labelled(QStringLiteral("Maximum"), maximum_, tls), 1);
    static_cast<QVBoxLayout*>(tls->layout())->addLayout(halves);
    v->addWidget(tls);

    v->addWidget(text(QStringLiteral("Client Certificate"), "header", content));
    certificate_ =
        toggle(QStringLiteral("clientCertificateSwitch"), QStringLiteral("Enable Client Certificate"), content);
    connect(certificate_, &QAbstractButton::toggled, this, [this](bool on) {
        change([&](RequestSettingsModel& s) { s.securityConfiguration.clientCertificate.enabled = on; });
    });
    auto* certCard = settingCard(QStringLiteral("Enable Client Certificate"), {}, certificate_, content);
    // The certificate fields live in one widget, so that show can hide them together while the
    // switch is off.
    certificateFields_ = new QWidget(certCard);
    auto* fv = new QVBoxLayout(certificateFields_);
    fv->setContentsMargins(0, 0, 0, 0);
    // Makes the text handler for one string of the client certificate, so the three fields share
    // the code. The inner function captures the member pointer by value because it outlives this
    // constructor.
    auto edit = [this](std::string ClientCertificateConfig::*f) {
        return [this, f](const QString& t) {
            change([&](RequestSettingsModel& s) { s.securityConfiguration.clientCertificate.*f = t.toStdString(); });
        };
    };
    certPath_ = field(QStringLiteral("certificatePathField"), QStringLiteral("Certificate Path"),
                      QStringLiteral("Path to certificate file"), edit(&ClientCertificateConfig::certificatePath),
                      certificateFields_);
    keyPath_ =
        field(QStringLiteral("keyPathField"), QStringLiteral("Private Key Path"),
              QStringLiteral("Path to private key file"), edit(&ClientCertificateConfig::keyPath), certificateFields_);
    // The last argument makes this a secret field, hidden until revealed.
    passphrase_ =
        field(QStringLiteral("passphraseField"), QStringLiteral("Passphrase"), QStringLiteral("Passphrase (optional)"),
              edit(&ClientCertificateConfig::passphrase), certificateFields_, true);
    fv->addWidget(labelled(QStringLiteral("Certificate Path"), certPath_, certificateFields_));
    fv->addWidget(labelled(QStringLiteral("Private Key Path"), keyPath_, certificateFields_));
    fv->addWidget(labelled(QStringLiteral("Passphrase"), passphrase_, certificateFields_));
    certCard->layout()->addWidget(certificateFields_);
    v->addWidget(certCard);

    v->addWidget(text(QStringLiteral("Response Limits"), "header", content));
    // settingCard takes a single control, so the box and its unit share this widget.
    auto* sizeRow = new QWidget;
    auto* sr = new QHBoxLayout(sizeRow);
    sr->setContentsMargins(0, 0, 0, 0);
    maxSize_ =
        numberBox(QStringLiteral("maxResponseSizeBox"), QStringLiteral("Maximum Response Size"), 0, 1000, sizeRow);
    connect(maxSize_, &QSpinBox::valueChanged, this, [this](int value) {
        change([&](RequestSettingsModel& s) { s.securityConfiguration.maxResponseSizeMB = value; });
    });
    sr->addWidget(maxSize_);
    sr->addWidget(text(QStringLiteral("MB"), "muted", sizeRow));
    v->addWidget(settingCard(
        QStringLiteral("Maximum Response Size"),
        QStringLiteral(
            "Maximum size of response to download (0 = no limit of your own: a body over 100 MB is cut there)"),
        sizeRow, content));
    column()->addWidget(selector(QStringLiteral("Security"), QStringLiteral("security"), content,
                                 &SectionInheritanceModes::securityMode));
    column()->addStretch(1);
}

// Fills the tab from the security section. Switching the certificate off hides its fields but
// leaves their texts in the record, so they are there again when it is switched on.
void SecuritySettingsTab::show(const RequestSettingsModel& s) {
    const auto& sec = s.securityConfiguration;
    verify_->setChecked(sec.sslVerification);
    warning_->setVisible(!sec.sslVerification);
    // Worked out at each render, so the colour suits the theme in use at that time.
    warning_->setStyleSheet(
        QStringLiteral("color: %1;").arg(hex(settingsStatusColor(SettingsStatus::warning, isDarkTheme()))));
    minimum_->setCurrentIndex(static_cast<int>(sec.tlsVersion.minimum));
    maximum_->setCurrentIndex(static_cast<int>(sec.tlsVersion.maximum));
    certificate_->setChecked(sec.clientCertificate.enabled);
    certificateFields_->setVisible(sec.clientCertificate.enabled);
    setField(certPath_, sec.clientCertificate.certificatePath);
    setField(keyPath_, sec.clientCertificate.keyPath);
    setField(passphrase_, sec.clientCertificate.passphrase);
    setSpin(maxSize_, sec.maxResponseSizeMB);
}

// ---- Proxy

std::vector<std::string> ProxySettingsTab::parseBypassList(const QString& t) {
    std::vector<std::string> out;
    for (const auto& piece : t.split(QLatin1Char(','))) {
        const auto trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) out.push_back(trimmed.toStdString());
    }
    return out;
}

namespace {

// The reverse of parseBypassList. Reading the result back gives the same list as long as no entry
// is empty, contains a comma or has blanks at its ends.
QString joinedBypass(const std::vector<std::string>& list) {
    QStringList parts;
    for (const auto& entry : list) parts << qs(entry);
    return parts.join(QStringLiteral(", "));
}

}  // namespace

ProxySettingsTab::ProxySettingsTab(SettingsTabArgs args, QWidget* parent) : SettingsTab(std::move(args), parent) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    enabled_ = toggle(QStringLiteral("proxyEnabledSwitch"), QStringLiteral("Enable Proxy"), content);
    connect(enabled_, &QAbstractButton::toggled, this,
            [this](bool on) { change([&](RequestSettingsModel& s) { s.proxyConfiguration.enabled = on; }); });
    v->addWidget(settingCard(QStringLiteral("Enable Proxy"), QStringLiteral("Route requests through a proxy server"),
                             enabled_, content));
    // Holds everything below the main switch, so that show can hide it in one step while the proxy
    // is off.
    details_ = new QWidget(content);
    auto* d = new QVBoxLayout(details_);
    d->setContentsMargins(0, 0, 0, 0);
    d->setSpacing(10);
    d->addWidget(text(QStringLiteral("Proxy Configuration"), "header", details_));
    auto* config = card(details_);
    // The items stand in the order of ProxyType, as the index is cast to it and back.
    type_ = combo(QStringLiteral("proxyTypeBox"), QStringLiteral("Proxy Type"),
                  {QStringLiteral("HTTP"), QStringLiteral("HTTPS"), QStringLiteral("SOCKS5"), QStringLiteral("SYSTEM")},
                  config);
    connect(type_, &QComboBox::activated, this, [this](int i) {
        change([&](RequestSettingsModel& s) { s.proxyConfiguration.type = static_cast<ProxyType>(i); });
    });
    config->layout()->addWidget(labelled(QStringLiteral("Proxy Type"), type_, config));
    systemNote_ =
        text(QStringLiteral("SYSTEM takes the proxy from the http_proxy, https_proxy and no_proxy environment "
                            "variables; host and port are not used."),
             "caption", config);
    systemNote_->setObjectName(QStringLiteral("systemProxyNote"));
    config->layout()->addWidget(systemNote_);
    host_ = field(
        QStringLiteral("proxyHostField"), QStringLiteral("Proxy Host"), QStringLiteral("proxy.example.com"),
        [this](const QString& t) {
            change([&](RequestSettingsModel& s) { s.proxyConfiguration.host = t.toStdString(); });
        },
        config);
    config->layout()->addWidget(labelled(QStringLiteral("Proxy Host"), host_, config));
    // 0 is what a never-edited section holds; a typed value below 1 becomes 1.
    port_ = numberBox(QStringLiteral("proxyPortBox"), QStringLiteral("Proxy Port"), 0, 65535, config);
    connect(port_, &QSpinBox::valueChanged, this, [this](int value) {
        // Comes before the lower bound test, so that showing a stored 0 neither turns it into 1
        // nor counts as an edit.
        if (rendering_) return;
        if (value < 1) {
            // Setting 1 emits valueChanged again, and that inner call stores the port. The return
            // keeps the 0 from being stored after it.
            port_->setValue(1);
            return;
        }
        change([&](RequestSettingsModel& s) { s.proxyConfiguration.port = value; });
    });
    config->layout()->addWidget(labelled(QStringLiteral("Proxy Port"), port_, config));
    d->addWidget(config);

    d->addWidget(text(QStringLiteral("Authentication"), "header", details_));
    auth_ = toggle(QStringLiteral("proxyAuthSwitch"), QStringLiteral("Require Authentication"), details_);
    connect(auth_, &QAbstractButton::toggled, this, [this](bool on) {
        change([&](RequestSettingsModel& s) { s.proxyConfiguration.authentication.enabled = on; });
    });
    auto* authCard = settingCard(QStringLiteral("Require Authentication"), {}, auth_, details_);
    authFields_ = new QWidget(authCard);
    auto* af = new QVBoxLayout(authFields_);
    af->setContentsMargins(0, 0, 0, 0);
    username_ = field(
        QStringLiteral("proxyUsernameField"), QStringLiteral("Username"), QStringLiteral("Username"),
        [this](const QString& t) {
            change([&](RequestSettingsModel& s) { s.proxyConfiguration.authentication.username = t.toStdString(); });
        },
        authFields_);
    password_ = field(
        QStringLiteral("proxyPasswordField"), QStringLiteral("Password"), QStringLiteral("Password"),
        [this](const QString& t) {
            change([&](RequestSettingsModel& s) { s.proxyConfiguration.authentication.password = t.toStdString(); });
        },
        authFields_, true);
    af->addWidget(labelled(QStringLiteral("Username"), username_, authFields_));
    af->addWidget(labelled(QStringLiteral("Password"), password_, authFields_));
    authCard->layout()->addWidget(authFields_);
    d->addWidget(authCard);

    d->addWidget(text(QStringLiteral("Bypass List"), "header", details_));
    auto* bypassCard = card(details_);
    bypassCard->layout()->addWidget(text(QStringLiteral("Bypass Proxy For"), "title", bypassCard));
    bypassCard->layout()->addWidget(text(
        QStringLiteral("Comma-separated list of hosts that bypass the proxy (e.g. localhost, *.internal.example.com)"),
        "caption", bypassCard));
    bypass_ = field(
        QStringLiteral("proxyBypassField"), QStringLiteral("Bypass Proxy For"),
        QStringLiteral("localhost, 127.0.0.1, *.internal.example.com"),
        [this](const QString& t) {
            // Skips the parsing when the text was set by show.
            if (rendering_) return;
            // The record holds the parsed list, not the text. After typing "a," the list is still
            // just a, which matches what the box reads as, so show does not take the comma away
            // from the user.
            change([&](RequestSettingsModel& s) { s.proxyConfiguration.bypassList = parseBypassList(t); });
        },
        bypassCard, false, 3);
    bypassCard->layout()->addWidget(bypass_);
    d->addWidget(bypassCard);
    v->addWidget(details_);
    column()->addWidget(
        selector(QStringLiteral("Proxy"), QStringLiteral("proxy"), content, &SectionInheritanceModes::proxyMode));
    column()->addStretch(1);
}

// The proxy's details are hidden while it is off, and the user name and password while
// authentication is off; their values are still filled in, so they are ready when the parts
// appear.
void ProxySettingsTab::show(const RequestSettingsModel& s) {
    const auto& p = s.proxyConfiguration;
    enabled_->setChecked(p.enabled);
    details_->setVisible(p.enabled);
    type_->setCurrentIndex(static_cast<int>(p.type));
    // The note explains why host and port have no effect for this type; both fields stay visible.
    systemNote_->setVisible(p.type == ProxyType::system);
    setField(host_, p.host);
    setSpin(port_, p.port);
    auth_->setChecked(p.authentication.enabled);
    authFields_->setVisible(p.authentication.enabled);
    setField(username_, p.authentication.username);
    setField(password_, p.authentication.password);
    // The box keeps what the user typed while it reads as the same list.
    if (parseBypassList(bypass_->text()) != p.bypassList) bypass_->setText(joinedBypass(p.bypassList));
}

// ---- Headers

HeadersSettingsTab::HeadersSettingsTab(SettingsTabArgs args, QWidget* parent) : SettingsTab(std::move(args), parent) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    override_ =
        toggle(QStringLiteral("overrideDefaultHeadersSwitch"), QStringLiteral("Override Default Headers"), content);
    connect(override_, &QAbstractButton::toggled, this, [this](bool on) {
        change([&](RequestSettingsModel& s) { s.headerConfiguration.overrideDefaultHeaders = on; });
    });
    v->addWidget(settingCard(QStringLiteral("Override Default Headers"),
                             QStringLiteral("Replace all default headers with custom headers only"), override_,
                             content));
    v->addWidget(text(QStringLiteral("Custom Headers"), "header", content));
    // Stands in for the list while there are no headers; show switches it on and off.
    emptyBox_ = card(content);
    auto* emptyIcon = new GlyphView(0xE8EC, 28, emptyBox_);
    emptyIcon->setColor(theme().accentColor().normal);
    emptyBox_->layout()->addWidget(emptyIcon);
    emptyBox_->layout()->setAlignment(emptyIcon, Qt::AlignHCenter);
    empty_ = text(QStringLiteral("No custom headers defined"), "muted", emptyBox_);
    empty_->setAlignment(Qt::AlignHCenter);
    empty_->setObjectName(QStringLiteral("noCustomHeadersText"));
    emptyBox_->layout()->addWidget(empty_);
    v->addWidget(emptyBox_);
    // Its rows are made and removed by show, never by the button handlers directly.
    rowsColumn_ = new QVBoxLayout;
    rowsColumn_->setSpacing(6);
    v->addLayout(rowsColumn_);
    // Only adds an empty header to the record. The row for it appears when show finds more headers
    // than rows.
    add_ = named(
        new ButtonWidget({.text = QStringLiteral("Add Header"),
                          .onPressed = [this] { editHeaders([](auto& list) { list.push_back(CustomHeader{}); }); },
                          .variant = ButtonVariant::secondary,
                          .icon = glyph::kAdd},
                         content),
        QStringLiteral("addHeaderButton"), QStringLiteral("Add Header"));
    v->addWidget(add_, 0, Qt::AlignLeft);
    column()->addWidget(
        selector(QStringLiteral("Headers"), QStringLiteral("headers"), content, &SectionInheritanceModes::headersMode));
    column()->addStretch(1);
}

// Adds a row bound to a position, not to a header. The position is the row count before adding,
// and show removes rows from the end only, so the number held by the handlers stays right for as
// long as the row lives.
void HeadersSettingsTab::addRow() {
    const int i = static_cast<int>(rows_.size());
    const QString id = QStringLiteral("header_") + QString::number(i);
    auto* box = new QFrame(this);
    box->setProperty("card", true);
    box->setObjectName(id);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 6, 8, 6);
    Row r{box, checkBox(id + QStringLiteral("Enabled"), QStringLiteral("Enabled"), box), nullptr, nullptr, nullptr};
    // Removes the visible label but not the accessible name, which checkBox has already set.
    r.enabled->setText({});
    // Listens to clicked, which setChecked does not emit, so filling the row in show makes no
    // edit.
    connect(r.enabled, &QCheckBox::clicked, this,
            [this, i](bool on) { editHeaders([&](auto& list) { list.at(i).enabled = on; }); });
    r.name = field(
        id + QStringLiteral("Name"), QStringLiteral("Header-Name"), QStringLiteral("Header-Name"),
        [this, i](const QString& t) { editHeaders([&](auto& list) { list.at(i).key = t.toStdString(); }); }, box);
    r.value = field(
        id + QStringLiteral("Value"), QStringLiteral("Header Value"), QStringLiteral("Header Value"),
        [this, i](const QString& t) { editHeaders([&](auto& list) { list.at(i).value = t.toStdString(); }); }, box);
    auto* remove = new GlyphButton(glyph::kDelete, 14, 6, box);
    remove->setColor(settingsStatusColor(SettingsStatus::error, isDarkTheme()));
    // The object names carry the position, as in header_0Remove, header_0Name and header_0Value.
    r.remove = named(remove, id + QStringLiteral("Remove"), QStringLiteral("Remove header"));
    // Erases the header at this position and leaves the rows to show. With A, B and C, removing
    // row 1 leaves A and C: show drops the last row and writes C into row 1.
    connect(remove, &QAbstractButton::clicked, this,
            [this, i] { editHeaders([&](auto& list) { list.erase(list.begin() + i); }); });
    row->addWidget(r.enabled);
    row->addWidget(r.name, 1);
    row->addWidget(r.value, 1);
    row->addWidget(remove);
    rowsColumn_->addWidget(box);
    rows_.push_back(r);
}

// Brings the number of rows in line with the headers first, because the loop at the end uses one
// index for both. Keeping the rows that exist, rather than building them anew, lets a field hold
// its focus and cursor while its text is being edited.
void HeadersSettingsTab::show(const RequestSettingsModel& s) {
    const auto& headers = s.headerConfiguration.customHeaders;
    override_->setChecked(s.headerConfiguration.overrideDefaultHeaders);
    emptyBox_->setVisible(headers.empty());
    while (rows_.size() < headers.size()) addRow();
    while (rows_.size() > headers.size()) {
        // Deleting the frame deletes the controls in it, so the other pointers of this row are
        // dead and the entry has to go with it.
        delete rows_.back().box;
        rows_.pop_back();
    }
    // Rows keep their place; each takes the header now at its position.
    for (std::size_t i = 0; i < headers.size(); ++i) {
        rows_[i].enabled->setChecked(headers[i].enabled);
        setField(rows_[i].name, headers[i].key);
        setField(rows_[i].value, headers[i].value);
    }
}

// ---- Advanced

AdvancedSettingsTab::AdvancedSettingsTab(SettingsTabArgs args, QWidget* parent) : SettingsTab(std::move(args), parent) {
    column()->addWidget(text(QStringLiteral("Retry Configuration"), "header", this));
    // The card itself is the section's content; it has no parent until the selector adopts it.
    auto* retryCard = card(nullptr);
    retry_ = toggle(QStringLiteral("retryEnabledSwitch"), QStringLiteral("Enable Automatic Retry"), retryCard);
    connect(retry_, &QAbstractButton::toggled, this,
            [this](bool on) { change([&](RequestSettingsModel& s) { s.retryConfiguration.enabled = on; }); });
    auto* top = new QHBoxLayout;
    top->addWidget(text(QStringLiteral("Enable Automatic Retry"), "title", retryCard), 1);
    top->addWidget(retry_);
    static_cast<QVBoxLayout*>(retryCard->layout())->addLayout(top);
    // Holds what matters only with retries on; show hides it otherwise.
    retryDetails_ = new QWidget(retryCard);
    auto* rd = new QVBoxLayout(retryDetails_);
    rd->setContentsMargins(0, 0, 0, 0);
    auto* halves = new QHBoxLayout;
    // Zero is allowed in both boxes; the upper bounds are 10 retries and 10000 milliseconds.
    maxRetries_ = numberBox(QStringLiteral("maxRetriesBox"), QStringLiteral("Max Retries"), 0, 10, retryDetails_);
    connect(maxRetries_, &QSpinBox::valueChanged, this,
            [this](int v) { change([&](RequestSettingsModel& s) { s.retryConfiguration.maxRetries = v; }); });
    interval_ =
        numberBox(QStringLiteral("retryIntervalBox"), QStringLiteral("Retry Interval (ms)"), 0, 10000, retryDetails_);
    connect(interval_, &QSpinBox::valueChanged, this,
            [this](int v) { change([&](RequestSettingsModel& s) { s.retryConfiguration.retryInterval = v; }); });
    halves->addWidget(labelled(QStringLiteral("Max Retries"), maxRetries_, retryDetails_), 1);
    halves->addWidget(labelled(QStringLiteral("Retry Interval (ms)"), interval_, retryDetails_), 1);
    rd->addLayout(halves);
    // The items follow the order of BackoffStrategy, since the index is cast to it. The texts are
    // for display only and can be reworded freely, but not reordered.
    backoff_ = combo(QStringLiteral("backoffStrategyBox"), QStringLiteral("Backoff Strategy"),
                     {QStringLiteral("Linear (1x, 2x, 3x...)"), QStringLiteral("Exponential (2^n)"),
                      QStringLiteral("Fibonacci (1, 1, 2, 3, 5...)")},
                     retryDetails_);
    connect(backoff_, &QComboBox::activated, this, [this](int i) {
        change(
            [&](RequestSettingsModel& s) { s.retryConfiguration.backoffStrategy = static_cast<BackoffStrategy>(i); });
    });
    rd->addWidget(labelled(QStringLiteral("Backoff Strategy"), backoff_, retryDetails_));
    rd->addWidget(text(QStringLiteral("Retry Conditions"), "title", retryDetails_));
    network_ =
        checkBox(QStringLiteral("retryNetworkErrorsBox"), QStringLiteral("Retry on network errors"), retryDetails_);
    // Check boxes use clicked instead of toggled, so only the user sets off an edit, not
    // setChecked in show.
    connect(network_, &QCheckBox::clicked, this, [this](bool on) {
        change([&](RequestSettingsModel& s) { s.retryConfiguration.retryConditions.networkErrors = on; });
    });
    timeouts_ =
        checkBox(QStringLiteral("retryTimeoutErrorsBox"), QStringLiteral("Retry on timeout errors"), retryDetails_);
    connect(timeouts_, &QCheckBox::clicked, this, [this](bool on) {
        change([&](RequestSettingsModel& s) { s.retryConfiguration.retryConditions.timeoutErrors = on; });
    });
    rd->addWidget(network_);
    rd->addWidget(timeouts_);
    retryCard->layout()->addWidget(retryDetails_);
    column()->addWidget(
        selector(QStringLiteral("Retry"), QStringLiteral("retry"), retryCard, &SectionInheritanceModes::retryMode));

    column()->addWidget(text(QStringLiteral("Performance"), "header", this));
    // A second section with a mode of its own, so performance can be overridden while retry is
    // inherited, or the other way round.
    auto* perf = card(nullptr);
    // Low, normal and high must stand in the order of RequestPriority.
    priority_ = combo(QStringLiteral("priorityBox"), QStringLiteral("Request Priority"),
                      {QStringLiteral("Low"), QStringLiteral("Normal"), QStringLiteral("High")}, perf);
    connect(priority_, &QComboBox::activated, this, [this](int i) {
        change([&](RequestSettingsModel& s) { s.performanceConfiguration.priority = static_cast<RequestPriority>(i); });
    });
    // As with the priority, the order must be that of CachePolicy.
    cache_ = combo(QStringLiteral("cachePolicyBox"), QStringLiteral("Cache Policy"),
                   {QStringLiteral("Default"), QStringLiteral("No Cache"), QStringLiteral("Only Cache")}, perf);
    connect(cache_, &QComboBox::activated, this, [this](int i) {
        change([&](RequestSettingsModel& s) { s.performanceConfiguration.cachePolicy = static_cast<CachePolicy>(i); });
    });
    compression_ = checkBox(QStringLiteral("compressionBox"), QStringLiteral("Enable compression"), perf);
    connect(compression_, &QCheckBox::clicked, this, [this](bool on) {
        change([&](RequestSettingsModel& s) { s.performanceConfiguration.compressionEnabled = on; });
    });
    keepAlive_ = checkBox(QStringLiteral("keepAliveBox"), QStringLiteral("Keep connections alive"), perf);
    connect(keepAlive_, &QCheckBox::clicked, this,
            [this](bool on) { change([&](RequestSettingsModel& s) { s.performanceConfiguration.keepAlive = on; }); });
    perf->layout()->addWidget(labelled(QStringLiteral("Request Priority"), priority_, perf));
    auto* priorityNote =
        text(QStringLiteral("Stored with the settings only: it plays no part in sending a request."), "caption", perf);
    priorityNote->setObjectName(QStringLiteral("priorityNote"));
    perf->layout()->addWidget(priorityNote);
    perf->layout()->addWidget(labelled(QStringLiteral("Cache Policy"), cache_, perf));
    perf->layout()->addWidget(compression_);
    perf->layout()->addWidget(keepAlive_);
    column()->addWidget(selector(QStringLiteral("Performance"), QStringLiteral("performance"), perf,
                                 &SectionInheritanceModes::performanceMode));
    column()->addStretch(1);
}

// Fills both sections. The number boxes show the nearest bound for a stored value outside their
// range, so 15 retries appear as 10, and the retry details are filled even while hidden.
void AdvancedSettingsTab::show(const RequestSettingsModel& s) {
    const auto& r = s.retryConfiguration;
    retry_->setChecked(r.enabled);
    retryDetails_->setVisible(r.enabled);
    setSpin(maxRetries_, r.maxRetries);
    setSpin(interval_, r.retryInterval);
    backoff_->setCurrentIndex(static_cast<int>(r.backoffStrategy));
    network_->setChecked(r.retryConditions.networkErrors);
    timeouts_->setChecked(r.retryConditions.timeoutErrors);
    const auto& p = s.performanceConfiguration;
    priority_->setCurrentIndex(static_cast<int>(p.priority));
    cache_->setCurrentIndex(static_cast<int>(p.cachePolicy));
    compression_->setChecked(p.compressionEnabled);
    keepAlive_->setChecked(p.keepAlive);
}

// ---- RequestSettingsEditor

namespace {

// A section tab asks for the room of its bold name and its padding, nothing more: the push button's
// own minimum width would leave the six of them too wide for the settings page.
class SectionTabButton : public ChoiceButton {
public:
    using ChoiceButton::ChoiceButton;
    QSize sizeHint() const override {
        // The style sheet's font is applied when the widget is polished; measured earlier, the
        // width could come from the wrong font.
        ensurePolished();
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        // A bold name 60 wide asks for 60 + 28 = 88, checked or not, so choosing a tab does not
        // shift the others. The height is still the button's own.
        return {QFontMetrics(bold).horizontalAdvance(text()) + 2 * kRoom, ChoiceButton::sizeHint().height()};
    }
    // The minimum equals the hint, so a layout that respects it cannot cut the name short.
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    static constexpr int kRoom = 14;  // each side: the style sheet's padding and a little air
};

}  // namespace

// The order is shared by tabButtons_, tabs_ and the pages, so a new tab must take the same
// position in each. The names also go into object names, as in settingsTabProxy and
// settingsPageProxy.
const QStringList& RequestSettingsEditor::tabNames() {
    static const QStringList names{QStringLiteral("General"), QStringLiteral("Timeouts"), QStringLiteral("Security"),
                                   QStringLiteral("Proxy"),   QStringLiteral("Headers"),  QStringLiteral("Advanced")};
    return names;
}

RequestSettingsEditor::RequestSettingsEditor(SettingsTabArgs args, QWidget* trailing, QWidget* parent)
    : Themed<QWidget>(parent) {
    setObjectName(QStringLiteral("requestSettingsEditor"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    auto* strip = new QHBoxLayout;
    strip->setSpacing(4);
    // The six tabs keep their whole names (the chosen one in bold) and stand on one line in the
    // settings page; only a row narrower than that wraps them onto a second line.
    auto* tabRow = new QWidget(this);
    tabRow->setObjectName(QStringLiteral("settingsTabRow"));
    auto* tabFlow = new WrapLayout(0, 4, tabRow);  // the padding of each tab keeps them apart
    tabFlow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 6; ++i) {
        auto* b = new SectionTabButton(tabNames()[i], tabRow);
        named(b, QStringLiteral("settingsTab") + tabNames()[i], tabNames()[i]);
        b->setProperty("tabChip", true);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, [this, i] { selectTab(i); });
        tabButtons_[i] = b;
        tabFlow->addWidget(b);
    }
    strip->addWidget(tabRow, 1);
    // An extra widget for the end of the tab row, adopted by the editor; null means there is none.
    if (trailing) {
        trailing->setParent(this);
        strip->addWidget(trailing);
    }
    v->addLayout(strip);
    pages_ = new QStackedWidget(this);
    // Each tab gets its own copy of the arguments, and so of the change callback. The tabs have no
    // parent until their scroll area takes them.
    general_ = new GeneralSettingsTab(args);
    timeouts_ = new TimeoutSettingsTab(args);
    security_ = new SecuritySettingsTab(args);
    proxy_ = new ProxySettingsTab(args);
    headers_ = new HeadersSettingsTab(args);
    advanced_ = new AdvancedSettingsTab(args);
    // The order must be that of tabNames, because the loop below pairs tab and name by index.
    tabs_ = {general_, timeouts_, security_, proxy_, headers_, advanced_};
    for (int i = 0; i < 6; ++i) {
        auto* scroll = new QScrollArea(pages_);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setObjectName(QStringLiteral("settingsPage") + tabNames()[i]);
        // Lets the tab take the width of the page. Without a horizontal scroll bar, what did not
        // fit would be cut off, so the texts wrap instead.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(tabs_[i]);
        pages_->addWidget(scroll);
    }
    v->addWidget(pages_, 1);
    // Has to come after the buttons, pages and tabs are all in place, as selectTab uses the three
    // of them.
    selectTab(0);
    // Called here to apply the style sheet for the first time. It is set on the editor and reaches
    // the tabs as its descendants.
    onThemeChanged();
}

// Fills every tab, not just the visible one, so changing tabs needs no new render.
void RequestSettingsEditor::render(const RequestSettingsModel& settings) {
    for (auto* tab : tabs_) tab->render(settings);
}

// Takes an index from 0 to 5. All the checks are set, because a click on the chosen tab would
// otherwise uncheck it. The tab is told last, which lets the timeouts tab work out its preset from
// the record it was last given.
void RequestSettingsEditor::selectTab(int index) {
    for (int i = 0; i < 6; ++i) tabButtons_[i]->setChecked(i == index);
    pages_->setCurrentIndex(index);
    tabs_[index]->shown();
}

int RequestSettingsEditor::selectedTab() const {
    // The stack is the one place that holds the selection, so there is no second value to keep in
    // step.
    return pages_->currentIndex();
}

void RequestSettingsEditor::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    // The sheet has the theme's colours and font sizes written into it, so it is built again on
    // each theme change.
    setStyleSheet(settingsStyleSheet(theme()));
}

}  // namespace tolvo
