#pragma once

// A file system of a few megabytes of its own (a tmpfs, which reserves nothing for root), mounted
// on a folder of a test's profile, so that the test can fill it as a user's disk fills. Mounting
// needs root: without it `mounted()` is false and the test is skipped.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace tolvo::testing {

class SmallDisk {
public:
    explicit SmallDisk(std::filesystem::path at, const char* size = "size=16m") : at_(std::move(at)) {
        std::filesystem::create_directories(at_);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size) == 0;
        if (!mounted_) why_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNotMounted() const { return why_; }

    // Writes a file until no byte more fits.
    void fill() {
        std::ofstream out(filler(), std::ios::binary | std::ios::app);
        const std::string block(64 * 1024, 'x');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
        out.close();
        // What a block left free, byte by byte.
        std::ofstream tail(filler(), std::ios::binary | std::ios::app);
        while (tail.put('x') && tail.flush()) {
        }
    }
    void makeRoom() { std::filesystem::remove(filler()); }

private:
    std::filesystem::path filler() const { return at_ / "filler"; }

    std::filesystem::path at_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace tolvo::testing
