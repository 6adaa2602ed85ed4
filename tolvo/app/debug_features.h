#pragma once

namespace tolvo {

// The one debug-features switch: the debug settings page and a runner preset's export to YAML.
// On in developer builds, off in release builds (which define NDEBUG), which is what ships.
#ifdef NDEBUG
inline constexpr bool kDebugFeatures = false;
#else
inline constexpr bool kDebugFeatures = true;
#endif

}  // namespace tolvo
