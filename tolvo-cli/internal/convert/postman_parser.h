#pragma once

#include "internal/convert/json_input.h"
#include "internal/convert/parse_result.h"

namespace tolvo::cli::convert {

// Postman collections (format 2.0 and 2.1) and Postman environments.
class PostmanParser : public Parser {
public:
    bool CanParse(std::string_view data) const override;
    std::string Format() const override { return "postman"; }
    Result<ParseResult> Parse(std::string_view data) const override;
    Result<ParseResult> ParseDocument(std::string_view data, const Json& doc) const override;
    Result<ParseResult> ParseEnvironment(std::string_view data) const;
};

// Value text of a free-form value: numbers in their general shortest form,
// booleans as true/false, objects and lists as compact JSON.
std::string getStringValue(const Json* value);
std::string extractSchemaVersion(const std::string& schema);
std::optional<IntermediateAuth> parseAuthorizationHeader(const std::string& value);

}  // namespace tolvo::cli::convert
