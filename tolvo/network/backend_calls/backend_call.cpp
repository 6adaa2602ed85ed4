#include "network/backend_calls/backend_call.h"

#include "common/json/bounded_json.h"

namespace tolvo {

RequestOptions bearerOptions(const std::string& accessToken) {
    RequestOptions options;
    options.headers.set("Authorization", "Bearer " + accessToken);
    return options;
}

api::Json answerBody(const BackendResponse& response) {
    if (response.body.empty()) return nullptr;
    api::Json body = common::parseJson<api::Json>(response.body, false);
    return body.is_discarded() ? api::Json(nullptr) : body;
}

std::string answerErrorText(const api::Json& body) {
    if (!body.is_object()) return "Request failed";
    auto it = body.find("error");
    if (it == body.end() || it->is_null()) return "Request failed";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

namespace {

std::string orIfEmpty(std::string text, const char* fallback) {
    return text.empty() ? fallback : text;
}

std::optional<BackendException> exceptionForClientStatus(int status, const std::string& message) {
    switch (status) {
        case 400:
        case 409:
        case 422:
            return ValidationException(message);
        case 401:
            return AuthException(message);
        case 403:
            return ValidationException(orIfEmpty(message, "Access denied."));
        case 404:
            return NotFoundException(orIfEmpty(message, "Resource not found."));
        default:
            return std::nullopt;
    }
}

}  // namespace

BackendException exceptionFromAnswer(const BackendResponse& response) {
    const std::string message = answerErrorText(answerBody(response));
    if (auto e = exceptionForClientStatus(response.statusCode, message)) return *e;
    return ServerException(orIfEmpty(message, "Request failed. Please try again."));
}

BackendException exceptionFromFailure(const BackendError& error, const std::string& fallback) {
    if (error.isTimeout()) return NetworkException("Request timeout. Please check your connection.");
    if (error.kind == BackendErrorKind::connectionError || !error.response)
        return NetworkException("Connection error. Please check your internet connection.");
    const api::Json body = answerBody(*error.response);
    std::string message = fallback;
    if (body.is_object()) {
        auto it = body.find("error");
        if (it != body.end() && it->is_string()) message = it->get<std::string>();
    }
    const int status = error.response->statusCode;
    if (status == 429) return NetworkException("Too many requests. Please try again later.");
    if (auto e = exceptionForClientStatus(status, message)) return *e;
    return ServerException(message);
}

bool isExpectedAnswer(const BackendResponse& response, const BackendCallSpec& spec) {
    if (response.statusCode != spec.successStatus &&
        (spec.alsoSuccessStatus == 0 || response.statusCode != spec.alsoSuccessStatus))
        return false;
    if (!spec.checkSuccess) return true;
    const api::Json body = answerBody(response);
    if (!body.is_object()) return false;
    auto it = body.find("success");
    return it != body.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace tolvo
