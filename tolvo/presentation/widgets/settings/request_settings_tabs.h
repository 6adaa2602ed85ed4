/*
 * Declares the widgets that edit one settings record, section by section. `SettingsTab` keeps a
 * working copy of that record in `settings_`; its `change` helper applies an edit to a fresh copy,
 * stores the result and passes it to the host's callback. Each derived tab implements `show` to
 * put a record into its own controls. The `rendering_` flag keeps the two directions apart, since
 * `change` does nothing while it is set. The accessors hand out plain pointers to child widgets.
 */
#pragma once

// The six tabs of the request settings editor and the section inheritance selector around each
// section. A tab shows the record its host hands it (`render`) and reports every change as a
// whole new record through `onSettingsChanged`; it never saves or validates for saving.

#include <QAbstractButton>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <vector>

#include "model/request_settings_model.h"
#include "presentation/bloc/request_settings/request_settings_bloc.h"
#include "presentation/theme/themed.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;

namespace tolvo {

class TextFieldWidget;
class ButtonWidget;

// The callback may be left empty: `change` tests it before the call, and an edit then stays in the
// tab's own copy. Default values describe the request level without the "Use Collection" choice.
struct SettingsTabArgs {
    std::function<void(const RequestSettingsModel&)> onSettingsChanged{};
    bool showCollectionOption = false;  // "Use Collection" is offered (request level only)
    SettingsLevel level = SettingsLevel::request;
};

// An on/off switch; a click reports the new value through `toggled`, and the screen sets it back
// from the record it renders.
class ToggleSwitch : public Themed<QAbstractButton> {
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The mode choices of one section above its controls; the controls are dimmed and take no input
// unless the section is overridden. At the global level only the controls are shown.
class SectionInheritanceSelector : public Themed<QWidget> {
public:
    // `content` is the widget holding the section's controls; `content()` later returns this same
    // pointer. `onModeChanged` carries only the chosen mode, so whoever passes it decides which
    // field of the record that mode belongs to.
    SectionInheritanceSelector(const QString& sectionName, const QString& id, QWidget* content,
                               const SettingsTabArgs& args, std::function<void(InheritanceMode)> onModeChanged,
                               QWidget* parent = nullptr);
    void setMode(InheritanceMode mode);
    // The option button for `mode`, or null when it is not offered.
    QAbstractButton* option(InheritanceMode mode) const;
    QWidget* content() const { return content_; }
    bool contentEditable() const;
    static char32_t sectionGlyph(const QString& sectionName);

private:
    QWidget* content_;
    bool global_;
    // Keyed by mode rather than by position because the choices offered can differ: "Use
    // Collection" depends on `showCollectionOption`. Code that looks up a mode must cope with it
    // being absent.
    std::map<InheritanceMode, QAbstractButton*> options_;
};

// Abstract base of the six tabs. A new tab has to implement `show` and should send every user edit
// through `change`, or its `settings_` and the host's record drift apart.
class SettingsTab : public Themed<QWidget> {
public:
    SettingsTab(SettingsTabArgs args, QWidget* parent);
    void render(const RequestSettingsModel& settings);
    // The tab became the shown one.
    virtual void shown() {}
    const RequestSettingsModel& settings() const { return settings_; }

protected:
    virtual void show(const RequestSettingsModel& settings) = 0;
    // Reports `settings_` changed by `edit`, unless the change comes from rendering.
    template <class F>
    void change(F edit) {
        // Qt controls emit their change signals for values set by code as well as by the user.
        // Without this return, filling the controls from a record would report that record
        // straight back to the host.
        if (rendering_) return;
        // Starting from the whole record carries over the fields that `edit` does not touch. As
        // `edit` works on a local copy, `settings_` keeps its old value if it throws.
        auto next = settings_;
        edit(next);
        // Stored before the callback runs, for two reasons. Successive edits build on each other
        // even if the host renders nothing in between: set the redirect limit to 5, then flip a
        // switch, and the second record still has 5. And if the host renders an adjusted record
        // from inside the callback, that record stays, where a later assignment would overwrite
        // it.
        settings_ = next;
        // Passes the local `next`, not `settings_`, so the reference stays valid and unchanged
        // even if the callback renders a new record into this tab. It ends with this call, so a
        // host that keeps the record must copy it.
        if (args_.onSettingsChanged) args_.onSettingsChanged(next);
    }
    // `mode` is a pointer to a member of `SectionInheritanceModes`: it names which section's field
    // is meant without tying this helper to one section or one record.
    SectionInheritanceSelector* selector(const QString& name, const QString& id, QWidget* content,
                                         InheritanceMode SectionInheritanceModes::*mode);
    QVBoxLayout* column() const { return column_; }

