#pragma once

#include "internal/convert/parse_result.h"

namespace tolvo::cli::convert {

class OpenAPIDocument;

// OpenAPI 3 and Swagger 2 documents in JSON or YAML: one folder per tag (or
// first path segment), one request per operation.
class OpenAPIParser : public Parser {
public:
    explicit OpenAPIParser(bool groupByTags = true) : groupByTags_(groupByTags) {}
    bool CanParse(std::string_view data) const override;
    std::string Format() const override { return "openapi"; }
    Result<ParseResult> Parse(std::string_view data) const override;

private:
    Result<ParseResult> parseDocument(const OpenAPIDocument& doc) const;
    bool groupByTags_;
};

bool looksLikeYAMLContent(std::string_view data);

}  // namespace tolvo::cli::convert
