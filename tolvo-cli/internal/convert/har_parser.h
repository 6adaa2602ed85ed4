#pragma once

#include "internal/convert/json_input.h"
#include "internal/convert/parse_result.h"

namespace tolvo::cli::convert {

// HTTP Archive logs: one request per entry, one folder per page.
class HARParser : public Parser {
public:
    bool CanParse(std::string_view data) const override;
    std::string Format() const override { return "har"; }
    Result<ParseResult> Parse(std::string_view data) const override;
    Result<ParseResult> ParseDocument(std::string_view data, const Json& doc) const override;
};

std::string sanitizePageTitle(const std::string& title);
std::string harRequestName(const std::string& method, const std::string& url);

}  // namespace tolvo::cli::convert
