/*
 * Reads loosely typed SQL values as C++ ones and builds the marks and bound values of id lists.
 */
#include "repository/common/sql_row.h"

#include <cmath>

namespace tolvo {

std::optional<std::int64_t> sqlInteger(const db::SqlValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    // A real counts as an integer only when finite and whole: 3.0 gives 3, while 3.5 and NaN give
    // none.
    if (const auto* d = std::get_if<double>(&value); d && std::isfinite(*d) && std::trunc(*d) == *d)
        return static_cast<std::int64_t>(*d);
    return std::nullopt;
}

std::optional<double> sqlReal(const db::SqlValue& value) {
    if (const auto* d = std::get_if<double>(&value)) return *d;
    // Integers beyond 2^53 may be rounded here.
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<std::string> sqlText(const db::SqlValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    return std::nullopt;
}

std::string sqlPlaceholders(std::size_t count) {
    std::string out;
    // A count of 0 gives an empty string.
    for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ", ?";
    return out;
}

std::vector<db::SqlValue> sqlIds(const std::vector<std::int64_t>& ids) {
    return std::vector<db::SqlValue>(ids.begin(), ids.end());
}

}  // namespace tolvo
