/*
 * Provides variable suggestions from a cache that a one-time fetch and a live query both fill,
 * each with the built-in functions appended. Loading another environment replaces the live query.
 * Live deliveries are posted to the event loop and return as events, so the cache is not touched
 * from the delivering thread. The environment id and a generation number keep out late results of
 * an earlier live query.
 */
#include "presentation/common/bloc/environment_var_search_bloc.h"

#include "core/event_loop.h"

namespace tolvo {
namespace {

// Appends, so the environment's own options come before the functions.
VariableOptions withBuiltIns(VariableOptions options) {
    const VariableOptions builtIns = builtInFunctionOptions();
    options.insert(options.end(), builtIns.begin(), builtIns.end());
    return options;
}

}  // namespace

EnvironmentVarSearchBloc::EnvironmentVarSearchBloc(std::shared_ptr<EnvironmentRepository> repository, QObject* parent)
    : Bloc(EnvironmentVariablesLoading{}, parent),
      repository_(std::move(repository)),
      self_(std::make_shared<EnvironmentVarSearchBloc*>(this)) {}

EnvironmentVarSearchBloc::~EnvironmentVarSearchBloc() {
    // The token goes first: a delivery already posted then finds its weak pointer expired and does
    // nothing.
    self_.reset();
    watch_.cancel();
}

void EnvironmentVarSearchBloc::on(const LoadEnvironmentVariables& event) {
    if (!event.environmentId) {
        watch_.cancel();
        // Makes a subscription that a worker is still opening arrive with an old number, so it is
        // not stored. Resetting watched_ likewise turns away deliveries already queued.
        ++watchGeneration_;
        watched_.reset();
        cached_ = builtInFunctionOptions();
        emitState(EnvironmentVariablesLoaded{*cached_});
        return;
    }
    const std::int64_t id = *event.environmentId;
    // Asking again for the same environment keeps its live query. The id is set before the query
    // opens, because deliveries are matched against it.
    if (watched_ != id) {
        watch_.cancel();
        watched_ = id;
        startWatching(id);
    }
    if (cached_) {
        emitState(EnvironmentVariablesLoaded{*cached_});
        return;
    }
    emitState(EnvironmentVariablesLoading{});
    // Every input built while the first fetch runs asks again; one fetch answers them all.
    if (fetching_ == id) return;
    fetching_ = id;
    work([repository = repository_,
          id] { return withBuiltIns(environmentOptions(repository->getVariablesForEnvironment(id))); },
         [this](VariableOptions options) {
             fetching_.reset();
             cached_ = options;
             emitState(EnvironmentVariablesLoaded{std::move(options)});
         },
         [this](std::exception_ptr failure) {
             // Cleared on failure too, or later loads of this environment would keep waiting for a
             // fetch that has ended.
             fetching_.reset();
             emitState(EnvironmentVariablesFailure{errorDetail(failure)});
         });
}

void EnvironmentVarSearchBloc::on(const EnvironmentVariablesUpdated& event) {
    if (watched_ != event.environmentId) return;  // a delivery for an environment left behind
    cached_ = event.options;
    emitState(EnvironmentVariablesLoaded{event.options});
}

void EnvironmentVarSearchBloc::startWatching(std::int64_t environmentId) {
    const int generation = ++watchGeneration_;
    // The live query holds this callback, so it gets only a weak pointer. The lock is taken on the
    // event loop when the posted step runs, not when the delivery arrives.
    std::weak_ptr<EnvironmentVarSearchBloc*> self = self_;
    auto deliver = [self, environmentId](const std::vector<EnvironmentVariableModel>& variables) {
        postToEventLoop([self, environmentId, options = withBuiltIns(environmentOptions(variables))]() mutable {
            if (auto bloc = self.lock()) (*bloc)->add(EnvironmentVariablesUpdated{environmentId, std::move(options)});
        });
    };
    // Opening the live query reads the database: it starts on a worker. Failures of the live
    // query are not states; the fetch reports the environment's failure.
    work(
        [repository = repository_, environmentId, deliver] {
            return std::make_shared<db::WatchSubscription>(
                repository->watchVariablesForEnvironment(environmentId, deliver));
        },
        [this, generation](std::shared_ptr<db::WatchSubscription> subscription) {
            // If environment 1 started generation 1 and environment 2 then started generation 2,
            // the late subscription of the first compares 1 with 2 and is left unstored.
            if (generation != watchGeneration_) return;  // another environment was loaded meanwhile
            watch_ = std::move(*subscription);
        },
        [](std::exception_ptr) {});
}

}  // namespace tolvo
