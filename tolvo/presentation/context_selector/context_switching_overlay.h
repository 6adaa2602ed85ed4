#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "core/broadcast_channel.h"
#include "core/events/session_expiration_event_bus.h"
#include "core/timer.h"
#include "presentation/theme/themed.h"
#include "services/context/context_switching_state.h"

class QProgressBar;

namespace tolvo {

class TextLabel;

struct ContextSwitchingOverlayOptions {
    ContextSwitchType type = ContextSwitchType::betweenWorkspaces;
    BroadcastChannel<ContextSwitchingState>* progress = nullptr;  // required; owned by the caller
    SessionExpirationEventBus* sessions = nullptr;                // required
    TimerFactory* timers = nullptr;                               // required
    std::function<void()> onComplete{};                           // after the overlay closed on completion
    std::function<void(const std::string&)> onError{};
};

// The modal progress card of a switch between the personal space, an organization or
// workspaces: the step of eight, its name and message, a bar with the percentage and an error
// box. It closes itself (and only itself) when the switch completes, two seconds after an
// error, or at once when the session expires.
class ContextSwitchingOverlay : public Themed<QDialog> {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kCompleteDelay{500};
    static constexpr std::chrono::milliseconds kFade{200};
    static constexpr std::chrono::milliseconds kErrorDelay{2000};

    explicit ContextSwitchingOverlay(ContextSwitchingOverlayOptions options, QWidget* parent = nullptr);
    ~ContextSwitchingOverlay() override;

    static QString titleOf(ContextSwitchType type);
    static QString phaseName(ContextSwitchingPhase phase);
    static int stepOf(ContextSwitchingPhase phase);
    // The bar's percentage, halves going up.
    static int percentOf(ContextSwitchingPhase phase);

    const ContextSwitchingState& shown() const { return state_; }

protected:
    void onThemeChanged() override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void display(const ContextSwitchingState& state);
    void render();
    void finish();

    ContextSwitchingOverlayOptions options_;
    ContextSwitchingState state_{};
    bool closedBySession_ = false;
    bool closing_ = false;
    Subscription progress_;
    Subscription sessions_;
    std::unique_ptr<Timer> completeTimer_;
    std::unique_ptr<Timer> fadeTimer_;
    std::unique_ptr<Timer> errorTimer_;
    TextLabel* title_ = nullptr;
    QWidget* badge_ = nullptr;
    QWidget* stepNumber_ = nullptr;
    TextLabel* step_ = nullptr;
    TextLabel* phase_ = nullptr;
    TextLabel* message_ = nullptr;
    QProgressBar* bar_ = nullptr;
    TextLabel* percent_ = nullptr;
    QWidget* errorBox_ = nullptr;
    TextLabel* errorText_ = nullptr;
};

// Shows the overlay over `host` as a modal dialog that deletes itself once closed, and runs
// `start` kDelay later on the options' timers, so that the first record of the switch finds the
// overlay listening.
void startContextSwitch(QWidget* host, ContextSwitchingOverlayOptions options, std::function<void()> start);
inline constexpr std::chrono::milliseconds kContextSwitchStartDelay{100};

}  // namespace tolvo
