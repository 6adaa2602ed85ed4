#pragma once

#include <string>
#include <string_view>

namespace tolvo::cli {

// A structured error of the command line: a stable code ("TOLVO-E" or
// "TOLVO-W" and three digits), the formatted message, the exit code (2 for
// an error, 0 for a warning) and an optional hint for the user.
struct CLIError {
    std::string code;
    std::string message;
    int exitCode = 2;
    std::string hint;

    static CLIError make(std::string code, std::string message, std::string hint = {}) {
        CLIError e{std::move(code), std::move(message), 0, std::move(hint)};
        e.exitCode = e.isWarning() ? 0 : 2;
        return e;
    }

    bool isWarning() const { return code.size() >= 7 && std::string_view(code).starts_with("TOLVO-W"); }

    // The error text: the code, ": " and the message.
    std::string text() const { return code + ": " + message; }

    bool operator==(const CLIError&) const = default;
};

}  // namespace tolvo::cli
