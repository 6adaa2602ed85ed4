#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

// The eight phases of a context switch, in order.
enum class ContextSwitchingPhase {
    preparing,
    savingCurrentState,
    clearingOldData,
    switchingDatabase,
    loadingConfiguration,
    loadingCollections,
    loadingEnvironments,
    finalizing,
};

inline constexpr int kContextSwitchingPhaseCount = 8;

// Position counted from 1.
int phaseNumber(ContextSwitchingPhase phase);
std::string_view phaseLabel(ContextSwitchingPhase phase);
std::string_view phaseDescription(ContextSwitchingPhase phase);

// What kind of switch runs: tells the overlay and the organization state holder.
enum class ContextSwitchType { toPersonal, toOrganization, betweenWorkspaces };

// One step of the progress of a context or workspace switch.
struct ContextSwitchingState {
    ContextSwitchingPhase phase = ContextSwitchingPhase::preparing;
    std::optional<std::string> message;
    bool isComplete = false;
    std::optional<std::string> error;

    static ContextSwitchingState progressOf(ContextSwitchingPhase phase,
                                            std::optional<std::string> message = std::nullopt);
    static const ContextSwitchingState& completed();
    static ContextSwitchingState failed(std::string error);

    // Phase position divided by eight.
    double progress() const;
    // The message when given, else the phase's default description.
    std::string description() const;
    // "ContextSwitchingState(phase: Finalizing, progress: 100%, isComplete: true, error: null)"
    std::string toString() const;

    bool operator==(const ContextSwitchingState&) const = default;
};

}  // namespace tolvo
