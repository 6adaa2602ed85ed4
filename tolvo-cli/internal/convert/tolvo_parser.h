#pragma once

#include "internal/convert/json_input.h"
#include "internal/convert/parse_result.h"

namespace tolvo::cli::convert {

// Reads the product's own collection files and workspace bundles.
class TolvoParser : public Parser {
public:
    bool CanParse(std::string_view data) const override;
    std::string Format() const override { return "tolvo"; }
    Result<ParseResult> Parse(std::string_view data) const override;
    Result<ParseResult> ParseDocument(std::string_view data, const Json& doc) const override;
};

// Reads the product's own environment files.
class TolvoEnvParser {
public:
    Result<ParseResult> Parse(std::string_view data) const;
};

}  // namespace tolvo::cli::convert
