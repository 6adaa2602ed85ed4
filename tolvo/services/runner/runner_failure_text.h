#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <vector>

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

// A request of a run's payload as the user knows it: its name, and for each of its parameter and
// header rows in the payload the row of its table (from 0).
struct RunRequestRows {
    std::string name;
    std::vector<std::size_t> parameters;
    std::vector<std::size_t> headers;
};

// When tolvo-cli refused the run's payload for one of its requests (its error output names it as
// "request[2]: header[0] has empty key"), the refusal as the user knows the request: its name,
// and a row by its number in the request's "Params" or "Headers" table. None for any other text.
std::optional<std::string> payloadRefusalText(const std::string& errorOutput,
                                              const std::vector<RunRequestRows>& requests);

}  // namespace tolvo
