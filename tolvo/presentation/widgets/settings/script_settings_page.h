#pragma once

#include <QWidget>

#include "features/scripts/domain/services/script_settings.h"
#include "presentation/theme/themed.h"

class QComboBox;
class QFrame;
class QLabel;
class QVBoxLayout;

namespace tolvo {

class ToggleSwitch;

// The Scripts page of the settings dialog: the app-wide script preferences, shown as the store
// holds them. Each change goes to the store at once; the page redraws when the store announces
// a change, whoever made it.
class ScriptSettingsView : public Themed<QWidget> {
public:
    explicit ScriptSettingsView(ScriptSettings& settings, QWidget* parent = nullptr);
    ~ScriptSettingsView() override;

    // The execution order the page describes for the two level switches.
    static QString executionOrderDescription(bool collectionScripts, bool folderScripts);

    ToggleSwitch* hierarchySwitch() const { return hierarchy_; }
    ToggleSwitch* collectionSwitch() const { return collection_; }
    ToggleSwitch* folderSwitch() const { return folder_; }
    ToggleSwitch* failSwitch() const { return fail_; }
    ToggleSwitch* consoleSwitch() const { return console_; }
    QComboBox* modePicker() const { return mode_; }
    QComboBox* timeoutPicker() const { return timeout_; }
    QWidget* levelRows() const { return levels_; }
    QLabel* executionOrderText() const { return order_; }
    QWidget* hierarchyWarning() const { return hierarchyWarning_; }
    QLabel* modeCaption() const { return modeCaption_; }
    QLabel* modeBadgeText() const { return modeBadgeText_; }
    QFrame* modeBadge() const { return modeBadge_; }

private:
    void render();
    QWidget* section(const QString& title, QVBoxLayout* parentColumn);
    ToggleSwitch* toggleRow(QVBoxLayout* column, const QString& id, const QString& title, const QString& caption,
                            void (ScriptSettings::*setter)(bool), int indent = 0);
    QFrame* badge(bool warning, const QString& text, QLabel** label, QWidget* parent);

    ScriptSettings& settings_;
    int listener_ = 0;
    bool rendering_ = false;
    ToggleSwitch* hierarchy_ = nullptr;
    ToggleSwitch* collection_ = nullptr;
    ToggleSwitch* folder_ = nullptr;
    ToggleSwitch* fail_ = nullptr;
    ToggleSwitch* console_ = nullptr;
    QComboBox* mode_ = nullptr;
    QComboBox* timeout_ = nullptr;
    QWidget* levels_ = nullptr;
    QLabel* order_ = nullptr;
    QWidget* hierarchyWarning_ = nullptr;
    QLabel* modeCaption_ = nullptr;
    QFrame* modeBadge_ = nullptr;
    QLabel* modeBadgeText_ = nullptr;
};

}  // namespace tolvo
