#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "model/body.h"
#include "services/mcp/mcp_confirmation.h"

namespace tolvo::mcp {

// What a confirmation question adds so that the user sees what allowing does.

// The files of this computer a request with `body` reads whenever it is sent, each as the file
// that is read (a "../" or a link resolved) with the number of bytes that go out:
// "\n\n<lead>:\n- /home/ann/invoice.pdf (52143 bytes)"; nothing when it reads none. A file that
// may not be sent (missing, not a regular file) is the error instead.
std::expected<std::string, std::string> uploadedFilesNote(const Body& body, const std::string& lead);

// A script the agent writes, announced before it is stored: "\n\nPre-request script (3 lines, 1204
// characters), runs before every request sent in "Orders", with its variables and secrets in
// reach. The whole script is shown below." An empty script: "\n\nThe pre-request script is
// removed.". Nothing when none is given.
std::string scriptNote(const std::optional<std::string>& script, bool preRequest, const std::string& where);
// The scripts given, whole, for the question to show below its text (an empty one is none).
std::vector<McpConfirmationBlock> scriptBlocks(const std::optional<std::string>& pre,
                                               const std::optional<std::string>& post);

// "Orders" (as a user reads a name in a question: controls and direction marks escaped).
std::string quotedName(const std::string& name);

}  // namespace tolvo::mcp