    SettingsTabArgs args_;
    RequestSettingsModel settings_;
    // While this is true `change` drops edits silently, so it has to be false again by the time
    // the user can act.
    bool rendering_ = false;

private:
    QVBoxLayout* column_;
    // Pairs each selector with the mode field it stands for, so one loop can bring all of a tab's
    // selectors in line with a record.
    std::vector<std::pair<SectionInheritanceSelector*, InheritanceMode SectionInheritanceModes::*>> selectors_;
};

class GeneralSettingsTab : public SettingsTab {
public:
    explicit GeneralSettingsTab(SettingsTabArgs args, QWidget* parent = nullptr);
    ToggleSwitch* followRedirects() const { return follow_; }
    QSpinBox* maxRedirects() const { return max_; }

protected:
    void show(const RequestSettingsModel& settings) override;

private:
    // Like the widget pointers of most tabs below, these have no initialiser, so the constructor
    // must assign them before `show` or an accessor reads them.
    ToggleSwitch* follow_;
    QSpinBox* max_;
};

// The order counts: `presetButton` uses the enumerator's value as an index, from fast at 0 to
// custom at 3. A fifth preset needs a larger `presets_` array too, as the lookup does not check
// its range.
enum class TimeoutPreset { fast, normal, slow, custom };

class TimeoutSettingsTab : public SettingsTab {
public:
    explicit TimeoutSettingsTab(SettingsTabArgs args, QWidget* parent = nullptr);
    // The only override of this hook among the six tabs; for the others, becoming the shown tab
    // has no effect here.
    void shown() override;
    TimeoutPreset selectedPreset() const { return preset_; }
    QAbstractButton* presetButton(TimeoutPreset preset) const { return presets_[static_cast<int>(preset)]; }
    // `index` must be 0 to 2, here and in `badge`; the array access is unchecked.
    QSlider* slider(int index) const { return sliders_[index]; }
    QLabel* badge(int index) const { return badges_[index]; }
    // The messages of the validation status, in order ("Timeout configuration is valid" alone when fine).
    QStringList statusTexts() const;
    // Static and fed only the configuration, so a preset can be worked out for any record without
    // a tab.
    static TimeoutPreset detectPreset(const HttpConfiguration& http);

protected:
    void show(const RequestSettingsModel& settings) override;

private:
    void choose(TimeoutPreset preset);
    void showPreset();

