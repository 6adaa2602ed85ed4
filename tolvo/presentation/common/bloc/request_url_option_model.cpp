/*
 * Builds suggestion options from environment variables, built-in functions and scoped variables,
 * and combines such lists. The combining functions leave the caller's lists unchanged and return a
 * new one. Names decide what hides or overwrites what, and the isVariable flag keeps functions out
 * of the value handling.
 */
#include "presentation/common/bloc/request_url_option_model.h"

#include <QHash>
#include <QSet>

namespace tolvo {

// The fields are filled by position, so the order here must follow the struct; the last two are
// the secret and the variable flag.
RequestUrlOptionModel RequestUrlOptionModel::fromEnvironmentVariable(const EnvironmentVariableModel& variable) {
    return {QString::fromStdString(variable.variableKey),
            QString::fromStdString(variable.currentValue),
            QString::fromStdString(variable.initialValue),
            QStringLiteral("Environment"),
            variable.type == "secret",
            true};
}

// The leading $ is what resolvedNamesOf later recognises a function by. The description takes the
// place of the value and the syntax that of the initial value.
RequestUrlOptionModel RequestUrlOptionModel::fromBuiltInFunction(const BuiltInFunctionInfo& function) {
    return {QLatin1Char('$') + QString::fromStdString(function.name),
            QString::fromStdString(function.description),
            QString::fromStdString(function.syntax),
            QStringLiteral("Built-in"),
            false,
            false};
}

RequestUrlOptionModel RequestUrlOptionModel::fromScopedVariable(const QString& key, const QString& value,
                                                                const QString& scope) {
    return {key, value, std::nullopt, scope, false, true};
}

VariableOptions environmentOptions(const std::vector<EnvironmentVariableModel>& variables) {
    VariableOptions out;
    for (const auto& v : variables) {
        // Variables without a name or marked as not visible are not offered.
        if (v.variableKey.empty() || v.visible == false) continue;
        out.push_back(RequestUrlOptionModel::fromEnvironmentVariable(v));
    }
    return out;
}

VariableOptions builtInFunctionOptions() {
    VariableOptions out;
    for (const auto& f : BuiltInFunctionsService::supportedFunctions())
        out.push_back(RequestUrlOptionModel::fromBuiltInFunction(f));
    return out;
}

// A scoped option replaces environment options of the same name and remembers the value it hides.
// Environment host=a, port=1 with scoped host=b gives port=1, then host=b with hidden value a.
VariableOptions mergeVariableOptions(const VariableOptions& environment, const VariableOptions& scoped) {
    if (scoped.empty()) return environment;
    QSet<QString> hidden;
    for (const auto& o : scoped) hidden.insert(o.name);
    VariableOptions out;
    QHash<QString, QString> hiddenValues;
    for (const auto& o : environment) {
        if (!hidden.contains(o.name)) {
            out.push_back(o);
        } else if (o.isVariable && !hiddenValues.contains(o.name)) {
            // An empty current value falls back to the initial one. A secret is replaced by a mask
            // of fixed length, which does not show how long it is, while an empty secret stays
            // empty. With duplicate names the first variable counts.
            const QString value = o.value && !o.value->isEmpty() ? *o.value : o.initialValue.value_or(QString());
            hiddenValues.insert(o.name, o.isSecret && !value.isEmpty() ? QStringLiteral("••••••••") : value);
        }
    }
    for (auto o : scoped) {
        if (o.isVariable)
            if (const auto it = hiddenValues.constFind(o.name); it != hiddenValues.cend())
                o.hiddenEnvironmentValue = *it;
        out.push_back(std::move(o));
    }
    return out;
}

// Session values overwrite the value of every variable with that name; its initial value and
// secret flag stay. A name not found among the variables is appended as a new one.
VariableOptions withSessionValues(VariableOptions options, const OrderedTextMap& session) {
    for (const auto& [name, value] : session) {
        const QString key = QString::fromStdString(name);
        const QString kept = QString::fromStdString(value);
        bool shown = false;
        for (auto& o : options) {
            // Functions are passed over, so a session entry with a function's name becomes an
            // option of its own.
            if (!o.isVariable || o.name != key) continue;
            o.value = kept;
            shown = true;
        }
        if (!shown) options.push_back({key, kept, std::nullopt, QStringLiteral("Environment"), false, true});
    }
    return options;
}

QSet<QString> resolvedNamesOf(const VariableOptions& options) {
    QSet<QString> names;
    // An option that is not a variable counts only when its name starts with $, as the built-in
    // functions' names do.
    for (const auto& o : options)
        if (o.isVariable || o.name.startsWith(u'$')) names.insert(o.name);
    return names;
}

}  // namespace tolvo
