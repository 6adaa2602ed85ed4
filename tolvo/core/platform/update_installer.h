#pragma once

#include <filesystem>
#include <string>

#include "core/error.h"

namespace tolvo {

// Installs a downloaded, verified update package. Installing is a Windows
// facility; on Linux `UnavailableUpdateInstaller` says there is none.
class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;
    virtual Result<void> install(const std::filesystem::path& package, const std::string& version) = 0;
};

class UnavailableUpdateInstaller : public UpdateInstaller {
public:
    Result<void> install(const std::filesystem::path&, const std::string&) override {
        return fail("unsupported", "No update installer is available on this platform");
    }
};

}  // namespace tolvo
