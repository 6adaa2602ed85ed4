#pragma once

#include <expected>
#include <optional>
#include <string>

#include "model/body.h"

namespace tolvo::mcp {

// What a confirmation question adds so that the user sees what allowing does.

// The files of this computer a request with `body` reads whenever it is sent, each as the file
// that is read (a "../" or a link resolved) with the number of bytes that go out:
// "\n\n<lead>:\n- /home/ann/invoice.pdf (52143 bytes)"; nothing when it reads none. A file that
// may not be sent (missing, not a regular file) is the error instead.
std::expected<std::string, std::string> uploadedFilesNote(const Body& body, const std::string& lead);

// A script the agent writes, shown before it is stored: "\n\nPre-request script (1204
// characters), runs before every request sent in "Orders":\n<the text>", the text with its
// invisible and direction-changing characters escaped and cut to a readable length (the note
// then says so). An empty script: "\n\nThe pre-request script is removed.". Nothing when none
// is given.
std::string scriptNote(const std::optional<std::string>& script, bool preRequest, const std::string& where);

// "Orders" (as a user reads a name in a question: controls and direction marks escaped).
std::string quotedName(const std::string& name);

}  // namespace tolvo::mcp
