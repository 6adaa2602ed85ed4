#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "core/broadcast_channel.h"
#include "core/timer.h"
#include "presentation/bloc/ai_integration/ai_integration_bloc.h"
#include "presentation/theme/themed.h"

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace tolvo {

class ButtonWidget;
class ToggleSwitch;

struct AiIntegrationPageServices {
    mcp::AiClientPaths paths{};
    mcp::ProgramRunner run = mcp::processRunner();
    std::function<std::optional<int>()> serverPort{};  // the bound port; none while stopped
    std::function<int()> toolCount{};
    std::function<void(const QString&)> copyToClipboard{};  // none: the system clipboard
    TimerFactory* timers = nullptr;                         // required
};

// "AI Integration": the MCP preferences (automatic approval of actions and connections, audit
// retention), the server's state, and the registration of the server with Claude Code, Claude
// Desktop and Cursor, all of which start tolvo-bridge. Server and file-system facts are read
// again every 2 seconds.
class AiIntegrationSettingsTab : public Themed<QWidget> {
public:
    explicit AiIntegrationSettingsTab(AiIntegrationPageServices services, QWidget* parent = nullptr);
    ~AiIntegrationSettingsTab() override;

    AiIntegrationBloc& bloc() { return *bloc_; }
    ToggleSwitch* autoApproveActions() const { return actions_; }
    ToggleSwitch* autoApproveConnections() const { return connections_; }
    QComboBox* retention() const { return retention_; }
    QLabel* badge() const { return badge_; }
    QLabel* serverLine() const { return server_; }
    ButtonWidget* addButton(AiClient client) const { return add_[static_cast<int>(client)]; }
    ButtonWidget* copyButton(AiClient client) const { return copy_[static_cast<int>(client)]; }
    QLabel* resultText(AiClient client) const { return result_[static_cast<int>(client)]; }
    QLabel* detectionLine(AiClient client) const { return detection_[static_cast<int>(client)]; }

    static const QString& confirmationText();

protected:
    void onThemeChanged() override;

private:
    void render();
    void confirmAutoApprove();
    void copy(AiClient client);
    QWidget* section(const QString& title, const QString& caption, char32_t icon, QVBoxLayout* column);

    AiIntegrationPageServices services_;
    std::unique_ptr<AiIntegrationBloc> bloc_;
    Subscription subscription_;
    std::unique_ptr<Timer> refresh_;
    bool rendering_ = false;
    ToggleSwitch* actions_ = nullptr;
    ToggleSwitch* connections_ = nullptr;
    QLabel* badge_ = nullptr;
    QComboBox* retention_ = nullptr;
    QLabel* server_ = nullptr;
    QLabel* toolCount_ = nullptr;
    QLabel* codeHint_ = nullptr;
    QLabel* cursorHint_ = nullptr;
    std::array<ButtonWidget*, 3> add_{};
    std::array<ButtonWidget*, 3> copy_{};
    std::array<QLabel*, 3> result_{};
    std::array<QLabel*, 3> detection_{};
};

}  // namespace tolvo
