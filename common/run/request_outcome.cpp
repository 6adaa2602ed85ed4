#include "common/run/request_outcome.h"

namespace tolvo::common {

RequestOutcome requestOutcome(std::optional<int> statusCode, bool anyTestFailed, bool scriptFailed) {
    if (!statusCode) return RequestOutcome::notSent;
    if (!isSuccessStatus(*statusCode) || anyTestFailed || scriptFailed) return RequestOutcome::failed;
    return RequestOutcome::passed;
}

}  // namespace tolvo::common
