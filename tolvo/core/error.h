#pragma once

#include <exception>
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

// The message of a caught exception; `fallback` for a throw that is no std::exception.
inline std::string exceptionMessage(const std::exception_ptr& error, const std::string& fallback = "unknown error") {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return fallback;
}

inline std::unexpected<Error> fail(std::string code, std::string message) {
    return std::unexpected<Error>(Error{std::move(code), std::move(message)});
}

}  // namespace tolvo
