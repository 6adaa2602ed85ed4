/*
 * Answers whether the platform is light or dark by calling one replaceable function kept in a
 * function-local static, which starts out as the environment reader.
 */
#include "core/theme/platform_brightness.h"

#include <QByteArray>
#include <QtGlobal>

namespace tolvo {
namespace {

PlatformBrightness readFromEnvironment() {
    const QByteArray gtkTheme = qgetenv("GTK_THEME").toLower();
    return gtkTheme.endsWith(":dark") ? PlatformBrightness::dark : PlatformBrightness::light;
}

PlatformBrightnessReader& reader() {
    static PlatformBrightnessReader current = readFromEnvironment;
    return current;
}

}  // namespace

PlatformBrightness currentPlatformBrightness() {
    return reader()();
}

void setPlatformBrightnessReader(PlatformBrightnessReader next) {
    // Calling an empty std::function throws, so an empty `next` is swapped for the default here.
    reader() = next ? std::move(next) : PlatformBrightnessReader(readFromEnvironment);
}

}  // namespace tolvo
