#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "common/jsc/engine.h"
#include "internal/lumo/api_records.h"
#include "internal/lumo/variable_store.h"

// What the console tool hands the lumo prelude and takes back from it.
namespace tolvo::cli::lumo {

// The host functions the prelude calls (digests, HMACs, Base64, UUIDs), as globals.
void injectHostFunctions(jsc::Engine& engine);

// The context one script's lumo objects are begun with, as JSON: the node ids, the request (a
// post-response script's only its texts) and, for a post-response script, the response; text that
// is not UTF-8 with each bad byte replaced. The variables are the runtime's own object (see
// Runtime).
std::string scriptContextJson(const ScriptRequest& request, const ResponseData* response);
// The same context packed as the lumo objects' begin takes it when none of its texts holds a NUL
// or bytes that are not UTF-8 (then nullopt, and the JSON goes instead).
std::optional<std::string> packedScriptContext(const ScriptRequest& request, const ResponseData* response);

}  // namespace tolvo::cli::lumo
