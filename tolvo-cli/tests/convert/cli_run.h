#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/process.h"

namespace convert_tests {

inline std::string fixture(const std::string& name) {
    return std::string(TOLVO_TEST_DATA_DIR) + "/" + name;
}

// Runs the built tolvo-cli with the arguments and standard input.
inline tolvo::testkit::ProcessResult cli(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), tolvo::testkit::programPath("tolvo-cli").string());
    tolvo::testkit::ProcessOptions options;
    options.input = input;
    return tolvo::testkit::runProcess(args, options);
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
