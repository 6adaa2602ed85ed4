#pragma once

// The call pattern the account API services share: send one request with the
// caller's token, accept only the expected status (and "success" true where the
// answer carries it), read the answer into a record, and turn every other
// outcome into one of the five backend error kinds.

#include <functional>
#include <string>

#include "core/future.h"
#include "model/api/api_fields.h"
#include "network/backend/app_dio_client.h"
#include "network/backend/backend_exceptions.h"

namespace tolvo {

// Per-call "Authorization: Bearer <token>".
RequestOptions bearerOptions(const std::string& accessToken);

// The answer body as JSON; null when empty or not JSON.
api::Json answerBody(const BackendResponse& response);

// The body's "error" member: text unchanged, null as "Request failed", another
// value as its JSON text; "Request failed" when the body has none.
std::string answerErrorText(const api::Json& body);

// An answer below 500 that is not the expected success.
BackendException exceptionFromAnswer(const BackendResponse& response);
// A transport failure; `fallback` stands in for a missing server text.
BackendException exceptionFromFailure(const BackendError& error, const std::string& fallback);

struct BackendCallSpec {
    int successStatus = 200;
    bool checkSuccess = true;  // "success" must be true in a JSON object body
    std::string fallback;      // e.g. "Failed to list workspaces"
    // A 404 answer reaches the caller as a ServerException (organization calls).
    bool notFoundAsServer = false;
    // A second accepted status (0: none), e.g. 201 or 204.
    int alsoSuccessStatus = 0;

    std::string defaultText() const { return fallback + ". Please try again."; }
};

bool isExpectedAnswer(const BackendResponse& response, const BackendCallSpec& spec);

// Maps one outcome with `read` for the expected answer; a failure of `read`
// becomes ServerException with the call's default text.
template <class T>
BackendOutcome<T> mapBackendOutcome(const BackendResult& result, const BackendCallSpec& spec,
                                    const std::function<T(const api::Json& body)>& read) {
    if (!result) return std::unexpected(exceptionFromFailure(result.error(), spec.fallback));
    if (!isExpectedAnswer(*result, spec)) {
        BackendException e = exceptionFromAnswer(*result);
        if (spec.notFoundAsServer && e.type == BackendExceptionType::notFound) e.type = BackendExceptionType::server;
        return std::unexpected(std::move(e));
    }
    try {
        return read(answerBody(*result));
    } catch (const std::exception&) {
        return std::unexpected(ServerException(spec.defaultText()));
    }
}

template <class T>
Future<BackendOutcome<T>> runBackendCall(Future<BackendResult> sent, BackendCallSpec spec,
                                         std::function<T(const api::Json& body)> read) {
    return sent.then([spec = std::move(spec), read = std::move(read)](const BackendResult& result) {
        return mapBackendOutcome<T>(result, spec, read);
    });
}

}  // namespace tolvo
