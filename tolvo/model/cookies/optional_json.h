#pragma once

#include <nlohmann/json.hpp>

#include <optional>

namespace tolvo {

// The value, or null when it is absent.
template <typename T>
nlohmann::ordered_json orNull(const std::optional<T>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace tolvo
