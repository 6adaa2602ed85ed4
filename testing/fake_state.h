#pragma once

// What the fakes of the backend need to write their stores as JSON and read them back: optional
// members as a value or null. Only the fakes include it.
#include <nlohmann/json.hpp>

#include <optional>

NLOHMANN_JSON_NAMESPACE_BEGIN
template <class T>
struct adl_serializer<std::optional<T>> {
    static void to_json(json& j, const std::optional<T>& value) {
        if (value)
            j = *value;
        else
            j = nullptr;
    }
    static void from_json(const json& j, std::optional<T>& value) {
        if (j.is_null())
            value.reset();
        else
            value = j.get<T>();
    }
};
NLOHMANN_JSON_NAMESPACE_END
