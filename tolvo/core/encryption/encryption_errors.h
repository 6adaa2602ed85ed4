/*
 * Exceptions for the encryption code: the base type builds the what() text from a message and an
 * optional detail, and the derived types let a handler pick out one cause.
 */
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace tolvo {

// "EncryptionException: <message>" plus " (<detail>)" when there is a detail.
class EncryptionException : public std::runtime_error {
public:
    // The base is built before the members, so textOf reads both parameters before they are moved
    // from.
    explicit EncryptionException(std::string message, std::optional<std::string> detail = std::nullopt)
        : std::runtime_error(textOf(message, detail)), message_(std::move(message)), detail_(std::move(detail)) {}

    const std::string& message() const { return message_; }
    const std::optional<std::string>& detail() const { return detail_; }

private:
    // A detail that is present but empty still prints " ()".
    static std::string textOf(const std::string& message, const std::optional<std::string>& detail) {
        return "EncryptionException: " + message + (detail ? " (" + *detail + ")" : "");
    }
    std::string message_;
    std::optional<std::string> detail_;
};

class KeyNotAvailableException : public EncryptionException {
public:
    using EncryptionException::EncryptionException;
};

// The key tried does not open the value.
class AuthenticationFailedException : public EncryptionException {
public:
    using EncryptionException::EncryptionException;
};

}  // namespace tolvo
