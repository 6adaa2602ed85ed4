#pragma once

#include <functional>

namespace tolvo {

enum class PlatformBrightness { light, dark };

// Qt 6.4 cannot tell the desktop's colour scheme, so the platform's brightness comes
// through this reader. The Linux form reports dark only when GTK_THEME names a ":dark"
// variant; the application shell or tests may install another reader.
using PlatformBrightnessReader = std::function<PlatformBrightness()>;

PlatformBrightness currentPlatformBrightness();
void setPlatformBrightnessReader(PlatformBrightnessReader reader);  // empty restores the default

}  // namespace tolvo
