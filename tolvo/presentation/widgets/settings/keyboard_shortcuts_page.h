#pragma once

#include <QFrame>
#include <functional>
#include <optional>

#include "core/shortcuts/app_shortcut_manager.h"
#include "presentation/theme/themed.h"
#include "presentation/widgets/dialogs.h"

class QLabel;
class QVBoxLayout;

namespace tolvo {

class ButtonWidget;
class ToggleSwitch;

// "Rebind Shortcut": takes the next key combination pressed, refuses one without a modifier
// (function keys excepted) and the system's Alt+F4, names the action that already uses it, and
// returns it on Save. Every key pressed in the dialog stays in it.
class KeyCaptureDialog : public ContentDialog {
public:
    KeyCaptureDialog(const QString& label, const KeyBinding& current, ShortcutAction action,
                     AppShortcutManager& manager, QWidget* parent);

    // The captured binding when the user saves; none otherwise.
    static std::optional<KeyBinding> showModal(QWidget* parent, const QString& label, const KeyBinding& current,
                                               ShortcutAction action, AppShortcutManager& manager);

    std::optional<KeyBinding> captured() const { return captured_; }
    std::optional<ShortcutAction> conflict() const { return conflict_; }
    std::optional<QString> errorText() const { return error_; }
    std::optional<KeyBinding> result() const { return result_; }
    QLabel* conflictText() const { return conflictText_; }
    ButtonWidget* saveButton() const { return save_; }
    ButtonWidget* resetButton() const { return reset_; }

    // One key press as the dialog handles it.
    void press(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void watch(QObject* object);

    ShortcutAction action_;
    AppShortcutManager& manager_;
    std::optional<KeyBinding> captured_, result_;
    std::optional<ShortcutAction> conflict_;
    std::optional<QString> error_;
    QWidget* newLine_ = nullptr;
    QWidget* newKeys_ = nullptr;
    QLabel* conflictText_ = nullptr;
    QWidget* conflictBox_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QWidget* placeholder_ = nullptr;
    ButtonWidget* save_ = nullptr;
    ButtonWidget* reset_ = nullptr;
};

// One row of the shortcuts list; editable rows open the key capture dialog on a click (or on
// Enter and Space).
class ShortcutRow : public Themed<QFrame> {
    Q_OBJECT

public:
    ShortcutRow(const QString& label, const std::vector<std::vector<std::string>>& keyGroups, bool customised,
                bool editable, std::function<void()> onActivate, QWidget* parent);
    bool isEditable() const { return static_cast<bool>(onActivate_); }
    bool showsCustomisedDot() const { return dot_ != nullptr; }
    // The labels of its key caps, in order ("Ctrl", "1", "Ctrl", "8" for the tab-position row).
    QStringList keyLabels() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    std::function<void()> onActivate_;
    QWidget* dot_ = nullptr;
    QWidget* trailing_ = nullptr;
};

// "Keyboard Shortcuts": every action by category with its effective keys, the switch for all
// shortcuts, rebinding through the key capture dialog and "Restore Defaults". Everything shown
// comes from the shortcut manager, which stores each change at once.
class KeyboardShortcutsContent : public Themed<QWidget> {
public:
    explicit KeyboardShortcutsContent(AppShortcutManager& manager, QWidget* parent = nullptr);

    ToggleSwitch* enabledSwitch() const { return enabled_; }
    ButtonWidget* restoreButton() const { return restore_; }
    QWidget* list() const { return list_; }
    ShortcutRow* row(ShortcutAction action) const;
    // Opens the key capture dialog for `action` and applies its answer.
    void rebind(ShortcutAction action);

protected:
    void onThemeChanged() override;

private:
    void rebuild();

    AppShortcutManager& manager_;
    ToggleSwitch* enabled_ = nullptr;
    ButtonWidget* restore_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* sections_ = nullptr;
    bool rendering_ = false;
};

// A key cap with one label; Enter and the arrows are drawn as icons.
QWidget* keyBadge(const QString& label, QWidget* parent, bool tinted = false);

}  // namespace tolvo
