#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/convert/export_payload.h"

namespace tolvo::cli::convert {

// What git-export and git-diff read, told apart by its bytes:
// - the desktop application's git export payload (a JSON object with "version" "1.0");
// - one of the product's exchange files, as the application's Export writes them (a collection
//   ".tolvo.json", a workspace ".tolvo-workspace.json" or an environment ".tolvo_env.json");
// - an entity stream, the lines that `tolvo-cli convert --to ndjson` and `git-import` print.
// An exchange file is read as convert reads it and goes the entity stream's way from there, so
// that a file and its conversion export alike.
Result<GitExportPayload> readGitExportInput(std::string_view data);

// "an exchange file" or "an entity stream" when the text is one of them; nothing otherwise.
std::optional<std::string> workspaceInputKind(std::string_view data);

// The text that names the three inputs, for the commands' help.
inline constexpr const char* kGitExportInputHelp =
    "the workspace on standard input, as one of: an exchange file that the application's Export\n"
    "    writes (.tolvo.json, .tolvo-workspace.json, .tolvo_env.json), the entity stream that\n"
    "    'tolvo-cli convert --to ndjson' or 'tolvo-cli git-import' prints, or the JSON payload\n"
    "    that the application's YAML directory export sends";

}  // namespace tolvo::cli::convert
