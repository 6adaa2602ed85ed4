#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tolvo::cli::lumo {

struct TestResult {
    std::string Name;
    bool Passed = false;
    std::optional<std::string> Error;
    double Duration = 0;  // seconds
    bool operator==(const TestResult&) const = default;
};

// An authentication a script set with lumo.request.setAuth.
struct AuthOverride {
    std::string Type;
    std::string Token;
    std::string Username;
    std::string Password;
    bool operator==(const AuthOverride&) const = default;
};

// What the pre-request scripts changed of the request about to be sent.
struct RequestModifier {
    std::optional<std::string> URL;
    std::optional<std::string> Method;
    std::optional<std::string> Body;
    std::map<std::string, std::string> AddHeaders;
    std::vector<std::string> RemoveHeaders;
    std::optional<AuthOverride> Auth;

    bool HasModifications() const {
        return URL || Method || Body || !AddHeaders.empty() || !RemoveHeaders.empty() || Auth;
    }
};

// The response as post-response scripts see it.
struct ResponseData {
    int StatusCode = 0;
    std::map<std::string, std::string> Headers;
    std::string Body;
    std::int64_t ResponseTime = 0;  // milliseconds
    std::int64_t Size = 0;
};

}  // namespace tolvo::cli::lumo
