/*
 * Shows the shortcut list from the state of AppShortcutManager and sends edits back to it. A click
 * or key on an editable ShortcutRow calls KeyboardShortcutsContent::rebind(), which runs
 * KeyCaptureDialog modally and passes a saved binding to the manager. The manager's changed signal
 * then leads to rebuild(), which throws the rows away and makes new ones, so rows hold no state
 * that must be kept in step. In the dialog, an event filter feeds key presses to press(), which
 * sets captured_, conflict_ and error_, and refresh() derives the visible parts and the Save
 * handler from those three.
 */
#include "presentation/widgets/settings/keyboard_shortcuts_page.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/theme/colors.h"
#include "presentation/theme/glyph.h"
#include "presentation/theme/zoomed_sizes.h"
#include "presentation/widgets/buttons.h"
#include "presentation/widgets/common_views.h"
#include "presentation/widgets/focus_ring.h"
#include "presentation/widgets/modal_dialog.h"
#include "presentation/widgets/settings/request_settings_tabs.h"

namespace tolvo {

namespace {

using A = ShortcutAction;

// Compares enumerator values, so switchToTab1 to switchToTab8 must stay contiguous and in order in
// ShortcutAction. An action declared between them would be folded into the tab-position row.
bool isTabPosition(A a) {
    return a >= A::switchToTab1 && a <= A::switchToTab8;
}

// Actions whose keys are listed but can't be rebound here: rebuild() gives them a read-only row
// and never asks whether they are customised.
bool isDisplayOnly(A a) {
    static const std::vector<A> fixed{A::nextItem,   A::previousItem, A::expandItem,   A::collapseItem,
                                      A::selectItem, A::deleteItem,   A::searchSidebar};
    return std::ranges::find(fixed, a) != fixed.end();
}

QString categoryTitle(ShortcutCategory c) {
    switch (c) {
        case ShortcutCategory::tabs:
            return QStringLiteral("Tabs");
        case ShortcutCategory::sidebar:
            return QStringLiteral("Sidebar");
        case ShortcutCategory::request:
            return QStringLiteral("Request");
        case ShortcutCategory::interface_:
            return QStringLiteral("Interface");
        case ShortcutCategory::window:
            // Leaves the switch for the final return, which also gives a value outside the
            // enumeration a title.
            break;
    }
    return QStringLiteral("Window and Modals");
}

std::vector<std::string> labelsOf(const KeyBinding& binding) {
    return ShortcutSerializer::toKeyLabels(binding);
}

// Decides between glyph and text in keyBadge(). A one-character label isn't enough: "A" has length
// one too but isn't among these code points, so it is drawn as text.
bool isIconLabel(const QString& label) {
    if (label.size() != 1) return false;
    const char16_t c = label.at(0).unicode();
    return c == 0xE751 || c == 0xE74A || c == 0xE74B || c == 0xE72B || c == 0xE72A;
}

// Qt sends a key press for the modifier itself before the key it is held for. press() uses this to
// wait for the real key: Ctrl and then K arrives as two presses, and the first is skipped.
bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Shift:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return true;
        default:
            return false;
    }
}

// Judges by the display label, not by key codes: an "F" followed by a number, two or three
// characters in all. "F5" and "F12" pass; "F" alone is too short to be one, and so the letter key
// still needs a modifier.
bool isFunctionKey(int key) {
    const auto label = QString::fromStdString(ShortcutSerializer::keyToDisplayString(key));
    if (!label.startsWith(QLatin1Char('F')) || label.size() > 3 || label.size() < 2) return false;
    bool ok = false;
    label.mid(1).toInt(&ok);
    return ok;
}

// Builds the caps of one binding as children of `parent`. The layout itself comes back without a
// parent, so the caller has to add it to a layout of its own.
QHBoxLayout* keyRow(const std::vector<std::string>& labels, QWidget* parent, bool tinted = false) {
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    for (const auto& l : labels) row->addWidget(keyBadge(QString::fromStdString(l), parent, tinted));
    if (labels.empty()) {
        // The action's key went to another one.
        auto* none = new QLabel(QStringLiteral("Not set"), parent);
        none->setObjectName(QStringLiteral("keyNotSet"));
        none->setProperty("role", QStringLiteral("muted"));
        row->addWidget(none);
    }
    return row;
}

}  // namespace

