/*
 * Notifications from the search, the scope and the session all end in merge(), which rebuilds the
 * options and the known names from the sources' current state and emits changed(). A new
 * environment does not merge by itself: followEnvironment() only posts a load to the search, whose
 * next state then brings the merge. An event filter on the host calls attachScope() again when the
 * host may stand under another scope. A source left null is skipped.
 */
#include "presentation/common/variable_options_feed.h"

#include <QEvent>
#include <QWidget>

#include "presentation/common/variable_scope_provider.h"

namespace tolvo {

VariableOptionsFeed::VariableOptionsFeed(QWidget* host, VariableInputServices services, Kind kind)
    : QObject(host), host_(host), services_(services), kind_(kind) {
    if (services_.search) search_ = services_.search->listen([this](const EnvironmentVarSearchState&) { merge(); });
    if (services_.environments) {
        environments_ = services_.environments->listenActiveEnvironment(
            [this](const ActiveEnvironment& next) { followEnvironment(next); });
        // The environment already active when the input is built (or none, which gives the
        // built-in functions alone) is loaded now: no later change of the list would ask for it.
        lastEnvironment_ = services_.environments->activeEnvironment();
        if (services_.search && lastEnvironment_.loaded) {
            lastEnvironmentId_ = lastEnvironment_.id;
            services_.search->add(LoadEnvironmentVariables{lastEnvironment_.id});
        }
    }
    if (services_.session) session_ = services_.session->listenSessionVariables([this] { merge(); });
    host_->installEventFilter(this);
    attachScope();
    merge();
}

VariableOptionsFeed::~VariableOptionsFeed() {
    disconnect(scopeConnection_);
}

void VariableOptionsFeed::followEnvironment(const ActiveEnvironment& next) {
    // Stored before the checks below, so that a state that is not loaded also becomes the previous
    // one.
    const ActiveEnvironment previous = std::exchange(lastEnvironment_, next);
    if (!services_.search || !next.loaded) return;
    if (kind_ == Kind::line) {
        // A previous state that was not loaded counts as having no id. Going from loaded 3 to not
        // loaded and back to loaded 3 therefore loads again here, while the code kind still holds
        // 3 in lastEnvironmentId_ and does not.
        const auto previousId = previous.loaded ? previous.id : std::nullopt;
        if (previousId != next.id) services_.search->add(LoadEnvironmentVariables{next.id});
        return;
    }
    if (next.id != lastEnvironmentId_) {
        lastEnvironmentId_ = next.id;
        services_.search->add(LoadEnvironmentVariables{next.id});
    }
}

bool VariableOptionsFeed::eventFilter(QObject* watched, QEvent* event) {
    // Moving an ancestor sends the host no ParentChange, so Show is a second occasion to look for
    // the scope.
    if (watched == host_ && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) attachScope();
    return QObject::eventFilter(watched, event);
}

void VariableOptionsFeed::attachScope() {
    VariableScopeProvider* provider = VariableScopeProvider::of(host_);
    const bool useHierarchy = !provider && services_.hierarchy;
    // scope_ turns null when its provider is destroyed, so comparing providers is not enough: the
    // inactive hierarchy subscription is what shows that the fallback must still be attached.
    if (attached_ && provider == scope_ && useHierarchy == hierarchy_.isActive()) return;
    attached_ = true;
    // Both old links go first; otherwise a scope the host has left would keep causing merges.
    disconnect(scopeConnection_);
    hierarchy_.cancel();
    scope_ = provider;
    if (provider) {
        scopeConnection_ = connect(provider, &VariableScopeProvider::optionsChanged, this, [this] { merge(); });
    } else if (useHierarchy) {
        hierarchy_ = services_.hierarchy->listenHierarchyVariables([this] { merge(); });
    }
    merge();
}

void VariableOptionsFeed::merge() {
    const EnvironmentVarSearchState* state = services_.search ? &services_.search->state() : nullptr;
    const auto* loaded = state ? std::get_if<EnvironmentVariablesLoaded>(state) : nullptr;
    const bool failed = state && std::holds_alternative<EnvironmentVariablesFailure>(*state);
    if (kind_ == Kind::code && failed) {
        options_.clear();
        resolved_.reset();
        emit changed();
        return;
    }
    VariableOptions scoped;
    if (scope_) {
        scoped = scope_->options();
    } else if (services_.hierarchy) {
        scoped = services_.hierarchy->hierarchyVariables();
    }
    options_ = mergeVariableOptions(loaded ? loaded->options : VariableOptions{}, scoped);
    // Laid over the finished merge so that session values win; the known names are taken after
    // this step for the same reason.
    if (services_.session) options_ = withSessionValues(std::move(options_), services_.session->sessionVariables());
    resolved_ = resolvedNamesOf(options_);
    emit changed();
}

}  // namespace tolvo
