#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/sql_value.h"

namespace tolvo {

// Readers of one value of a raw query row: a NULL or a value of another kind gives the fallback
// (or none), never a failure.
std::optional<std::int64_t> sqlInteger(const db::SqlValue& value);
std::optional<double> sqlReal(const db::SqlValue& value);
std::optional<std::string> sqlText(const db::SqlValue& value);

// "?, ?, ?" for `count` placeholders.
std::string sqlPlaceholders(std::size_t count);

// Bound values of a list of ids.
std::vector<db::SqlValue> sqlIds(const std::vector<std::int64_t>& ids);

}  // namespace tolvo
