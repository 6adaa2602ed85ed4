#pragma once

#include <chrono>

namespace tolvo::mcp {

// How long the server's waits may last. A client gives up on a request after a time of its own
// (the official client library after 60 seconds, tolvo-bridge's POST after 65): every wait
// here ends before that, so that the client gets the server's answer (a denial, a time-out,
// a fallback) instead of timing out while the server still acts.
inline constexpr std::chrono::seconds kClientRequestTimeout{60};

// The user's answer to a confirmation or a deletion dialog.
inline constexpr std::chrono::seconds kUserAnswerLimit{45};
// The client's answer to a server request (sampling); the tool then falls back.
inline constexpr std::chrono::seconds kServerRequestLimit{40};
// A server request waits this long for the session's event stream to open first.
inline constexpr std::chrono::seconds kStreamOpenWait{5};
// Any request: one still unanswered then gets a JSON-RPC error that says it may still complete.
inline constexpr std::chrono::seconds kRequestAnswerLimit{55};

static_assert(kUserAnswerLimit < kRequestAnswerLimit && kStreamOpenWait + kServerRequestLimit < kRequestAnswerLimit &&
              kRequestAnswerLimit < kClientRequestTimeout);

}  // namespace tolvo::mcp
