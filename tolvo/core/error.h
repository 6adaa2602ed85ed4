#pragma once

#include <expected>
#include <string>

namespace tolvo {

// A failure as a value: a short machine code ("io", "timeout", "not_found"...)
// and a message for people.
struct Error {
    std::string code;
    std::string message;

    bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string code, std::string message) {
    return std::unexpected<Error>(Error{std::move(code), std::move(message)});
}

}  // namespace tolvo
