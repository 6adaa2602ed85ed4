#pragma once

#include "common/json/ordered_json.h"

#include <optional>

namespace tolvo {

// The value, or null when it is absent.
template <typename T>
tolvo::common::OrderedJson orNull(const std::optional<T>& v) {
    return v ? tolvo::common::OrderedJson(*v) : tolvo::common::OrderedJson(nullptr);
}

}  // namespace tolvo
