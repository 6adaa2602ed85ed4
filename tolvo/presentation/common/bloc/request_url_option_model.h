#pragma once

#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "features/scripts/data/models/ordered_text_map.h"
#include "features/scripts/domain/services/built_in_functions_service.h"
#include "repository/environments/environment_models.h"

namespace tolvo {

// One variable suggestion: a variable of any scope, or a built-in function ("$" + its name).
struct RequestUrlOptionModel {
    QString name;
    std::optional<QString> value;         // current value; a function's description
    std::optional<QString> initialValue;  // an environment variable's initial value; a function's syntax
    QString scope;                        // "Environment", "Built-in", "Collection", "Folder" or "Request"
    bool isSecret = false;
    bool isVariable = true;
    // A collection, folder or request variable that hides the selected environment's variable of
    // the same name: that variable's value (masked when it is secret), which is not sent.
    std::optional<QString> hiddenEnvironmentValue{};

    bool operator==(const RequestUrlOptionModel&) const = default;

    static RequestUrlOptionModel fromEnvironmentVariable(const EnvironmentVariableModel& variable);
    static RequestUrlOptionModel fromBuiltInFunction(const BuiltInFunctionInfo& function);
    static RequestUrlOptionModel fromScopedVariable(const QString& key, const QString& value, const QString& scope);
};

using VariableOptions = std::vector<RequestUrlOptionModel>;

// The options of an environment's variables: those with a key and not hidden, in their order.
VariableOptions environmentOptions(const std::vector<EnvironmentVariableModel>& variables);
// The built-in functions of the scripting engine's catalogue, in catalogue order.
VariableOptions builtInFunctionOptions();

// The options an input offers: the environment's (and the built-in functions), then the scoped
// ones (collection, folders, request). A scoped variable hides an environment variable or a
// built-in function of the same name; one that hides an environment variable carries its value.
VariableOptions mergeVariableOptions(const VariableOptions& environment, const VariableOptions& scoped);

// The values scripts kept for the session over `options`, as a send resolves them: the variable
// option of the same name shows the kept value (keeping its scope, initial value and secret
// flag); a name no option has is added as an environment variable with that current value.
VariableOptions withSessionValues(VariableOptions options, const OrderedTextMap& session);

// The names that count as resolved: every variable, and every name beginning with "$".
QSet<QString> resolvedNamesOf(const VariableOptions& options);

}  // namespace tolvo
