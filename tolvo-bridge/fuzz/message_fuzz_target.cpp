/*
 * Turns one fuzz input into a text and feeds that same text to the client-line, server-reply and
 * event-stream readers in turn. The first broken rule comes back as a sentence. Where a reader's
 * result is discarded, only a crash or an exception counts as a finding.
 */
#include "fuzz/message_fuzz_target.h"

#include <nlohmann/json.hpp>

#include <string_view>

#include "bridge.h"
#include "common/json/bounded_json.h"
#include "common/json/nested_json_recipe.h"
#include "sse_forwarder.h"
#include "stdio_messages.h"

namespace tolvo::bridge::fuzz {
namespace {

// The first byte only steers and is not part of the text. Bit 0 chooses raw bytes or a recipe, and
// the next two bits choose where the nested value stands: 0x03 is odd and (3 >> 1) % 4 is 1, so
// the value becomes the id of a ping. An empty input gives an empty text, which is still checked.
std::string textOf(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (!(data[0] & 1)) return std::string(rest);
    const auto nested = common::nestedJsonFromRecipe(rest);
    switch ((data[0] >> 1) % 4) {
        case 0:
            return R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":)" + nested + "}";
        case 1:
            return R"({"jsonrpc":"2.0","id":)" + nested + R"(,"method":"ping"})";
        case 2:
            return R"({"jsonrpc":"2.0","method":"notifications/message","params":{"data":)" + nested + "}}";
        default:
            return nested;
    }
}

// One line for the client: one JSON-RPC message, nothing around it.
std::string checkLine(std::string_view line, const char* what) {
    // `what` is the subject of the returned sentence, as in "a forwarded event spans lines".
    if (line.find('\n') != std::string_view::npos) return std::string(what) + " spans lines";
    if (!isJsonRpcMessage(line)) return std::string(what) + " is no JSON-RPC message";
    return {};
}

}  // namespace

std::string checkMessageReaders(const std::uint8_t* data, std::size_t size) {
    const auto text = textOf(data, size);
    try {
        // As a client line: an object goes on to the server, anything else is answered here.
        const auto parsed = common::parseJson<nlohmann::json>(text, false);
        if (!parsed.is_object()) {
            if (auto problem = checkLine(refusalOfClientLine(text), "the refusal of a client line"); !problem.empty())
                return problem;
        } else {
            (void)isClientResponse(parsed);
            (void)isReplyTo(parsed, parsed);
        }
        (void)isNotInitializedError(text);

        // As a server's reply: what reaches the client is one line, or nothing.
        if (const auto line = jsonAsOneLine(text); line && line->find('\n') != std::string::npos)
            return "a reply made one line still spans lines";

        // As an event stream: only whole JSON-RPC messages reach the client, each on one line.
        std::string problem;
        SseLineSplitter splitter;
        SseEventAssembler events;
        // The handler returns nothing, so a finding is kept in `problem` and looked at once the
        // stream has ended. Events that are not JSON-RPC messages are dropped without being a
        // finding.
        const SseEventAssembler::EventHandler onEvent = [&](std::string_view event) {
            if (!isJsonRpcMessage(event)) return;
            const auto line = jsonAsOneLine(event);
            if (!line) {
                problem = "a JSON-RPC event that is no one JSON value";
                return;
            }
            if (auto p = checkLine(*line, "a forwarded event"); !p.empty()) problem = p;
        };
        const SseLineSplitter::LineHandler onLine = [&](std::string_view line) {
            events.line(line, onEvent);
            return true;
        };
        // The text stands twice: first as the data of a well-formed event, then bare after the
        // blank line, where its own bytes can form field names and line ends.
        const auto stream = "event: message\ndata: " + text + "\n\n" + text;
        splitter.feed(stream, onLine);
        splitter.finish(onLine);
        // An empty line ends an event, so one left open by the end of the stream is checked too.
        events.line("", onEvent);
        if (!problem.empty()) return problem;
    } catch (const std::exception& e) {
        // The readers must report bad input through their results, so an exception is itself a
        // finding.
        return std::string("an exception escaped: ") + e.what();
    }
    return {};
}

}  // namespace tolvo::bridge::fuzz
