#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace tolvo {

// One variable of an environment as sending reads it.
struct EnvironmentValue {
    std::string variableKey;
    std::string initialValue;
    std::string currentValue;
    bool visible = true;
};

// Where the variables of the active environment come from (the environment repository).
class EnvironmentVariableSource {
public:
    virtual ~EnvironmentVariableSource() = default;
    // Ordered by order index.
    virtual Result<std::vector<EnvironmentValue>> getVariablesForEnvironment(std::int64_t environmentId) = 0;
};

using ExtraVariables = std::map<std::string, std::string>;

// How a value goes into the text it is resolved into: as it is when none, or rewritten (URL text
// takes values through urlTextOfValue).
using ValueForm = std::string (*)(const std::string& value);

// Replaces "{{name}}" references with the values of an environment's visible variables.
class EnvironmentVariableResolver {
public:
    EnvironmentVariableResolver() = default;
    explicit EnvironmentVariableResolver(std::vector<EnvironmentValue> variables);

    bool hasVariables() const { return !variables_.empty(); }
    // Every reference is replaced; one that names no variable becomes the empty text.
    std::string resolve(const std::string& text, ValueForm form = nullptr) const;
    const EnvironmentValue* findVariable(const std::string& name) const;
    static std::string resolveVariableValue(const EnvironmentValue& variable);

private:
    std::vector<EnvironmentValue> variables_;
};

// The two-step replacement used for everything that is sent: the caller's extra variables
// first (references whose name starts with "$" are left for the script engine), then the
// environment.
std::string resolveSendText(const std::string& text, const EnvironmentVariableResolver& resolver,
                            const ExtraVariables& extra, ValueForm form = nullptr);

// The first "{{name}}" reference of `text` that `resolveSendText` would find no variable for
// (the whole reference as written), if any. Built-in function references ("{{$name}}") count
// as resolved.
std::optional<std::string> firstUnresolvedReference(const std::string& text,
                                                    const EnvironmentVariableResolver& resolver,
                                                    const ExtraVariables& extra);

}  // namespace tolvo
