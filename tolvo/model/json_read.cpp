#include "model/json_read.h"

#include "common/json/bounded_json.h"

namespace tolvo::json_read {

void typeError(std::string_view key, std::string_view expected) {
    throw RecordReadError("type error: \"" + std::string(key) + "\" must be " + std::string(expected));
}

void missingKey(std::string_view key) {
    throw RecordReadError("missing required key \"" + std::string(key) + "\"");
}

Json parse(std::string_view text) {
    try {
        return common::parseJson<Json>(text);
    } catch (const Json::parse_error& e) {
        throw RecordReadError(std::string("invalid JSON: ") + e.what());
    }
}

Json parseObject(std::string_view text) {
    Json value = parse(text);
    requireObject(value, "the top-level value");
    return value;
}

const Json& requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) typeError(what, "an object");
    return value;
}

const Json* present(const Json& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

bool hasKey(const Json& object, std::string_view key) {
    return object.find(key) != object.end();
}

bool isWholeNumber(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX);
    return value.is_number_integer();
}

std::string text(const Json& object, std::string_view key, std::string fallback) {
    auto value = optionalText(object, key);
    return value ? std::move(*value) : std::move(fallback);
}

std::optional<std::string> optionalText(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) typeError(key, "a string");
    return value->get<std::string>();
}

std::string requiredText(const Json& object, std::string_view key) {
    auto value = optionalText(object, key);
    if (!value) missingKey(key);
    return *value;
}

bool flag(const Json& object, std::string_view key, bool fallback) {
    return optionalFlag(object, key).value_or(fallback);
}

std::optional<bool> optionalFlag(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) typeError(key, "a boolean");
    return value->get<bool>();
}

bool requiredFlag(const Json& object, std::string_view key) {
    auto value = optionalFlag(object, key);
    if (!value) missingKey(key);
    return *value;
}

std::int64_t integer(const Json& object, std::string_view key, std::int64_t fallback) {
    return optionalInteger(object, key).value_or(fallback);
}

std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    if (!value) return std::nullopt;
    if (!isWholeNumber(*value)) typeError(key, "a whole number");
    return value->get<std::int64_t>();
}

std::int64_t requiredInteger(const Json& object, std::string_view key) {
    auto value = optionalInteger(object, key);
    if (!value) missingKey(key);
    return *value;
}

double real(const Json& object, std::string_view key, double fallback) {
    const Json* value = present(object, key);
    if (!value) return fallback;
    if (!value->is_number()) typeError(key, "a number");
    return value->get<double>();
}

bool isTrueOrOne(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    return value.is_number() && value.get<double>() == 1.0;
}

std::string dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace tolvo::json_read
