#pragma once

#include <optional>

// How one request of a collection run ended. The console tool's summary and the desktop
// application's run view count requests by this one rule, so both give the same figures for
// the same run.
namespace tolvo::common {

enum class RequestOutcome {
    passed,   // a status from 200 to 399, every test passed and no script threw
    failed,   // a response, but a status outside 200 to 399, a failed test or a script error
    notSent,  // no response at all: the request could not be sent or no answer came
};

RequestOutcome requestOutcome(std::optional<int> statusCode, bool anyTestFailed, bool scriptFailed);

inline bool isSuccessStatus(int statusCode) {
    return statusCode >= 200 && statusCode <= 399;
}

}  // namespace tolvo::common
