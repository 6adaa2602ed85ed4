#pragma once

#include <string>

namespace tolvo::bridge {

// A failure carried as a value. The message reads as a chain of causes,
// outermost first ("re-initialize failed: Post ...: Connection refused").
struct Error {
    std::string message;
    // The request left the bridge, so the server may have acted on it even
    // though no answer came back. Such a request must not be sent again.
    bool mayHaveReachedServer = false;
    // Standard input ended; not a failure of the bridge.
    bool endOfInput = false;
    // The server answered with more than the bridge takes.
    bool replyTooLarge = false;
};

// The cause with `context` in front; the cause's flags stay attached.
inline Error wrapError(const std::string& context, const Error& cause) {
    Error e = cause;
    e.message = context + cause.message;
    return e;
}

}  // namespace tolvo::bridge
