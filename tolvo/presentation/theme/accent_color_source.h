#pragma once

#include <optional>

#include "presentation/theme/accent_swatch.h"

namespace tolvo {

// The system accent colour with its shades, read on every use; reading may fail.
class AccentColorSource {
public:
    virtual ~AccentColorSource() = default;
    virtual std::optional<AccentSwatch> readShades() const = 0;
};

// Platforms without a Windows accent colour: every read fails, so the theme manager
// falls back to its own accent.
class UnavailableAccentColorSource : public AccentColorSource {
public:
    std::optional<AccentSwatch> readShades() const override { return std::nullopt; }
};

}  // namespace tolvo
