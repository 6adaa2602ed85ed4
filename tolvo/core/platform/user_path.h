#pragma once

// The folders that the user's new terminals add to PATH, kept in the user's own settings: on
// Windows the "Path" value of the user's environment in the registry, on Linux a block of the
// login profile that only this application writes (`ProfileUserPath`).

#include <string>
#include <vector>

namespace tolvo {

class UserPathSettings {
public:
    virtual ~UserPathSettings() = default;
    // The folders in their order; throws when the settings cannot be read.
    virtual std::vector<std::string> read() const = 0;
    // Replaces the folders; throws when the settings cannot be written.
    virtual void write(const std::vector<std::string>& folders) = 0;
};

}  // namespace tolvo
