#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/config/run_payload.h"

// A request as a preset run sends it, packed into a few bytes beside the scan's index: the run
// takes it from there instead of reading and parsing its file a second time.
namespace tolvo::cli::preset {

struct PackedRequest {
    config::Request request;               // as convertStoredRequest gives it, auth not yet resolved
    std::string authType, authConfigData;  // the stored auth, resolved up its folders when sent
};

// Appends the packed form to `out`.
void packRequest(const PackedRequest& r, std::string& out);
// What packRequest wrote; nothing for bytes it did not write.
std::optional<PackedRequest> unpackRequest(std::string_view bytes);

}  // namespace tolvo::cli::preset
