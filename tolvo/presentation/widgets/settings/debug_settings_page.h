#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "network/backend/backend_config.h"
#include "presentation/theme/themed.h"

class QLabel;
class QPushButton;

namespace tolvo {

class ButtonWidget;

struct DebugSettingsPageServices {
    ApiEnvironment current = ApiEnvironment::prod;            // the environment in force at start
    std::function<std::string(ApiEnvironment)> baseUrlOf{};   // required
    std::function<void(ApiEnvironment)> switchEnvironment{};  // required: the configuration for this run
    std::function<void()> signOut{};                          // required
    std::function<void()> closeSettings{};                    // required: the dialog the page is on
    std::function<void(QWidget* context)> runSmokeTests{};    // none: no smoke-test section
};

// "Debug" (developer builds only): points this run's backend configuration at staging or
// production, which signs the user out, and starts the command-line tool's smoke tests.
class DebugSettingsTab : public Themed<QWidget> {
public:
    explicit DebugSettingsTab(DebugSettingsPageServices services, QWidget* parent = nullptr);

    static QString displayName(ApiEnvironment environment);
    // The confirmation's text for a switch to `environment`.
    QString confirmationText(ApiEnvironment environment) const;

    ApiEnvironment selected() const { return selected_; }
    QPushButton* option(ApiEnvironment environment) const;
    QLabel* infoBadge() const { return badge_; }
    QLabel* infoUrl() const { return url_; }
    ButtonWidget* smokeTestButton() const { return smoke_; }

protected:
    void onThemeChanged() override;

private:
    void choose(ApiEnvironment environment);
    void render();

    DebugSettingsPageServices services_;
    ApiEnvironment selected_;
    QPushButton* staging_ = nullptr;
    QPushButton* production_ = nullptr;
    QWidget* card_ = nullptr;
    QLabel* badge_ = nullptr;
    QLabel* url_ = nullptr;
    ButtonWidget* smoke_ = nullptr;
};

}  // namespace tolvo
