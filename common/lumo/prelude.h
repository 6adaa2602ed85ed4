#pragma once

#include <string>
#include <string_view>

// The lumo object that scripts see, one text for both programs. The text is a function that makes
// the lumo objects once, `(function (options) { ... })`, and returns the two functions a program
// calls around each script:
//   begin(post, ctx, variables, withResponse)  before the script: its context (`ctx`: the node
//       ids, the request and, for a post-response script, the response), the run's live variables
//       as an object the script changes, and whether a post-response script has a response. It
//       sets the globals a script finds (`lumo`, `console`, `btoa`, `atob`, `__state`, `__ctx`,
//       `__stringify`, `__formatArgs`, `__reportUnsettledTests`).
//   beginWithValues(post, values, variables, withResponse)  the same with the context as the list
//       of its values (see __contextOf), which a program that makes the values itself hands
//       over at a fraction of what the context's JSON costs to read.
//   taken(post)  after the script and its promise jobs: fails the tests whose promise did not
//       settle and answers the JSON text of what a program takes from the state the script left.
// `options.consoleEntries` false: the state records no console entries (a program that shows
// console lines through `__consoleSink` and reads none from the state).
//
// The desktop application runs each script in a fresh engine and evaluates preludeText() before
// it; the console tool makes the objects once per runtime and calls begin and taken itself, so
// a run's scripts share the functions and objects the prelude defines.
namespace tolvo::common::lumo {

enum class ScriptKind { preRequest, postResponse };

const std::string& lumoMakerText();

// The prelude of a script of that kind for an engine of its own: the objects made and begun with
// the global `__ctx` (its `variables` the run's variables). A post-response script run without a
// response (a send that failed before an answer came) has no lumo.response.
const std::string& preludeText(ScriptKind kind, bool withResponse = true);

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

// Whether a response body holds a run of 16 digits or more: only such a body may hold an integer
// past 2^53 - 1, which lumo.response.json() reads as the text of its digits. A context's
// response says so as `longDigits`; one that does not say is read as if it did.
bool mayHoldLongIntegers(std::string_view body);

}  // namespace tolvo::common::lumo
