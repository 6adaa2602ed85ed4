#pragma once

#include <filesystem>

#include "core/platform/user_path.h"

namespace tolvo {

// The Linux form of the user's PATH settings: a block of the login profile (~/.profile) between
// two marker lines, one line per folder, each appended to PATH and quoted so that no folder name
// is ever read as shell code. Everything outside the block stays as it was; writing no folders
// removes the block. The file is written beside itself and renamed over the old one.
class ProfileUserPath : public UserPathSettings {
public:
    explicit ProfileUserPath(std::filesystem::path profile) : profile_(std::move(profile)) {}

    std::vector<std::string> read() const override;
    void write(const std::vector<std::string>& folders) override;

    static constexpr const char* kBegin = "# >>> tolvo: the \"tolvo\" command for terminals >>>";
    static constexpr const char* kEnd = "# <<< tolvo <<<";

private:
    std::filesystem::path profile_;
};

}  // namespace tolvo
