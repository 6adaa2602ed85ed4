#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "internal/config/cli_error.h"
#include "internal/preset/scan.h"

namespace tolvo::cli::inspect {

struct PresetInfo {
    std::string name, file;
    int requestCount = 0;
    std::string executionMode;
    double delay = 0;
    std::int64_t parallelLimit = 0;
};

struct EnvironmentInfo {
    std::string name, file;
    int variableCount = 0;
};

struct VariableInfo {
    std::string key;
    std::string source;  // "cli-override", "script" (set before it is read), "environment", "collection", "unresolved"
    std::string type;
    bool resolved = false;
    // A collection variable whose value goes out in place of the selected environment's.
    bool hidesEnvironment = false;
};

struct AuthInfo {
    std::string type;
    bool inherited = false;
    std::vector<std::string> dependencies;
};

struct ScriptInfo {
    int preRequest = 0;
    int postRequest = 0;
};

struct WarningInfo {
    std::string code, message;
};

struct RequestInfo {
    std::string id, name, method, url;
};

// What a preset would run and what a CI job must supply for it.
struct InspectResult {
    PresetInfo preset;
    std::optional<EnvironmentInfo> environment;
    std::vector<VariableInfo> variables;
    std::vector<std::string> ciSecrets;
    std::optional<AuthInfo> auth;
    ScriptInfo scripts;
    std::vector<WarningInfo> warnings;
    std::vector<RequestInfo> requests;

    bool HasUnresolvedSecrets() const { return !ciSecrets.empty(); }
};

// Audits the preset against the scanned directory; fails with TOLVO-E004
// when the preset's collection is not there.
std::variant<InspectResult, CLIError> Run(const convert::RunnerPresetExport& preset,
                                          const preset::ScannedDirectory& dir, const std::string& envName,
                                          const std::string& presetPath,
                                          const std::map<std::string, std::string>& vars);

void FormatTerminal(std::ostream& out, const InspectResult& result);
// The error text when writing failed.
std::optional<std::string> FormatJSON(std::ostream& out, const InspectResult& result);

// Adds the names referenced as "{{name}}" in the text.
void extractVars(const std::string& text, std::set<std::string>& into);

}  // namespace tolvo::cli::inspect
