#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "data/database.h"
#include "presentation/bloc/bloc.h"
#include "presentation/common/bloc/request_url_option_model.h"
#include "repository/environments/environment_repository.h"

namespace tolvo {

struct LoadEnvironmentVariables {
    std::optional<std::int64_t> environmentId{};
};
// The live query of the watched environment delivered (sent by the holder itself).
struct EnvironmentVariablesUpdated {
    std::int64_t environmentId = 0;
    VariableOptions options{};
};
using EnvironmentVarSearchEvent = std::variant<LoadEnvironmentVariables, EnvironmentVariablesUpdated>;

struct EnvironmentVariablesLoading {
    bool operator==(const EnvironmentVariablesLoading&) const = default;
};
struct EnvironmentVariablesLoaded {
    VariableOptions options{};  // the environment's options, then the built-in functions
    bool operator==(const EnvironmentVariablesLoaded&) const = default;
};
struct EnvironmentVariablesFailure {
    std::string message{};
    bool operator==(const EnvironmentVariablesFailure&) const = default;
};
using EnvironmentVarSearchState =
    std::variant<EnvironmentVariablesLoading, EnvironmentVariablesLoaded, EnvironmentVariablesFailure>;

// The variable suggestions of the active environment, with the built-in functions, for every
// variable-aware input of the application (one holder for the whole run). It follows the
// watched environment's variables through a live query until another environment is loaded.
class EnvironmentVarSearchBloc
    : public Bloc<EnvironmentVarSearchBloc, EnvironmentVarSearchEvent, EnvironmentVarSearchState> {
public:
    explicit EnvironmentVarSearchBloc(std::shared_ptr<EnvironmentRepository> repository, QObject* parent = nullptr);
    ~EnvironmentVarSearchBloc() override;

    std::optional<std::int64_t> watchedEnvironmentId() const { return watched_; }

private:
    friend Bloc;
    void on(const LoadEnvironmentVariables& event);
    void on(const EnvironmentVariablesUpdated& event);

    void startWatching(std::int64_t environmentId);

    std::shared_ptr<EnvironmentRepository> repository_;
    std::optional<VariableOptions> cached_;
    std::optional<std::int64_t> watched_;
    std::optional<std::int64_t> fetching_;  // the environment of the first fetch under way
    db::WatchSubscription watch_;
    int watchGeneration_ = 0;
    // Deliveries of the live query come from the database's worker; they reach the holder on
    // the UI loop only while this token lives.
    std::shared_ptr<EnvironmentVarSearchBloc*> self_;
};

}  // namespace tolvo
