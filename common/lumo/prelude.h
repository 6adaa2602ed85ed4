#pragma once

#include <string>
#include <string_view>

// The lumo object that scripts see, one text for both programs: the desktop application runs it
// before every script of a send, the console tool before every script of a run. It reads the
// run's values from the global `__ctx` (variables, node ids, the request, the response) and
// leaves what the script did in the global `__state`, which the program reads back as JSON.
namespace tolvo::common::lumo {

enum class ScriptKind { preRequest, postResponse };

// The prelude of a script of that kind; a post-response script run without a response (a
// send that failed before an answer came) has no lumo.response.
const std::string& preludeText(ScriptKind kind, bool withResponse = true);

// The same prelude as one function of the run's values, `(function (__ctx) { ... })`, for a
// program whose scripts share one global object: made once, it is called before each script,
// which costs far less than evaluating the prelude's text again. It sets the globals the text
// sets (`__state`, `console`, `lumo`, `btoa`, `atob`, `__stringify`, `__formatArgs`).
const std::string& preludeFunctionText(ScriptKind kind);

// What to evaluate after the script and the promise jobs it queued: tests whose promise has not
// settled fail, and the text of `__state` is the value.
inline constexpr const char* kStateText =
    "if (typeof __reportUnsettledTests === 'function') __reportUnsettledTests(); JSON.stringify(__state)";

}  // namespace tolvo::common::lumo

namespace tolvo::common::lumo {

// JSON text from the engine with each escaped lone surrogate ("\ud800" without its pair) made
// U+FFFD, so that a parser that insists on well-formed text reads it: a script may hand any
// string (a test name) into the state.
std::string withPairedSurrogates(std::string json);
// The code unit of the "\uXXXX" escape at `at` (the backslash) of JSON text, or -1.
int escapedUnit(std::string_view json, std::size_t at);

}  // namespace tolvo::common::lumo

namespace tolvo::common::lumo {

// A body kind a script chose (lumo.request.setJsonBody and the like: "raw", "formData",
// "urlEncoded", "graphql", "none") and its content type ("json", "xml", ...), as the request
// shows them to the next script of the same request.
std::string shownBodyType(const std::string& kind);
std::string shownContentType(const std::string& kind, const std::string& contentType);

}  // namespace tolvo::common::lumo
