#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvo::testkit {

// A fresh folder under the system temporary directory, removed with
// everything in it when the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(std::string_view relative) const { return path_ / relative; }

    // Writes `content` to `relative` (parent folders are created) and returns its path.
    std::filesystem::path write(std::string_view relative, std::string_view content) const;

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
// Replaces the file's content with `content` (its folder must exist).
void writeFile(const std::filesystem::path& path, std::string_view content);

}  // namespace tolvo::testkit
