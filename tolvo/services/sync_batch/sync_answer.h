#pragma once

#include "core/error.h"
#include "model/json_read.h"
#include "network/backend/backend_types.h"

namespace tolvo {

// The JSON object of a backend answer, or the failure the sync protocol
// reports for it: "status code: N: <error>" for a status of 400 and above
// (when `refuseClientErrors`; 500 and above always), "SocketException: ..."
// or "TimeoutException: ..." when no answer came, "Invalid response" for a
// body that is no JSON object.
Result<Json> syncAnswerObject(const BackendResult& outcome, bool refuseClientErrors = true);

// An error of a failed read of an answer.
Error invalidAnswer(const std::string& detail);

}  // namespace tolvo
