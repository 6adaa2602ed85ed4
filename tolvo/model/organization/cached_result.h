#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "model/date_time.h"

namespace tolvo {

// "2025-03-01 09:15:00.000" in local time, the text form of a time inside record texts.
std::string recordTimeText(TimePoint time);

// The text of a value inside a record's text form: a record's own toString,
// lists as "[a, b]", times as recordTimeText.
template <class T>
std::string recordValueText(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return value;
    } else if constexpr (std::is_same_v<T, TimePoint>) {
        return recordTimeText(value);
    } else {
        return value.toString();
    }
}

template <class T>
std::string recordValueText(const std::vector<T>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? ", " : "") + recordValueText(values[i]);
    return text + "]";
}

// An answer served from the local cache: the data, when they were last
// refreshed from the backend, whether that is too long ago, and the state of
// the background refresh ("idle", "syncing" or "failed").
template <class T>
struct CachedResult {
    T data;
    std::optional<TimePoint> lastSyncedAt;
    bool isStale = false;
    std::string syncStatus = "idle";

    std::string toString() const {
        return "CachedResult(data: " + recordValueText(data) +
               ", lastSyncedAt: " + (lastSyncedAt ? recordTimeText(*lastSyncedAt) : std::string("null")) +
               ", isStale: " + (isStale ? "true" : "false") + ", syncStatus: " + syncStatus + ")";
    }
    bool operator==(const CachedResult&) const = default;
};

}  // namespace tolvo
