#include "data/table.h"

#include <charconv>
#include <cmath>

namespace tolvo::db {

std::int64_t ValueTraits<std::int64_t>::fromSql(const SqlValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(std::trunc(*d));
    if (const auto* s = std::get_if<std::string>(&v)) {
        std::int64_t out = 0;
        const auto [end, error] = std::from_chars(s->data(), s->data() + s->size(), out);
        if (error != std::errc() || end != s->data() + s->size()) {
            throw RowReadError("\"" + *s + "\" is not an integer");
        }
        return out;
    }
    throw RowReadError("a blob is not an integer");
}

double ValueTraits<double>::fromSql(const SqlValue& v) {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    throw RowReadError("the stored value is not a number");
}

std::string ValueTraits<std::string>::fromSql(const SqlValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return realText(*d);
    const auto& b = std::get<Bytes>(v);
    return std::string(b.begin(), b.end());
}

Bytes ValueTraits<Bytes>::fromSql(const SqlValue& v) {
    if (const auto* b = std::get_if<Bytes>(&v)) return *b;
    if (const auto* s = std::get_if<std::string>(&v)) return Bytes(s->begin(), s->end());
    throw RowReadError("the stored value is not a blob");
}

std::string textDefault(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

std::string quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

std::string invalidDataMessage(const std::string& text, const std::vector<FieldFailure>& failures) {
    std::string message = "Sorry, " + text + " cannot be used for that because: \n";
    for (const auto& f : failures) message += "\u2022 " + f.field + ": " + f.reason + "\n";
    return message;
}

void throwRowRead(std::string_view table, std::string_view column) {
    throw RowReadError("Null check failed: the column " + std::string(column) + " of " + std::string(table) +
                       " is NOT NULL but the row holds no value");
}

}  // namespace tolvo::db
