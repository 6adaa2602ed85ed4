#pragma once

#include "internal/convert/json_input.h"
#include "internal/convert/parse_result.h"

namespace tolvo::cli::convert {

// Insomnia collection files of version 5 (YAML).
class InsomniaV5Parser : public Parser {
public:
    bool CanParse(std::string_view data) const override;
    std::string Format() const override { return "insomnia_v5"; }
    Result<ParseResult> Parse(std::string_view data) const override;
};

// Text of a free-form value: whole numbers as digits, reals in the general
// shortest form, lists as "[a b]" and mappings as "map[k:v]" with a null
// inside them as "<nil>".
std::string insomniaV5ValueToString(const Json& value);

}  // namespace tolvo::cli::convert
