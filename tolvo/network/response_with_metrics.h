#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/json_read.h"
#include "network/http_chain.h"

namespace tolvo {

// The outcome of one execution: the final response (or the made-up one of an error record)
// with its timing, size and status.
struct ResponseWithMetrics {
    HttpResponse response;
    // The body is a JSON value rather than text (the made-up body of an error record, or a
    // stored response read back); `toMap` then gives it as that value.
    bool bodyIsJson = false;
    // False for a stored response whose body was not kept (too large to store).
    bool hasBody = true;
    std::int64_t durationMs = 0;
    double sizeKb = 0;
    int statusCode = 0;
    std::string statusMessage;

    bool errorRecord = false;  // made by a failure, not by a server's answer
    // What went wrong when the exchange produced no status (no answer came, or none that could be
    // read): `statusMessage` names the failure, `statusCode` is 0, and there are no headers and
    // no body. Absent for every answer a server gave.
    std::optional<std::string> failure;
    // The request never left: it was refused before any connection was tried (a variable without
    // a value, settings or a certificate it cannot be sent with, no access token); `failure` says
    // why. Unlike a failure on the way, it is the send that failed, not the exchange.
    bool notSent = false;
    // The URL the request was sent to, variables resolved and query included (not the credential
    // a query auth scheme adds); empty for a response that no send made.
    std::string sentUrl;

    // Keys "durationMs", "sizeKb", "statusCode", "statusMessage", "headers" (name to list of values), "data";
    // a failure has "statusCode" and "data" null and its message under "error".
    Json toMap() const;
    std::string toJson() const;
    // The stored response form (keys "path", "headers", "body", "statusCode", "statusMessage",
    // "durationMs", "sizeKb", and "error" for a failure, whose "statusCode" is null); fails with
    // RecordReadError when a required key is missing. A stored status 0 is a failure too: no
    // server answers with it.
    static ResponseWithMetrics fromMap(const Json& map);
};

// The known reason phrases only; empty for any other code.
std::string knownStatusText(int status);
// The text of a status the server answered with: the known reason phrase, else the one the
// server gave, else the status's class ("Informational", "Success", "Redirection", "Client
// Error", "Server Error").
std::string statusText(int status, const std::string& serverReason);

}  // namespace tolvo