// The theme's colours are written into the style sheet here and don't follow a later theme change;
// the shortcuts page gets new colours by building new badges.
QWidget* keyBadge(const QString& label, QWidget* parent, bool tinted) {
    const auto& theme = themeManagerOf(parent);
    const bool dark = theme.isDark();
    const QColor accent = theme.accentColor().normal;
    auto* cap = new QFrame(parent);
    cap->setObjectName(QStringLiteral("keyBadge"));
    cap->setAccessibleName(label);
    // ShortcutRow::keyLabels() finds the caps by the object name and reads this property, which
    // works the same for icon caps that have no text label.
    cap->setProperty("keyLabel", label);
    cap->setMinimumSize(26, 24);
    const QString fill =
        tinted ? QStringLiteral("rgba(%1,%2,%3,0.1)").arg(accent.red()).arg(accent.green()).arg(accent.blue())
               : pick(dark, 0xFF3A3A3A, 0xFFFAFAFA).name();
    const QString border =
        tinted ? QStringLiteral("rgba(%1,%2,%3,0.3)").arg(accent.red()).arg(accent.green()).arg(accent.blue())
               : pick(dark, 0xFF5A5A5A, 0xFFD1D1D1).name();
    // The selector names the object because QLabel is a QFrame too: a plain QFrame rule would also
    // match the text label inside the cap.
    cap->setStyleSheet(QStringLiteral("QFrame#keyBadge { background: %1; border: 1px solid %2; border-radius: 4px; }")
                           .arg(fill, border));
    auto* l = new QHBoxLayout(cap);
    l->setContentsMargins(6, 2, 6, 2);
    const QColor muted = pick(dark, 0xFFC8C8C8, 0xFF505050);
    if (isIconLabel(label)) {
        auto* g = new GlyphView(label.at(0).unicode(), 11, cap);
        g->setColor(muted);
        l->addWidget(g, 0, Qt::AlignCenter);
    } else {
        auto* t = new QLabel(label, cap);
        t->setStyleSheet(
            QStringLiteral("color: %1; %2 font-weight: 500; border: none;").arg(muted.name(), fontSizeCss(theme, 11)));
        t->setAlignment(Qt::AlignCenter);
        l->addWidget(t);
    }
    return cap;
}

// ---- KeyCaptureDialog

