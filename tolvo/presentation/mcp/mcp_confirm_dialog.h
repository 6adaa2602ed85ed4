#pragma once

#include <QLabel>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QStringList>

#include "core/timer.h"
#include "presentation/widgets/dialogs.h"
#include "presentation/widgets/scrolling_text.h"
#include "services/mcp/mcp_confirmation.h"

class QPlainTextEdit;
class QVBoxLayout;

namespace tolvo {

class ButtonWidget;
class TextLabel;

// The question an AI agent's action puts to the user: what it wants to do (with each text it
// would store, a script, shown whole in a box that scrolls), which tool, Allow or Deny, and a
// countdown after which it is denied. It closes only through its buttons, its title bar's close
// control or the countdown; the first of them is the answer.
class McpConfirmDialog : public ContentDialog {
public:
    McpConfirmDialog(mcp::McpConfirmationRequest request, TimerFactory& timers, QWidget* parent);
    ~McpConfirmDialog() override;

    // Opens the dialog over `parent` and returns at once; `answered` gets the answer as soon as it
    // is given, whatever other dialogs are open above or below it. A dialog that goes with its
    // window before an answer gives `denied`.
    static void open(const mcp::McpConfirmationRequest& request, TimerFactory& timers, QWidget* parent,
                     std::function<void(mcp::McpConfirmationResponse)> answered);

    std::optional<mcp::McpConfirmationResponse> response() const { return response_; }
    int remainingSeconds() const { return remaining_; }
    ButtonWidget* allowButton() const { return allow_; }
    ButtonWidget* denyButton() const { return deny_; }
    QWidget* closeButton() const;
    // Esc and every other way of closing the dialog without an answer deny.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void onThemeChanged() override;

private:
    void tick();
    void finish(mcp::McpConfirmationResponse response);
    void refreshCountdown();
    void addBlocks(QWidget* content, QVBoxLayout* column);

    mcp::McpConfirmationRequest request_;
    TimerFactory& timers_;
    std::unique_ptr<Timer> countdown_;
    int remaining_;
    bool closed_ = false;
    std::optional<mcp::McpConfirmationResponse> response_;
    DialogTitleBar* titleBar_ = nullptr;
    TextLabel* countdownLabel_ = nullptr;
    ButtonWidget* allow_ = nullptr;
    ButtonWidget* deny_ = nullptr;
    QList<QWidget*> restyled_;
    std::vector<TextLabel*> blockHeadings_;
    std::vector<QPlainTextEdit*> blockTexts_;
};

// Shows the confirmation dialog over the application's window.
class WindowConfirmationPresenter : public mcp::McpConfirmationPresenter {
public:
    WindowConfirmationPresenter(std::function<QWidget*()> window, TimerFactory& timers);
    Future<mcp::McpConfirmationResponse> present(const mcp::McpConfirmationRequest& request) override;

private:
    std::function<QWidget*()> window_;
    TimerFactory& timers_;
};

}  // namespace tolvo
