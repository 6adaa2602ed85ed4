#pragma once

#include <cstddef>
#include <istream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "internal/config/run_payload.h"
#include "internal/logger/logger.h"

namespace tolvo::cli::config {

// Standard input is read up to this many bytes; a longer payload fails as cut input.
inline constexpr std::size_t kMaxPayloadBytes = 50u * 1024u * 1024u;

// The run payload or the error text that explains why it cannot run.
using PayloadResult = std::variant<InputPayload, std::string>;

// Decodes one JSON document from `in` (what follows it is ignored, though some of it may be
// taken from the stream), checks it, logs its warnings and fills its defaults. A document nested
// deeper than common::kMaxJsonDepth fails as a parse error.
PayloadResult ParseStdinWithLogger(std::istream& in, logger::Logger& log, std::size_t limit = kMaxPayloadBytes);

// The first rule a request breaks ("'url' is required"), whatever its place in the payload;
// request IDs are the payload's to check.
std::optional<std::string> RequestProblem(const Request& request);
// The part of it about the auth: its type.
std::optional<std::string> AuthProblem(const std::optional<AuthConfig>& auth);
// The first rule the payload breaks, if any; an empty version becomes "1.0".
std::optional<std::string> Validate(InputPayload& payload);
// Texts about requests that will run but probably not as meant.
std::vector<std::string> Warn(const InputPayload& payload);
void ApplyDefaults(InputPayload& payload);
// The defaults of the request at `index`: a 30 s timeout, the id "req_<index>".
void ApplyRequestDefaults(Request& request, std::size_t index);

// One JSON document from `in` (at most `limit` bytes taken, what follows it ignored) within the
// depth limit, or the decoder's message.
std::variant<nlohmann::json, std::string> DecodeOneDocument(std::istream& in, std::size_t limit);
// The run payload's keys read from a decoded document (key case ignored),
// without checks or defaults, or the text of the first field of a wrong kind.
std::variant<InputPayload, std::string> ReadPayloadDocument(const nlohmann::json& doc);

}  // namespace tolvo::cli::config
