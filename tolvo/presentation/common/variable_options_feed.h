#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <optional>

#include "core/broadcast_channel.h"
#include "core/clock.h"
#include "core/timer.h"
#include "presentation/common/bloc/environment_var_search_bloc.h"
#include "presentation/common/variable_sources.h"

namespace tolvo {

class EnhancedThemeManager;
class VariableScopeProvider;

// What every variable-aware input is built with.
struct VariableInputServices {
    EnhancedThemeManager* theme = nullptr;
    TimerFactory* timers = nullptr;
    const Clock* clock = nullptr;
    EnvironmentVarSearchBloc* search = nullptr;       // the application's one
    ActiveEnvironmentSource* environments = nullptr;  // followed to load the active environment's variables
    HierarchyVariablesSource* hierarchy = nullptr;    // the request tab's, when the input stands in one
    SessionVariablesSource* session = nullptr;        // what scripts kept for the session
};

// The options an input offers and the names it colours as known: the variable search's state
// merged with the variables of the scope the input stands in (a scope provider above it, else
// the request tab's hierarchy), with the values scripts kept for the session over them, as a
// send resolves them. It also asks the variable search to load the active
// environment when that changes.
class VariableOptionsFeed : public QObject {
    Q_OBJECT
public:
    enum class Kind {
        // Single-line inputs: a load follows a change between consecutive environment states;
        // a failed search leaves the scoped variables.
        line,
        // The code editor: a load follows a change from the last id seen; a failed search
        // leaves nothing, and no set of known names.
        code,
    };

    VariableOptionsFeed(QWidget* host, VariableInputServices services, Kind kind);
    ~VariableOptionsFeed() override;

    const VariableOptions& options() const { return options_; }
    const std::optional<QSet<QString>>& resolvedNames() const { return resolved_; }

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followEnvironment(const ActiveEnvironment& next);
    void attachScope();
    void merge();

    QWidget* host_;
    VariableInputServices services_;
    Kind kind_;
    Subscription search_;
    Subscription environments_;
    Subscription hierarchy_;
    Subscription session_;
    QPointer<VariableScopeProvider> scope_;
    QMetaObject::Connection scopeConnection_;
    bool attached_ = false;
    ActiveEnvironment lastEnvironment_;
    std::optional<std::int64_t> lastEnvironmentId_;
    VariableOptions options_;
    std::optional<QSet<QString>> resolved_;
};

}  // namespace tolvo