KeyCaptureDialog::KeyCaptureDialog(const QString& label, const KeyBinding& current, ShortcutAction action,
                                   AppShortcutManager& manager, QWidget* parent)
    : ContentDialog(QStringLiteral("Rebind Shortcut"), parent), action_(action), manager_(manager) {
    setObjectName(QStringLiteral("keyCaptureDialog"));
    setBarrierDismissible(true);
    const bool dark = isDarkTheme();
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto* intro = new QLabel(QStringLiteral("Press new shortcut for:"), content);
    intro->setStyleSheet(QStringLiteral("color: %1;").arg(pick(dark, 0xFFB0B0B0, 0xFF605E5C).name()));
    v->addWidget(intro);
    auto* name = new QLabel(label, content);
    name->setObjectName(QStringLiteral("keyCaptureActionLabel"));
    name->setStyleSheet(QStringLiteral("%1 font-weight: 600; color: %2;")
                            .arg(fontSizeCss(theme(), 16), pick(dark, 0xFFFFFFFF, 0xFF1A1A1A).name()));
    v->addWidget(name);
    // Builds a caption and its key caps. The caption's fixed width is repeated for "New:" in
    // refresh(), so the caps of both lines start at the same position.
    auto line = [&](const QString& word, const KeyBinding& binding, bool tinted) {
        auto* w = new QWidget(content);
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        auto* caption = new QLabel(word + QStringLiteral(":"), w);
        caption->setFixedWidth(60);
        caption->setStyleSheet(QStringLiteral("color: %1;").arg(pick(dark, 0xFFB0B0B0, 0xFF605E5C).name()));
        row->addWidget(caption);
        row->addLayout(keyRow(labelsOf(binding), w, tinted));
        row->addStretch(1);
        return w;
    };
    v->addWidget(line(QStringLiteral("Current"), current, false));
    // A lasting holder for the "New" line. refresh() replaces its content, newKeys_, and the line
    // keeps its place between the current keys and the conflict box.
    newLine_ = new QWidget(content);
    newLine_->setObjectName(QStringLiteral("keyCaptureNewLine"));
    auto* nl = new QVBoxLayout(newLine_);
    nl->setContentsMargins(0, 0, 0, 0);
    v->addWidget(newLine_);
    const QColor amber = settingsStatusColor(SettingsStatus::warning, dark);
    conflictBox_ = new QFrame(content);
    conflictBox_->setStyleSheet(
        QStringLiteral("QFrame { background: rgba(%1,%2,%3,0.1); border: 1px solid rgba(%1,%2,%3,0.3); "
                       "border-radius: 6px; } QLabel { border: none; background: transparent; }")
            .arg(amber.red())
            .arg(amber.green())
            .arg(amber.blue()));
    auto* cb = new QHBoxLayout(conflictBox_);
    auto* warn = new GlyphView(glyph::kWarning, 14, conflictBox_);
    warn->setColor(amber);
    cb->addWidget(warn, 0, Qt::AlignTop);
    conflictText_ = new QLabel(conflictBox_);
    conflictText_->setObjectName(QStringLiteral("keyCaptureConflict"));
    conflictText_->setWordWrap(true);
    conflictText_->setStyleSheet(QStringLiteral("color: %1;").arg(pick(dark, 0xFFFFFFFF, 0xFF1A1A1A).name()));
    cb->addWidget(conflictText_, 1);
    v->addWidget(conflictBox_);
    errorLabel_ = new QLabel(content);
    errorLabel_->setObjectName(QStringLiteral("keyCaptureError"));
    errorLabel_->setWordWrap(true);
    errorLabel_->setStyleSheet(
        QStringLiteral("color: %1;").arg(settingsStatusColor(SettingsStatus::error, dark).name()));
    v->addWidget(errorLabel_);
    auto* box = new QLabel(QStringLiteral("Press any key combination..."), content);
    box->setObjectName(QStringLiteral("keyCapturePlaceholder"));
    box->setAlignment(Qt::AlignCenter);
    box->setStyleSheet(QStringLiteral("QLabel { color: %1; font-style: italic; border: 1px dashed %2; "
                                      "border-radius: 6px; padding: 14px; }")
                           .arg(pick(dark, 0xFFB0B0B0, 0xFF605E5C).name(), pick(dark, 0xFF5A5A5A, 0xFFD1D1D1).name()));
    placeholder_ = box;
    v->addWidget(placeholder_);
    setContent(content);

    // Acts on the manager at once, without Save. Closing with false leaves result_ empty, so
    // showModal() returns none and the caller doesn't write a captured binding over the restored
    // default.
    reset_ = new ButtonWidget({.text = QStringLiteral("Reset to Default"),
                               .onPressed =
                                   [this] {
                                       manager_.resetToDefault(action_);
                                       if (isVisible()) closeWith(false);
                                   },
                               .variant = ButtonVariant::secondary,
                               .size = ButtonSize::small});
    reset_->setObjectName(QStringLiteral("keyCaptureReset"));
    reset_->setAccessibleName(QStringLiteral("Reset to Default"));
    auto* cancel = new ButtonWidget({.text = QStringLiteral("Cancel"),
                                     .onPressed = [this] { closeWith(false); },
                                     .variant = ButtonVariant::secondary,
                                     .size = ButtonSize::small});
    cancel->setObjectName(QStringLiteral("keyCaptureCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    // Starts without a handler; refresh() gives it one while there is a binding to save.
    save_ = new ButtonWidget({.text = QStringLiteral("Save"), .size = ButtonSize::small});
    save_->setObjectName(QStringLiteral("keyCaptureSave"));
    save_->setAccessibleName(QStringLiteral("Save"));
    addAction(reset_);
    addAction(cancel);
    addAction(save_);
    // Must follow the creation of the content and the buttons, since the filter goes on the
    // widgets that exist at this moment. Those made later need their own watch() call, as in
    // refresh().
    watch(this);
    // Nothing is captured yet, so this first pass hides the new-keys line, the conflict box and
    // the error, and leaves the placeholder visible.
    refresh();
}

std::optional<KeyBinding> KeyCaptureDialog::showModal(QWidget* parent, const QString& label, const KeyBinding& current,
                                                      ShortcutAction action, AppShortcutManager& manager) {
    ModalDialog<KeyCaptureDialog> dialog(label, current, action, manager, parent);
    dialog.exec();
    // The wrapper is tested again after exec() before it is dereferenced; a false test counts as
    // no answer, like a cancel.
    return dialog ? dialog->result() : std::nullopt;
}

// Puts the filter on the object and, recursively, on its child widgets, because a key event goes
// to the widget that has the focus, which may be a button. Children that aren't widgets, such as
// layouts, are skipped.
void KeyCaptureDialog::watch(QObject* object) {
    object->installEventFilter(this);
    for (auto* child : object->children())
        if (child->isWidgetType()) watch(child);
}

void KeyCaptureDialog::showEvent(QShowEvent* event) {
    ContentDialog::showEvent(event);
    // Done after the base class has handled the event, so that the dialog itself has the focus
    // request last and keys reach the filter without a click first.
    setFocus(Qt::OtherFocusReason);
}

bool KeyCaptureDialog::eventFilter(QObject* watched, QEvent* event) {
    // Qt asks with this event before it triggers a shortcut. Accepting it makes the combination
    // arrive as an ordinary key press; otherwise Ctrl+W, say, could run an application shortcut
    // and never be captured.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // Returning true keeps the key from the focused widget, so Space or Enter on a focused button
    // is taken as a candidate and doesn't press it. Auto-repeats are swallowed as well, but a held
    // key counts once.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat()) press(key->key(), key->modifiers());
        return true;
    }
    // Swallowed to match the press, so that no button sees a release whose press it never got.
    if (event->type() == QEvent::KeyRelease) return true;
    return ContentDialog::eventFilter(watched, event);
}

void KeyCaptureDialog::press(int key, Qt::KeyboardModifiers modifiers) {
    // Tested before the modifiers, so Escape closes the dialog even with Ctrl or Shift held and
    // can't be captured as a shortcut.
    if (key == Qt::Key_Escape) {
        closeWith(false);
        return;
    }
    // Returns before the state is cleared: after Ctrl+K has been captured, a press of Shift alone
    // leaves Ctrl+K on show and ready to save.
    if (isModifierKey(key)) return;
    // Qt reports Shift+Tab as Key_Backtab. It is stored as Key_Tab with shift set, so that the
    // binding has one form: key Tab, shift true.
    const KeyBinding candidate{.key = key == Qt::Key_Backtab ? static_cast<int>(Qt::Key_Tab) : key,
                               .control = modifiers.testFlag(Qt::ControlModifier),
                               .alt = modifiers.testFlag(Qt::AltModifier),
                               .shift = modifiers.testFlag(Qt::ShiftModifier),
                               .meta = modifiers.testFlag(Qt::MetaModifier)};
    const bool anyModifier = candidate.control || candidate.alt || candidate.shift || candidate.meta;
    // Clears the previous attempt first, so a refused combination also discards an earlier valid
    // one and Save loses its handler.
    captured_.reset();
    conflict_.reset();
    error_.reset();
    // K alone is refused, while F5 alone passes. Shift counts as a modifier here, so Shift+K
    // passes too.
    if (!anyModifier && !isFunctionKey(candidate.key)) {
        error_ = QStringLiteral("Shortcut must include a modifier key (Ctrl, Alt, Shift)");
    } else if (candidate == KeyBinding{.key = Qt::Key_F4, .alt = true}) {
        // Alt+F4 has a modifier and passes the first test, so it needs this branch of its own.
        error_ = QStringLiteral("This shortcut is reserved by the system");
    } else {
        captured_ = candidate;
        // A conflict is a warning and no error: captured_ stays set, so the user can still save
        // and take the keys from the other action.
        conflict_ = manager_.findConflict(candidate, action_);
    }
    refresh();
}

// Redraws from captured_, conflict_ and error_ and must run after any change to them. There are
// three states: nothing pressed shows the placeholder, a refused key shows the error, and an
// accepted one shows the new keys, with the conflict box if they are in use.
void KeyCaptureDialog::refresh() {
    // Null on the first call, which delete permits. The pointer is cleared at once because no new
    // widget follows when captured_ is empty, and the next call would delete the old one again.
    delete newKeys_;
    newKeys_ = nullptr;
    if (captured_) {
        newKeys_ = new QWidget(newLine_);
        auto* row = new QHBoxLayout(newKeys_);
        row->setContentsMargins(0, 0, 0, 0);
        auto* caption = new QLabel(QStringLiteral("New:"), newKeys_);
        caption->setFixedWidth(60);
        row->addWidget(caption);
        row->addLayout(keyRow(labelsOf(*captured_), newKeys_, true));
        row->addStretch(1);
        newLine_->layout()->addWidget(newKeys_);
        // These widgets didn't exist when the constructor installed the filter.
        watch(newKeys_);
    }
    newLine_->setVisible(captured_.has_value());
    conflictBox_->setVisible(conflict_.has_value());
    if (conflict_)
        conflictText_->setText(QStringLiteral("Already used by \"") +
                               QString::fromStdString(ShortcutDefinitions::metadata(*conflict_).label) +
                               QStringLiteral("\". Saving will reassign it."));
    errorLabel_->setVisible(error_.has_value());
    errorLabel_->setText(error_.value_or(QString()));
    placeholder_->setVisible(!captured_ && !error_);
    auto props = save_->props();
    // An empty function stands for "nothing to save". props is a copy, so the change takes effect
    // with setProps() below.
    props.onPressed = captured_ && !error_ ? std::function<void()>([this] {
        // The one place that sets result_, and it comes before the close because showModal() reads
        // it once exec() returns. A dialog dismissed after a capture therefore still yields none.
        result_ = captured_;
        closeWith(true);
    })
                                           : std::function<void()>{};
    save_->setProps(props);
}

// ---- ShortcutRow

ShortcutRow::ShortcutRow(const QString& label, const std::vector<std::vector<std::string>>& keyGroups, bool customised,
                         bool editable, std::function<void()> onActivate, QWidget* parent)
    : Themed<QFrame>(parent), onActivate_(editable ? std::move(onActivate) : std::function<void()>{}) {
    setAccessibleName(label);
    // A read-only row has had its callback dropped in the initialiser list, which is what
    // isEditable() tests; here it is also left out of the Tab order.
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    if (editable) FocusRing::attach(this, 6);
    setCursor(editable ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    auto* text = new QLabel(label, this);
    text->setProperty("role", QStringLiteral("body"));
    row->addWidget(text);
    // Created when needed instead of hidden, since showsCustomisedDot() tests the pointer.
    if (customised) {
        dot_ = new QFrame(this);
        dot_->setObjectName(QStringLiteral("customisedDot"));
        dot_->setFixedSize(6, 6);
        dot_->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 3px;").arg(theme().accentColor().normal.name()));
        row->addWidget(dot_);
    }
    row->addStretch(1);
    // The word goes between groups: {Ctrl, 1} and {Ctrl, 8} read "Ctrl 1 through Ctrl 8", and a
    // single group has no "through".
    for (std::size_t g = 0; g < keyGroups.size(); ++g) {
        if (g > 0) {
            auto* through = new QLabel(QStringLiteral("through"), this);
            through->setProperty("role", QStringLiteral("muted"));
            row->addWidget(through);
        }
        row->addLayout(keyRow(keyGroups[g], this));
    }
    auto* trailing = new GlyphView(editable ? 0xE70F : 0xE72E, 12, this);
    trailing->setColor(pick(isDarkTheme(), 0xFF9D9D9D, 0xFF5C5C5C));
    trailing_ = trailing;
    // Shown while the pointer is over the row; see enterEvent() and leaveEvent().
    trailing_->setVisible(false);
    row->addWidget(trailing_);
}

QStringList ShortcutRow::keyLabels() const {
    QStringList out;
    // The caps are direct children of the row and are found in the order they were created, which
    // is left to right. A row that reads "Not set" has no caps and gives an empty list.
    for (auto* cap : findChildren<QFrame*>(QStringLiteral("keyBadge"))) out << cap->property("keyLabel").toString();
    return out;
}

void ShortcutRow::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // Kept last, after the base class: the callback opens a modal dialog and may lead to
    // rebuild(), which takes this row out of the page and schedules its deletion.
    if (onActivate_) onActivate_();
}

void ShortcutRow::keyPressEvent(QKeyEvent* event) {
    // The activating keys are consumed here. Others, and all keys on a read-only row, go to the
    // base class, so Tab and the like keep working.
    if (onActivate_ &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        onActivate_();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ShortcutRow::enterEvent(QEnterEvent*) {
    trailing_->setVisible(true);
    // The object name is read at hover time because rebuild() sets it after construction. HexArgb
    // keeps the alpha: 0x14FFFFFF becomes #14ffffff, a faint tint, where the default format would
    // give an opaque #ffffff.
    setStyleSheet(QStringLiteral("ShortcutRow, QFrame#%1 { background: %2; }")
                      .arg(objectName(), pick(isDarkTheme(), 0x14FFFFFF, 0x0A000000).name(QColor::HexArgb)));
}

void ShortcutRow::leaveEvent(QEvent*) {
    trailing_->setVisible(false);
    setStyleSheet({});
}

// ---- KeyboardShortcutsContent

KeyboardShortcutsContent::KeyboardShortcutsContent(AppShortcutManager& manager, QWidget* parent)
    : Themed<QWidget>(parent), manager_(manager) {
    setObjectName(QStringLiteral("keyboardShortcutsContent"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* icon = new GlyphView(0xE765, 20, this);
    icon->setColor(theme().accentColor().normal);
    header->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Keyboard Shortcuts"), this);
    title->setProperty("role", QStringLiteral("header"));
    header->addWidget(title);
    header->addStretch(1);
    auto* enabledLabel = new QLabel(QStringLiteral("Enabled"), this);
    enabledLabel->setProperty("role", QStringLiteral("muted"));
    header->addWidget(enabledLabel);
    enabled_ = new ToggleSwitch(this);
    enabled_->setObjectName(QStringLiteral("shortcutsEnabledSwitch"));
    enabled_->setAccessibleName(QStringLiteral("Enabled"));
    // rebuild() sets the switch from the manager, which also emits toggled. rendering_ tells that
    // apart from a user's click, so the value isn't written back while the page is being drawn.
    connect(enabled_, &QAbstractButton::toggled, this, [this](bool on) {
        if (!rendering_) manager_.setEnabled(on);
    });
    header->addWidget(enabled_);
    restore_ = new ButtonWidget(
        {.text = QStringLiteral("Restore Defaults"), .variant = ButtonVariant::secondary, .size = ButtonSize::small},
        this);
    restore_->setObjectName(QStringLiteral("restoreShortcutDefaults"));
    restore_->setAccessibleName(QStringLiteral("Restore Defaults"));
    header->addWidget(restore_);
    v->addLayout(header);
    auto* scroll = new QScrollArea(this);
    // The rows take the focus themselves, so the scroll area isn't an extra stop for the Tab key.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setObjectName(QStringLiteral("shortcutsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget;
    list_->setObjectName(QStringLiteral("shortcutsList"));
    sections_ = new QVBoxLayout(list_);
    sections_->setContentsMargins(0, 0, 8, 0);
    sections_->setSpacing(0);
    scroll->setWidget(list_);
    v->addWidget(scroll, 1);
    // rebuild() hangs on the manager's signal and not on the buttons, so a reset made inside the
    // capture dialog updates the list in the same way as a rebind.
    connect(&manager_, &AppShortcutManager::changed, this, [this] { rebuild(); });
    // Applies the style sheet and fills the list for the first time. It has to stay last, since
    // rebuild() uses the switch, the restore button, list_ and sections_.
    onThemeChanged();
}

// Finds the row by the object name that rebuild() gives it, so both must build the name alike. The
// result is null for an action without a row, such as the tab positions folded into the first one.
ShortcutRow* KeyboardShortcutsContent::row(ShortcutAction action) const {
    return list_->findChild<ShortcutRow*>(
        QStringLiteral("shortcutRow_") +
        QString::fromLatin1(shortcutActionName(action).data(), static_cast<int>(shortcutActionName(action).size())));
}

void KeyboardShortcutsContent::onThemeChanged() {
    Themed<QWidget>::onThemeChanged();
    setStyleSheet(settingsStyleSheet(theme()));
    // Colours are fixed in the rows when they are made, so a new theme needs new rows.
    rebuild();
}

void KeyboardShortcutsContent::rebind(ShortcutAction action) {
    const auto& meta = ShortcutDefinitions::metadata(action);
    const auto binding = KeyCaptureDialog::showModal(this, QString::fromStdString(meta.label),
                                                     manager_.getBinding(action), action, manager_);
    // No answer leaves the manager alone, which covers a cancel as well as "Reset to Default",
    // where the dialog has already made the change.
    if (binding) manager_.rebind(action, *binding);
}

// Brings the whole page in line with the manager: first the switch and the restore button, then
// the enabled look of the list, then all rows from scratch.
void KeyboardShortcutsContent::rebuild() {
    rendering_ = true;
    enabled_->setChecked(manager_.enabled());
    rendering_ = false;
    auto props = restore_->props();
    // While shortcuts are off the button gets an empty handler, so the defaults can't be restored
    // from here.
    props.onPressed =
        manager_.enabled() ? std::function<void()>([this] { manager_.resetAllToDefaults(); }) : std::function<void()>{};
    restore_->setProps(props);
    list_->setEnabled(manager_.enabled());
    if (manager_.enabled()) {
        // Passing null removes the effect, and Qt deletes it. The other branch checks for an
        // existing one, so repeated rebuilds while shortcuts are off keep the same effect.
        list_->setGraphicsEffect(nullptr);
    } else if (!list_->graphicsEffect()) {
        auto* dim = new QGraphicsOpacityEffect(list_);
        dim->setOpacity(0.4);
        list_->setGraphicsEffect(dim);
    }
    // takeAt() hands over the layout item, which is deleted below. The trailing stretch is an item
    // without a widget, hence the null test.
    while (auto* item = sections_->takeAt(0)) {
        // Out of the page at once (lookups find only the new rows); deleted after the event
        // that led here, which may be a row's own click.
        if (auto* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    const auto groups = ShortcutDefinitions::grouped();
    // This array sets the order of the sections on the page, whatever order the groups come in.
    const std::array categories{ShortcutCategory::tabs, ShortcutCategory::sidebar, ShortcutCategory::request,
                                ShortcutCategory::interface_, ShortcutCategory::window};
    for (auto category : categories) {
        auto section = new QWidget(list_);
        auto* sv = new QVBoxLayout(section);
        sv->setContentsMargins(0, 0, 0, 16);
        sv->setSpacing(8);
        auto it = std::ranges::find_if(groups, [&](const auto& g) { return g.first == category; });
        // A category with no actions gets neither title nor card.
        if (it != groups.end() && !it->second.empty()) {
            auto* title = new QLabel(categoryTitle(category), section);
            title->setStyleSheet(
                QStringLiteral("color: %1; font-weight: 600;").arg(theme().accentColor().normal.name()));
            sv->addWidget(title);
            auto* card = new QFrame(section);
            card->setProperty("card", true);
            auto* cv = new QVBoxLayout(card);
            cv->setContentsMargins(0, 0, 0, 0);
            cv->setSpacing(0);
            bool positionShown = false, first = true;
            for (const auto& meta : it->second) {
                // The eight tab positions share one row: the first one met draws it and the rest
                // are skipped. The skip comes before the divider code, so no stray lines are left
                // for them.
                if (isTabPosition(meta.action)) {
                    if (positionShown) continue;
                    positionShown = true;
                }
                // Dividers go before a row, except the first, so three rows have two lines between
                // them and none at the edges.
                if (!first) {
                    auto* divider = new QFrame(card);
                    divider->setFixedHeight(1);
                    divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                               .arg(pick(isDarkTheme(), 0xFF404040, 0xFFEDEBE9).name()));
                    cv->addWidget(divider);
                }
                first = false;
                ShortcutRow* r = nullptr;
                if (isTabPosition(meta.action)) {
                    // The labels are fixed text, not the manager's bindings, and the row is
                    // read-only with no callback.
                    r = new ShortcutRow(QStringLiteral("Switch To Tab at Position"), {{"Ctrl", "1"}, {"Ctrl", "8"}},
                                        false, false, {}, card);
                } else {
                    const bool editable = !isDisplayOnly(meta.action);
                    // The callback copies the action, because `meta` refers into `groups`, a local
                    // that is gone by the time the row is clicked.
                    r = new ShortcutRow(
                        QString::fromStdString(meta.label), {labelsOf(manager_.getBinding(meta.action))},
                        editable && manager_.isCustomized(meta.action), editable,
                        [this, action = meta.action] { rebind(action); }, card);
                }
                const auto name = shortcutActionName(meta.action);
                // row() looks up this name. For the tab-position row it comes from the first
                // position met, so that action finds the shared row.
                r->setObjectName(QStringLiteral("shortcutRow_") +
                                 QString::fromLatin1(name.data(), static_cast<int>(name.size())));
                cv->addWidget(r);
            }
            sv->addWidget(card);
        }
        sections_->addWidget(section);
    }
    // Takes up the spare height, so that the sections stay at the top when they don't fill the
    // view.
    sections_->addStretch(1);
}

}  // namespace tolvo
