/*
 * Gives each way a key bundle can fail to open its own fixed message under one exception type, so
 * the cases differ only in their text and optional detail.
 */
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace tolvo {

// A delivered key bundle that could not be opened.
// "TransportKeyException: <message>" plus " (<detail>)" when there is a detail.
class TransportKeyException : public std::runtime_error {
public:
    // The base class is built first and only copies from both parameters; the members then take
    // them by move. Moving any earlier would lose text from what(). With the detail "tag
    // mismatch", decryptionFailed yields "TransportKeyException: Failed to decrypt workspace_data
    // (tag mismatch)".
    explicit TransportKeyException(std::string message, std::optional<std::string> detail = std::nullopt)
        : std::runtime_error("TransportKeyException: " + message + (detail ? " (" + *detail + ")" : "")),
          message_(std::move(message)),
          detail_(std::move(detail)) {}

    static TransportKeyException invalidBase64() { return TransportKeyException("workspace_data is not valid base64"); }
    static TransportKeyException invalidPayloadLength() {
        return TransportKeyException("Encrypted payload too short (missing IV or tag)");
    }
    static TransportKeyException decryptionFailed(std::string detail) {
        return TransportKeyException("Failed to decrypt workspace_data", std::move(detail));
    }
    static TransportKeyException invalidKeysFormat() {
        return TransportKeyException("Decrypted payload has invalid keys format");
    }
    static TransportKeyException processingFailed(std::string detail) {
        return TransportKeyException("Failed to process workspace_data", std::move(detail));
    }

    // Lacks the class prefix and the detail, both of which what() includes.
    const std::string& message() const { return message_; }
    const std::optional<std::string>& detail() const { return detail_; }

private:
    std::string message_;
    std::optional<std::string> detail_;
};

}  // namespace tolvo
