/*
 * Stands in for real tools, resources and prompts, so that tests can drive the server through each
 * outcome a handler can have: a ready answer, an exception thrown out of the call, a failed
 * future, an empty result and an answer held back. The server reaches a double through its
 * description and then through call, read or generate. Plain counters show the test how often that
 * happened, and a public promise lets it decide when a held call ends.
 */
#pragma once

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/mcp/mcp_protocol.h"

namespace tolvo::mcp::testsupport {

// The schema accepts an object with whatever members, so a test may pass the arguments it likes.
inline McpToolDescription describe(const std::string& name) {
    return McpToolDescription{.name = name,
                              .description = "A tool of the tests.",
                              .inputSchema = Json::parse(R"({"type":"object","properties":{}})")};
}

// Answers with its arguments as text.
class EchoTool : public McpTool {
public:
    explicit EchoTool(std::string name = "echo") : description_(describe(name)) {}
    const McpToolDescription& description() const override { return description_; }
    Future<McpToolResult> call(const Json& arguments) override {
        ++calls;
        return makeReadyFuture(McpToolResult::text(arguments.dump()));
    }
    // Goes up before the answer is made, so a call that a guard refused or a stored reply answered
    // leaves it unchanged.
    int calls = 0;

private:
    McpToolDescription description_;
};

class ThrowingTool : public McpTool {
public:
    const McpToolDescription& description() const override {
        // description() returns a reference, so the object has to outlive the call; a static is
        // built once and stays.
        static const auto d = describe("boom");
        return d;
    }
    // Throws at once instead of returning a failed future, so the server has to catch around the
    // call itself. The path in the text is there to be masked.
    Future<McpToolResult> call(const Json&) override {
        throw std::runtime_error("could not open /home/user/secrets/key.pem");
    }
};

// Holds its answer until the test gives it, as a tool waiting for the user does.
class HeldTool : public McpTool {
public:
    const McpToolDescription& description() const override {
        static const auto d = describe("held");
        return d;
    }
    Future<McpToolResult> call(const Json&) override {
        ++calls;
        return answer.future();
    }
    // One promise for the whole tool: a single resolve answers each call made so far.
    Promise<McpToolResult> answer;
    int calls = 0;
};

// Serves "tolvo://collections/<id>": 7 exists, 666 fails, any other id is missing.
class CollectionDouble : public McpResource {
public:
    std::vector<McpResourceDescription> descriptions() const override {
        return {McpResourceDescription{.uri = "tolvo://collections/{id}",
                                       .name = "Tolvo collection",
                                       .description = "Read a collection by ID.",
                                       .mimeType = "application/json"}};
    }
    bool matchesUri(const std::string& uri) const override { return uri.starts_with("tolvo://collections/"); }
    Future<std::optional<McpResourceResult>> read(const std::string& uri) override {
        ++reads;
        if (uri == "tolvo://collections/666") {
            return makeFailedFuture<std::optional<McpResourceResult>>(
                std::make_exception_ptr(std::runtime_error("database is locked")));
        }
        // An empty optional means that the URI was understood but nothing is there, which differs
        // from the failed future above.
        if (uri != "tolvo://collections/7") return makeReadyFuture(std::optional<McpResourceResult>());
        return makeReadyFuture(std::optional<McpResourceResult>(McpResourceResult{
            .contents = {McpResourceContent{
                .uri = uri, .text = R"({"id":"7","name":"Shop API"})", .mimeType = "application/json"}}}));
    }
    int reads = 0;
};

class PromptDouble : public McpPrompt {
public:
    const McpPromptDescription& description() const override {
        static const McpPromptDescription d{.name = "brief", .description = "A brief.", .arguments = {}};
        return d;
    }
    Future<McpPromptResult> generate(const Json& arguments) override {
        // A request without a "topic" gives "Brief for ?" and does not fail.
        return makeReadyFuture(
            McpPromptResult::userPrompt("Brief for " + arguments.value("topic", std::string("?")), std::nullopt));
    }
};

}  // namespace tolvo::mcp::testsupport
