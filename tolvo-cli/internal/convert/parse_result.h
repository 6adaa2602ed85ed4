#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json/ordered_json.h"
#include "internal/convert/model.h"

namespace tolvo::cli::convert {

// Errors of the conversion code are texts shown to the user as they are.
template <typename T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected(std::move(message));
}

struct ParseWarning {
    std::string Type;  // "validation", "unsupported_feature", "data_loss", "deprecated", "redacted_secret"
    std::string Entity;
    std::string Path;
    std::string Message;
    AnyMap Details;
    bool operator==(const ParseWarning&) const = default;
};

struct ParseResult {
    std::optional<IntermediateCollection> Collection;
    std::vector<std::optional<IntermediateCollection>> ExtraCollections;
    std::vector<IntermediateEnvironment> Environments;
    std::vector<ParseWarning> Warnings;
    nlohmann::json Metadata = nlohmann::json::object();
};

// The contract of every collection importer. Importers keep no state
// between calls, so one value serves any number of calls.
class Parser {
public:
    virtual ~Parser() = default;
    virtual bool CanParse(std::string_view data) const = 0;
    virtual std::string Format() const = 0;
    virtual Result<ParseResult> Parse(std::string_view data) const = 0;
    // The same for `data` already read as JSON: `document` is what parseJson gave for it. An
    // importer of JSON takes it instead of reading the text again; the others read `data`.
    virtual Result<ParseResult> ParseDocument(std::string_view data, const tolvo::common::OrderedJson& document) const {
        (void)document;
        return Parse(data);
    }
};

}  // namespace tolvo::cli::convert
