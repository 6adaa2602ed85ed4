#pragma once

#include <string>

#include "core/error.h"

namespace tolvo {

// What the update service asks of the application's updater.
class PlatformUpdater {
public:
    virtual ~PlatformUpdater() = default;
    virtual void setAppcastUrl(const std::string& url) = 0;
    // Fails on a key that is not 32 bytes of standard Base64.
    virtual Result<void> setEdDsaPublicKey(const std::string& base64Key) = 0;
    // 0 switches scheduled checks off.
    virtual void setAutomaticCheckInterval(int seconds) = 0;
    virtual void checkForUpdates(bool inBackground) = 0;
};

}  // namespace tolvo
