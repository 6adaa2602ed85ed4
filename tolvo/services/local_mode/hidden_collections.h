#pragma once

namespace tolvo {

// The two collections the tree keeps under fixed names and never shows as user collections.
inline constexpr const char* kUntitledCollectionName = "__UNTITLED__";
inline constexpr const char* kHistoryCollectionName = "__HISTORY__";

}  // namespace tolvo
