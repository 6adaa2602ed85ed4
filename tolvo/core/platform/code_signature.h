#pragma once

// The publisher signature of an executable, as an administrator's allow-list rule names it.
// Windows reads the Authenticode signature of the file; Linux executables carry none, so the
// Linux form reports an existing file as unsigned.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace tolvo {

struct SignerInfo {
    std::string status;      // "Valid", "NotSigned", ... as the system names it
    std::string thumbprint;  // of the signer certificate; empty without one
    std::string commonName;  // the signer's common name; empty without one

    bool operator==(const SignerInfo&) const = default;
};

class CodeSignatureReader {
public:
    virtual ~CodeSignatureReader() = default;
    // None when the path is empty, the file does not exist or the lookup fails; never throws.
    // May block: call it from a worker.
    virtual std::optional<SignerInfo> read(const std::filesystem::path& file) const = 0;
};

class UnsignedFileSignatureReader : public CodeSignatureReader {
public:
    std::optional<SignerInfo> read(const std::filesystem::path& file) const override {
        std::error_code ec;
        if (file.empty() || !std::filesystem::exists(file, ec)) return std::nullopt;
        return SignerInfo{.status = "NotSigned", .thumbprint = {}, .commonName = {}};
    }
};

}  // namespace tolvo
