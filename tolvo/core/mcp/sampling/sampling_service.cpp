/*
 * Asks the connected client's model for a completion and returns its text. A request passes
 * through a chain of futures: wait for the session's event stream, send the parameters through the
 * server, translate transport failures, then extract the text from the response. Failures leave as
 * sampling exceptions that tell an unsupported client, a timeout and a failed answer apart, so a
 * caller can choose its fallback by type.
 */
#include "core/mcp/sampling/sampling_service.h"

#include "core/mcp/mcp_server.h"

namespace tolvo::mcp {
namespace {

Json samplingParams(int maxTokens, const std::string& prompt, const std::string& systemPrompt) {
    Json content = Json::object();
    content["type"] = "text";
    content["text"] = prompt;
    Json message = Json::object();
    message["role"] = "user";
    message["content"] = std::move(content);
    Json params = Json::object();
    params["messages"] = Json::array({std::move(message)});
    params["maxTokens"] = maxTokens;
    // An empty system prompt is left out altogether instead of being sent as an empty string.
    if (!systemPrompt.empty()) params["systemPrompt"] = systemPrompt;
    params["temperature"] = 0.3;
    return params;
}

SamplingResult textOf(const Json& response) {
    // The response is the client's whole JSON-RPC object, so a refusal arrives here as ordinary
    // data. An "error" member that is not an object, such as null, does not count, and the result
    // is examined instead.
    if (const auto error = response.find("error"); error != response.end() && error->is_object()) {
        const auto message = error->find("message");
        const auto code = error->find("code");
        throw SamplingFailedException(
            message != error->end() && message->is_string() ? message->get<std::string>() : "Unknown sampling error.",
            code != error->end() && code->is_number_integer() ? std::optional<long long>(code->get<long long>())
                                                              : std::nullopt);
    }
    const auto result = response.find("result");
    if (result == response.end() || !result->is_object())
        throw SamplingFailedException("Sampling response missing \"result\" object.");
    const auto content = result->find("content");
    std::vector<Json> blocks;
    if (content != result->end()) {
        if (content->is_array()) {
            blocks.assign(content->begin(), content->end());
        } else {
            // The content may be a single block instead of an array; wrapping it lets one loop
            // handle both forms.
            blocks.push_back(*content);
        }
    }
    std::string text;
    bool any = false;
    for (const auto& block : blocks) {
        if (!block.is_object()) continue;
        const auto type = block.find("type");
        const auto value = block.find("text");
        // Blocks of other types are skipped, not refused: text "a", an image and text "b" give "a"
        // and "b" joined by a line feed.
        if (type == block.end() || *type != "text" || value == block.end() || !value->is_string()) continue;
        if (any) text += "\n";
        text += value->get<std::string>();
        any = true;
    }
    // The flag, not the length of the text, decides: a text block holding an empty string is a
    // valid answer.
    if (!any) throw SamplingFailedException("Sampling response had no text content blocks.");
    return SamplingResult{.text = std::move(text)};
}

}  // namespace

Future<SamplingResult> McpSamplingService::createMessage(int maxTokens, const std::string& prompt,
                                                         const std::string& systemPrompt) {
    if (!session_ || !session_->supportsSampling()) {
        return makeFailedFuture<SamplingResult>(
            std::make_exception_ptr(SamplingUnsupportedException("Client did not advertise sampling support.")));
    }
    // A client that has just initialised opens its stream a moment later (a bridge polls for
    // it): the question waits for it that long before the tool falls back.
    auto server = &server_;
    // Captured by value, since the wait may settle after this call has returned; the copy keeps
    // the session available for the send.
    auto session = session_;
    auto params = samplingParams(maxTokens, prompt, systemPrompt);
    return server_.whenStreamOpen(session_, kStreamWait)
        .then([server, session, params](bool open) -> Future<Json> {
            if (!open) {
                return makeFailedFuture<Json>(std::make_exception_ptr(SamplingUnsupportedException(
                    "Client sampling capability advertised, but no SSE stream is open \u2014 cannot deliver the "
                    "request.")));
            }
            return server->sendServerRequest(params, session);
        })
        .onError([](std::exception_ptr error) -> Json {
            try {
                // Only McpOutboundError is translated. Anything else, such as the unsupported
                // exception thrown for a stream that did not open, passes through unchanged.
                std::rethrow_exception(error);
            } catch (const McpOutboundError& e) {
                if (e.kind() == "timeout") throw SamplingTimeoutException();
                // Both kinds mean that the question did not get through to the client, so they are
                // reported like missing support and not like a failed answer.
                if (e.kind() == "no_stream" || e.kind() == "write_failed")
                    throw SamplingUnsupportedException(e.message());
                throw SamplingFailedException(e.message());
            }
        })
        .then([](const Json& response) { return textOf(response); });
}

}  // namespace tolvo::mcp
