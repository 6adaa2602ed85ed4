#pragma once

#include "internal/convert/curl_parser.h"
#include "internal/convert/parse_result.h"

namespace tolvo::cli::convert {

// Text files holding one or more cURL commands: one request per command.
class CurlFileParser : public Parser {
public:
    bool CanParse(std::string_view data) const override;
    std::string Format() const override { return "curl"; }
    Result<ParseResult> Parse(std::string_view data) const override;
};

std::vector<std::string> splitCurlCommands(std::string_view text);
IntermediateItem curlToItem(const ParsedCurl& parsed, std::size_t index);
std::string deriveRequestName(const std::string& url, const std::string& method, std::size_t index);

}  // namespace tolvo::cli::convert