    // Kept beside the record: `selectedPreset` returns this member and does not work it out again
    // from `settings_`.
    TimeoutPreset preset_ = TimeoutPreset::normal;
    std::array<QAbstractButton*, 4> presets_{};
    std::array<QSlider*, 3> sliders_{};
    std::array<QLabel*, 3> badges_{};
    QWidget* status_;
    QVBoxLayout* statusColumn_;
};

class SecuritySettingsTab : public SettingsTab {
public:
    explicit SecuritySettingsTab(SettingsTabArgs args, QWidget* parent = nullptr);
    ToggleSwitch* verification() const { return verify_; }
    QLabel* verificationWarning() const { return warning_; }
    QComboBox* minimumTls() const { return minimum_; }
    QComboBox* maximumTls() const { return maximum_; }
    ToggleSwitch* clientCertificate() const { return certificate_; }
    TextFieldWidget* certificatePath() const { return certPath_; }
    TextFieldWidget* keyPath() const { return keyPath_; }
    TextFieldWidget* passphrase() const { return passphrase_; }
    QSpinBox* maxResponseSize() const { return maxSize_; }

protected:
    void show(const RequestSettingsModel& settings) override;

private:
    ToggleSwitch* verify_;
    QLabel* warning_;
    QComboBox* minimum_;
    QComboBox* maximum_;
    ToggleSwitch* certificate_;
    QWidget* certificateFields_;
    TextFieldWidget* certPath_;
    TextFieldWidget* keyPath_;
    TextFieldWidget* passphrase_;
    QSpinBox* maxSize_;
};

class ProxySettingsTab : public SettingsTab {
public:
    explicit ProxySettingsTab(SettingsTabArgs args, QWidget* parent = nullptr);
    ToggleSwitch* enabled() const { return enabled_; }
    QWidget* details() const { return details_; }
    QComboBox* type() const { return type_; }
    QLabel* systemNote() const { return systemNote_; }
    TextFieldWidget* host() const { return host_; }
    QSpinBox* port() const { return port_; }
    ToggleSwitch* authentication() const { return auth_; }
    TextFieldWidget* username() const { return username_; }
    TextFieldWidget* password() const { return password_; }
    TextFieldWidget* bypass() const { return bypass_; }
    // "a, ,b ,," gives {"a", "b"}.
    static std::vector<std::string> parseBypassList(const QString& text);

protected:
    void show(const RequestSettingsModel& settings) override;

private:
    ToggleSwitch* enabled_;
    QWidget* details_;
    QComboBox* type_;
    QLabel* systemNote_;
    TextFieldWidget* host_;
    QSpinBox* port_;
    ToggleSwitch* auth_;
    QWidget* authFields_;
    TextFieldWidget* username_;
    TextFieldWidget* password_;
    TextFieldWidget* bypass_;
};

// Edits a list of any length, so its controls live in `rows_` and not in fixed members.
class HeadersSettingsTab : public SettingsTab {
public:
    explicit HeadersSettingsTab(SettingsTabArgs args, QWidget* parent = nullptr);
    ToggleSwitch* overrideDefaults() const { return override_; }
    ButtonWidget* addButton() const { return add_; }
    QLabel* emptyText() const { return empty_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    // `at` throws `std::out_of_range` unless `i` is from 0 to `rowCount() - 1`. A negative `i`
    // turns into a huge unsigned index and throws as well.
    QCheckBox* rowEnabled(int i) const { return rows_.at(i).enabled; }
    TextFieldWidget* rowName(int i) const { return rows_.at(i).name; }
    TextFieldWidget* rowValue(int i) const { return rows_.at(i).value; }
    QAbstractButton* rowRemove(int i) const { return rows_.at(i).remove; }

protected:
    void show(const RequestSettingsModel& settings) override;

private:
    // Only groups pointers to one row's widgets; dropping a `Row` from the vector deletes none of
    // them.
    struct Row {
        QWidget* box;
        QCheckBox* enabled;
        TextFieldWidget* name;
        TextFieldWidget* value;
        QAbstractButton* remove;
    };
    void addRow();
    // Narrows `change` to the custom headers: `edit` receives that list inside the new record, by
    // reference, and the rest of the record is carried over. It is muted during rendering in the
    // same way.
    template <class F>
    void editHeaders(F edit) {
        // Capturing `edit` by reference is fine because `change` runs the lambda before it returns
        // and does not keep it.
        change([&](RequestSettingsModel& s) { edit(s.headerConfiguration.customHeaders); });
    }

    ToggleSwitch* override_;
    QLabel* empty_;
    QWidget* emptyBox_;
    QVBoxLayout* rowsColumn_;
    ButtonWidget* add_;
    std::vector<Row> rows_;
};

class AdvancedSettingsTab : public SettingsTab {
public:
    explicit AdvancedSettingsTab(SettingsTabArgs args, QWidget* parent = nullptr);
    ToggleSwitch* retryEnabled() const { return retry_; }
    QWidget* retryDetails() const { return retryDetails_; }
    QSpinBox* maxRetries() const { return maxRetries_; }
    QSpinBox* retryInterval() const { return interval_; }
    QComboBox* backoff() const { return backoff_; }
    QCheckBox* networkErrors() const { return network_; }
    QCheckBox* timeoutErrors() const { return timeouts_; }
    QComboBox* priority() const { return priority_; }
    QComboBox* cachePolicy() const { return cache_; }
    QCheckBox* compression() const { return compression_; }
    QCheckBox* keepAlive() const { return keepAlive_; }

protected:
    void show(const RequestSettingsModel& settings) override;

private:
    ToggleSwitch* retry_;
    QWidget* retryDetails_;
    QSpinBox* maxRetries_;
    QSpinBox* interval_;
    QComboBox* backoff_;
    QCheckBox* network_;
    QCheckBox* timeouts_;
    QComboBox* priority_;
    QComboBox* cache_;
    QCheckBox* compression_;
    QCheckBox* keepAlive_;
};

// The tab strip ("General" .. "Advanced") over the six tabs; the host renders its record into it.
class RequestSettingsEditor : public Themed<QWidget> {
public:
    RequestSettingsEditor(SettingsTabArgs args, QWidget* trailing = nullptr, QWidget* parent = nullptr);
    void render(const RequestSettingsModel& settings);
    void selectTab(int index);
    int selectedTab() const;
    // `index` must be 0 to 5; nothing checks it.
    QAbstractButton* tabButton(int index) const { return tabButtons_[index]; }
    GeneralSettingsTab* general() const { return general_; }
    TimeoutSettingsTab* timeouts() const { return timeouts_; }
    SecuritySettingsTab* security() const { return security_; }
    ProxySettingsTab* proxy() const { return proxy_; }
    HeadersSettingsTab* headers() const { return headers_; }
    AdvancedSettingsTab* advanced() const { return advanced_; }
    static const QStringList& tabNames();

protected:
    void onThemeChanged() override;

private:
    std::array<QAbstractButton*, 6> tabButtons_{};
    // The tabs as their base type, so that one loop can treat them alike; the typed pointers below
    // serve callers that need one tab's own controls. A seventh tab means raising the size of this
    // array and of `tabButtons_`.
    std::array<SettingsTab*, 6> tabs_{};
    QStackedWidget* pages_;
    GeneralSettingsTab* general_;
    TimeoutSettingsTab* timeouts_;
    SecuritySettingsTab* security_;
    ProxySettingsTab* proxy_;
    HeadersSettingsTab* headers_;
    AdvancedSettingsTab* advanced_;
};

// The style sheet of the settings screens: cards, chips, fields, in the current theme.
QString settingsStyleSheet(const EnhancedThemeManager& theme);
// Status colours: success, warning, error, neutral.
enum class SettingsStatus { success, warning, error, neutral };
QColor settingsStatusColor(SettingsStatus status, bool isDark);

}  // namespace tolvo
