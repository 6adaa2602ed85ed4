/*
 * Reads ids out of YAML nodes under three rules: required, optional and free text. Each rule is
 * one template that serves both YAML::Node and convert::YamlRef, and the public overloads at the
 * end only forward to it, so the two node kinds cannot drift apart. The 64-bit rules first decide
 * whether a value is present and then share int64Of, which passes texts on to parseIdText. Errors
 * come back as results that name the field.
 */
#include "internal/gitfs/id_rules.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "internal/convert/json_input.h"
#include "internal/convert/yaml_input.h"
#include "internal/output/quote_text.h"

namespace tolvo::cli::gitfs {

namespace {

using convert::fail;
using convert::Json;

// IsDefined has to be asked first: yaml-cpp throws when the type of an invalid node, such as a
// failed lookup, is queried.
template <typename Node>
bool isAbsent(const Node& value) {
    return !value.IsDefined() || value.IsNull();
}

// The node's value by the core schema, or null for nodes yaml cannot type.
template <typename Node>
Json typedValue(const Node& value) {
    try {
        return convert::yamlToJson(value);
    } catch (const convert::DecodeError&) {
        return nullptr;
    }
}

// Accepts an optional sign followed by decimal digits and nothing else, so " 42", "4e3" and the
// empty text are refused before any conversion.
convert::Result<std::int64_t> parseIdText(const std::string& text, const std::string& field) {
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    const bool allDigits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    if (!allDigits) {
        return fail(cli::quoted(field) + " value " + cli::quoted(text) +
                    " is not a valid number — IDs must be numeric (e.g. \"3016223108072734720\")");
    }
    std::int64_t id = 0;
    // from_chars takes a leading '-' but not a '+', so the plus is stepped over: "+42" is
    // converted from "42". Reading text[0] is valid because the digit check has ruled out an empty
    // text.
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    const auto res = std::from_chars(begin, text.data() + text.size(), id);
    // Digits alone do not ensure a fit: 9223372036854775808 is one above the maximum and ends
    // here.
    if (res.ec == std::errc::result_out_of_range) {
        return fail(cli::quoted(field) + " value " + cli::quoted(text) +
                    " is too large — IDs must be 19 digits or fewer (max " +
                    std::to_string(std::numeric_limits<std::int64_t>::max()) +
                    "). Check that the ID wasn't accidentally edited");
    }
    return id;
}

}  // namespace

namespace {

// Turns a scalar into an id according to its typed value: integer, float or text. Mappings,
// sequences, booleans and absent nodes reach the type error at the end.
template <typename Node>
convert::Result<std::int64_t> int64Of(const Node& value, const std::string& field) {
    if (!isAbsent(value) && value.IsScalar()) {
        const Json typed = typedValue(value);
        // Unsigned json numbers also count as integers, so they are excluded explicitly and end in
        // the type error.
        if (typed.is_number_integer() && !typed.is_number_unsigned()) return typed.get<std::int64_t>();
        if (typed.is_number_float()) {
            const double d = typed.get<double>();
            // The upper bound is exclusive because 2^63 does not fit in an int64, while -2^63
            // does; casting a double outside this range is undefined. A fraction is cut off, so
            // 12.7 gives 12.
            if (std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
                return static_cast<std::int64_t>(d);
            }
        }
        if (typed.is_string()) return parseIdText(typed.get<std::string>(), field);
    }
    return fail(cli::quoted(field) + " has unexpected type — expected a numeric ID");
}

// A scalar that typedValue turns into null, such as "~", counts as missing. A quoted empty text
// does not: it goes on to parseIdText and is reported as not a number.
template <typename Node>
convert::Result<std::int64_t> requiredIdOf(const Node& value, const std::string& field) {
    if (isAbsent(value) || (value.IsScalar() && typedValue(value).is_null())) {
        return fail("missing required field " + cli::quoted(field));
    }
    return int64Of(value, field);
}

// Success with an empty optional means no id was given, which differs from an error. Unlike the
// required rule, this one also takes an empty text as not given. A mapping or sequence is still an
// error.
template <typename Node>
convert::Result<std::optional<std::int64_t>> optionalIdOf(const Node& value, const std::string& field) {
    if (isAbsent(value)) return std::optional<std::int64_t>();
    const Json typed = value.IsScalar() ? typedValue(value) : Json();
    if (value.IsScalar() && (typed.is_null() || (typed.is_string() && typed.get<std::string>().empty()))) {
        return std::optional<std::int64_t>();
    }
    auto id = int64Of(value, field);
    if (!id) return std::unexpected(id.error());
    return std::optional<std::int64_t>(*id);
}

// Has no error path: whatever the node holds becomes some text, and absent or null becomes the
// empty text.
template <typename Node>
std::string stringIdOf(const Node& value) {
    if (isAbsent(value)) return {};
    const Json typed = typedValue(value);
    if (typed.is_null()) return {};
    if (typed.is_string()) return typed.get<std::string>();
    if (typed.is_number_integer()) return typed.dump();
    if (typed.is_number_float()) {
        const double d = typed.get<double>();
        // The limit lies just under 2^63, which keeps the cast defined. 1e3 gives "1000"; larger
        // or non-finite numbers keep the spelling of the document.
        if (std::isfinite(d) && std::fabs(d) < 9.2e18) return std::to_string(static_cast<std::int64_t>(d));
        return value.Scalar();
    }
    if (typed.is_boolean()) return typed.get<bool>() ? "true" : "false";
    // What is left are sequences and mappings, which become their JSON text.
    return convert::compactJson(typed);
}

}  // namespace

// The type is checked before the lookup because yaml-cpp throws when a scalar is subscripted. The
// reference is const, so looking up a missing key does not add it to the map.
YAML::Node memberOf(const YAML::Node& map, const char* key) {
    if (!map.IsDefined() || !map.IsMap()) return YAML::Node(YAML::NodeType::Undefined);
    return map[key];
}
convert::YamlRef memberOf(const convert::YamlRef& map, const char* key) {
    if (!map.IsDefined() || !map.IsMap()) return convert::YamlRef::undefined();
    return map[key];
}

convert::Result<std::int64_t> parseInt64(const YAML::Node& value, const std::string& field) {
    return int64Of(value, field);
}
convert::Result<std::int64_t> parseInt64(const convert::YamlRef& value, const std::string& field) {
    return int64Of(value, field);
}
convert::Result<std::int64_t> parseRequiredInt64ID(const YAML::Node& value, const std::string& field) {
    return requiredIdOf(value, field);
}
convert::Result<std::int64_t> parseRequiredInt64ID(const convert::YamlRef& value, const std::string& field) {
    return requiredIdOf(value, field);
}
convert::Result<std::optional<std::int64_t>> parseOptionalInt64ID(const YAML::Node& value, const std::string& field) {
    return optionalIdOf(value, field);
}
convert::Result<std::optional<std::int64_t>> parseOptionalInt64ID(const convert::YamlRef& value,
                                                                  const std::string& field) {
    return optionalIdOf(value, field);
}
std::string parseStringID(const YAML::Node& value) {
    return stringIdOf(value);
}
std::string parseStringID(const convert::YamlRef& value) {
    return stringIdOf(value);
}

}  // namespace tolvo::cli::gitfs
