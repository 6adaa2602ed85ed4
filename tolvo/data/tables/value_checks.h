#pragma once

#include "data/sql_value.h"

namespace tolvo::db {

// An environment name is 1 to 100 UTF-16 code units long.
inline const char* checkEnvironmentName(const SqlValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) return nullptr;
    const auto length = utf16Length(*text);
    if (length < 1) return "Must at least be 1 characters long.";
    if (length > 100) return "Must at most be 100 characters long.";
    return nullptr;
}

}  // namespace tolvo::db
