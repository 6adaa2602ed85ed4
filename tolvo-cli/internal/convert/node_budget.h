#pragma once

#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// One limit for everything that lets a small input stand for a huge tree:
// YAML aliases expanded where they are used, and references of an API
// description resolved into the schemas they name. A real document needs at
// least a byte or two per node; far more nodes than that can only come from
// such expansion, which would otherwise run for minutes and take gigabytes.
namespace tolvo::cli::convert {

class NodeBudget {
public:
    // The budget of a document of `inputBytes` bytes.
    static NodeBudget forInput(std::size_t inputBytes) { return NodeBudget(100'000 + 2 * inputBytes); }
    explicit NodeBudget(std::size_t limit) : limit_(limit) {}

    // Counts `n` more nodes; false once the count has passed the limit.
    bool spend(std::size_t n = 1) {
        used_ += n;
        return used_ <= limit_;
    }
    std::size_t limit() const { return limit_; }
    // "<what> expands to more than N nodes"
    std::string exceededText(std::string_view what) const;

private:
    std::size_t limit_;
    std::size_t used_ = 0;
};

// The error text when `doc`, its aliases expanded, holds more nodes than the
// budget of a text of `inputBytes` bytes allows; nothing when it fits. The
// count stops at the limit, so the check itself stays cheap.
std::optional<std::string> yamlExpansionError(const YAML::Node& doc, std::size_t inputBytes);

// "the content is nested too deep (more than N levels)": the error of a document that opens more
// levels than any reader takes (N is the JSON readers' limit, which YAML flow text meets first).
std::string tooDeepText();

// What a YAML parse failure says to the user. The parser refuses a document nested past its own
// depth guard with its "bad file" text, which is about the file failing to open; that failure
// says it is nested too deep instead.
std::string yamlErrorText(const YAML::Exception& e);

}  // namespace tolvo::cli::convert
