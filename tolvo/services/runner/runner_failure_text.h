#pragma once

#include <exception>
#include <string>

namespace tolvo {

// The text of a run's failure: the exception's own, or a general sentence for anything else.
inline std::string runnerFailureText(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "Unknown error";
}

}  // namespace tolvo
