#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include "core/timer.h"
#include "presentation/widgets/dialogs.h"

class QStackedWidget;
class QVBoxLayout;

namespace tolvo {

class AppShortcutManager;
class AutoUpdateService;
class RequestSettingsRepository;
class ToggleSwitch;

enum class SettingsCategory { theme, requestDefaults, scripts, shortcuts, aiIntegration, cliHelper, about, debug };

// What the settings dialog's pages work with. A category whose page has no factory here is
// not listed (the theme, request defaults, shortcuts and About pages are the dialog's own).
struct SettingsDialogServices {
    AppShortcutManager* shortcuts = nullptr;                       // required
    std::shared_ptr<RequestSettingsRepository> requestSettings{};  // required
    AutoUpdateService* updates = nullptr;                          // none: no update controls
    std::function<QWidget*(QWidget* parent)> scriptsPage{};
    std::function<QWidget*(QWidget* parent)> aiIntegrationPage{};
    std::function<QWidget*(QWidget* parent)> cliHelperPage{};
    // The debug page, handed a way to close the dialog. Listed only in developer builds; asked
    // for by category it is shown in any build.
    std::function<QWidget*(QWidget* parent, std::function<void()> closeDialog)> debugPage{};
    bool developerBuild = false;
    QString version{};                                      // "1.4.0.12"; empty: no version line
    QString website = QStringLiteral("https://tolvo.dev");  // the links' base address
    std::function<void(const QUrl&)> openUrl{};             // none: the default browser
    TimerFactory* timers = nullptr;                         // required
};

// The preferences window: the categories on the left, the page of the selected one on the
// right, created when it is chosen and dropped when another is. A page with unsaved edits (the
// request defaults) asks first, on another category, Escape and the close button alike.
class SettingsDialog : public ContentDialog {
public:
    SettingsDialog(SettingsDialogServices services, SettingsCategory initial, QWidget* parent);
    ~SettingsDialog() override;

    static void showModal(QWidget* parent, SettingsDialogServices services,
                          SettingsCategory initial = SettingsCategory::theme);

    static QString label(SettingsCategory category);
    // The categories in the side panel, in order.
    std::vector<SettingsCategory> listed() const;
    SettingsCategory selected() const { return selected_; }
    // Asks before unsaved edits of the page would be dropped; stays when the user says so.
    void select(SettingsCategory category);
    QWidget* page() const { return page_; }
    QWidget* sideItem(SettingsCategory category) const;
    ToggleSwitch* autoUpdateSwitch() const { return autoUpdate_; }

protected:
    void reject() override;
    void onThemeChanged() override;

private:
    // Runs `leave` at once when the page has nothing unsaved, after its save on "Save & Close",
    // at once on "Don't Save", and not at all on "Cancel".
    void leavePage(std::function<void()> leave);
    void showPage(SettingsCategory category);
    void rebuildSidePanel();
    void fitSidePanel();
    QWidget* buildPage(SettingsCategory category);
    QWidget* buildAbout();
    void open(const QString& path);

    SettingsDialogServices services_;
    SettingsCategory selected_;
    bool autoUpdateFlag_ = false;
    QWidget* side_ = nullptr;
    QVBoxLayout* sideColumn_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* page_ = nullptr;
    ToggleSwitch* autoUpdate_ = nullptr;
    // Pages left, waiting for their deletion; they go with the dialog at the latest, before the
    // services they hold.
    std::vector<QPointer<QWidget>> left_;
    bool asking_ = false;
};

}  // namespace tolvo
