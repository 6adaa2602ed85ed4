#include "services/context/context_switching_state.h"

#include <array>
#include <cmath>

namespace tolvo {

namespace {

struct PhaseText {
    std::string_view label;
    std::string_view description;
};

constexpr std::array<PhaseText, kContextSwitchingPhaseCount> kPhases{{
    {"Preparing", "Validating context switch..."},
    {"Saving Current State", "Saving unsaved changes..."},
    {"Clearing Old Data", "Cleaning up current context..."},
    {"Switching Database", "Changing database context..."},
    {"Loading Configuration", "Loading workspace settings..."},
    {"Loading Collections", "Fetching API collections..."},
    {"Loading Environments", "Loading environment variables..."},
    {"Finalizing", "Completing transition..."},
}};

}  // namespace

int phaseNumber(ContextSwitchingPhase phase) {
    return static_cast<int>(phase) + 1;
}
std::string_view phaseLabel(ContextSwitchingPhase phase) {
    return kPhases[static_cast<std::size_t>(phase)].label;
}
std::string_view phaseDescription(ContextSwitchingPhase phase) {
    return kPhases[static_cast<std::size_t>(phase)].description;
}

ContextSwitchingState ContextSwitchingState::progressOf(ContextSwitchingPhase phase,
                                                        std::optional<std::string> message) {
    return ContextSwitchingState{phase, std::move(message), false, std::nullopt};
}

const ContextSwitchingState& ContextSwitchingState::completed() {
    static const ContextSwitchingState state{ContextSwitchingPhase::finalizing, std::nullopt, true, std::nullopt};
    return state;
}

ContextSwitchingState ContextSwitchingState::failed(std::string error) {
    return ContextSwitchingState{ContextSwitchingPhase::preparing, std::nullopt, false, std::move(error)};
}

double ContextSwitchingState::progress() const {
    return static_cast<double>(phaseNumber(phase)) / kContextSwitchingPhaseCount;
}

std::string ContextSwitchingState::description() const {
    return message ? *message : std::string(phaseDescription(phase));
}

std::string ContextSwitchingState::toString() const {
    const auto percent = static_cast<long long>(std::llround(progress() * 100));
    return "ContextSwitchingState(phase: " + std::string(phaseLabel(phase)) + ", progress: " + std::to_string(percent) +
           "%, isComplete: " + (isComplete ? "true" : "false") + ", error: " + error.value_or("null") + ")";
}

}  // namespace tolvo
