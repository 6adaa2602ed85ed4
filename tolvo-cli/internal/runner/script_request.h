#pragma once

#include "internal/config/run_payload.h"
#include "internal/records/api_records.h"

// A run request as its scripts see it, and what they changed of it put back, with the names and
// forms the desktop application gives its scripts, so that a script does the same on the wire
// in a run as on Send.
namespace tolvo::cli::runner {

lumo::ScriptRequest scriptView(const config::Request& request);
// The request with the pre-request scripts' changes; a header or parameter a script set is sent
// even when its row was disabled.
void applyModifications(config::Request& request, const lumo::RequestModifier& modifier);
// An authentication as scripts write it, in the run's own form; none for a kind runs cannot
// send (OAuth 1.0, Hawk, NTLM).
std::optional<config::AuthConfig> runAuth(const lumo::ScriptAuth& auth);

}  // namespace tolvo::cli::runner
