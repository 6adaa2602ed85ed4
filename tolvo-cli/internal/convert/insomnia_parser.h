#pragma once

#include "internal/convert/json_input.h"
#include "internal/convert/parse_result.h"

namespace tolvo::cli::convert {

// Insomnia exports of version 4 (JSON, "_type" "export").
class InsomniaParser : public Parser {
public:
    bool CanParse(std::string_view data) const override;
    std::string Format() const override { return "insomnia"; }
    Result<ParseResult> Parse(std::string_view data) const override;
};

// Text of a free-form value: whole numbers as digits, other numbers in the
// general shortest form, objects and lists as compact JSON with sorted keys.
std::string insomniaValueToString(const Json* value);

}  // namespace tolvo::cli::convert
