/*
 * Turns the outcome of a backend call into a JSON object or an Error that names the failure.
 * Transport failure is checked first, then the status, then the shape of the body, so a refused
 * status is reported even when its body is unreadable.
 */
#include "services/sync_batch/sync_answer.h"

#include "common/json/bounded_json.h"

namespace tolvo {

namespace {

std::string serverErrorText(const BackendResponse& response) {
    const Json body = common::parseJson<Json>(response.body, false);
    if (body.is_object()) {
        for (const char* key : {"error", "message"}) {
            if (auto it = body.find(key); it != body.end() && it->is_string()) return it->get<std::string>();
        }
    }
    // Reached when the body is no JSON object or has neither key as a string; at most 200 bytes of
    // it are quoted.
    return response.body.substr(0, 200);
}

Error statusError(const BackendResponse& response) {
    std::string text = "status code: " + std::to_string(response.statusCode);
    if (const auto detail = serverErrorText(response); !detail.empty()) text += ": " + detail;
    return Error{"http", std::move(text)};
}

Error transportError(const BackendError& error) {
    // An error that carries a response is reported by its status, whatever its kind.
    if (error.response) return statusError(*error.response);
    if (error.isTimeout()) return Error{"timeout", "TimeoutException: " + error.message};
    if (error.kind == BackendErrorKind::cancel) return Error{"cancelled", error.message};
    return Error{"network", "SocketException: " + error.message};
}

}  // namespace

Error invalidAnswer(const std::string& detail) {
    return Error{"invalid_response", "Invalid response: " + detail};
}

Result<Json> syncAnswerObject(const BackendResult& outcome, bool refuseClientErrors) {
    if (!outcome) return std::unexpected(transportError(outcome.error()));
    // With refuseClientErrors false, a 404 passes here and its JSON object is returned as a
    // success.
    if (outcome->statusCode >= 500 || (refuseClientErrors && outcome->statusCode >= 400)) {
        return std::unexpected(statusError(*outcome));
    }
    Json body = common::parseJson<Json>(outcome->body, false);
    if (body.is_discarded() || !body.is_object()) return std::unexpected(invalidAnswer("the body is no JSON object"));
    return body;
}

}  // namespace tolvo
