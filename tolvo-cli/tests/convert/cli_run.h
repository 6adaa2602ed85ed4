#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/process.h"

namespace convert_tests {

inline std::string fixture(const std::string& name) {
    return std::string(TOLVO_TEST_DATA_DIR) + "/" + name;
}

// Runs the built tolvo-cli with the arguments, as the options say (standard input, environment,
// working directory).
inline tolvo::testkit::ProcessResult cliWith(std::vector<std::string> args,
                                             const tolvo::testkit::ProcessOptions& options) {
    args.insert(args.begin(), tolvo::testkit::programPath("tolvo-cli").string());
    return tolvo::testkit::runProcess(args, options);
}

// Runs the built tolvo-cli with the arguments and standard input.
inline tolvo::testkit::ProcessResult cli(std::vector<std::string> args, const std::string& input = {}) {
    tolvo::testkit::ProcessOptions options;
    options.input = input;
    return cliWith(std::move(args), options);
}

// Runs the built tolvo-cli with the arguments and these changes to its environment (a value sets
// the variable, nullopt removes it).
inline tolvo::testkit::ProcessResult cliWithEnv(std::vector<std::string> args,
                                                std::map<std::string, std::optional<std::string>> env = {}) {
    tolvo::testkit::ProcessOptions options;
    options.env = std::move(env);
    return cliWith(std::move(args), options);
}

// The lines of an entity stream, each decoded.
inline std::vector<nlohmann::json> streamLines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        const auto end = out.find('\n', start);
        lines.push_back(nlohmann::json::parse(out.substr(start, end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

inline std::vector<nlohmann::json> linesOfType(const std::vector<nlohmann::json>& lines, const std::string& type) {
    std::vector<nlohmann::json> out;
    for (const auto& l : lines) {
        if (l["type"] == type) out.push_back(l);
    }
    return out;
}

}  // namespace convert_tests
