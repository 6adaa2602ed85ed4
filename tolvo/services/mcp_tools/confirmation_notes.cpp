/*
 * Builds the text and script blocks that a confirmation question shows before a tool acts. Notes
 * begin with a blank line so they can be appended to a question, and an empty string means there
 * is nothing to add. A script is announced by scriptNote and shown whole by scriptBlocks, so both
 * need the same script values.
 */
#include "services/mcp_tools/confirmation_notes.h"

#include <algorithm>
#include <vector>

#include "common/text/utf8.h"
#include "common/text/visible.h"
#include "core/uploadable_file.h"

namespace tolvo::mcp {
namespace {

std::string grouped(std::uintmax_t n) {
    return std::to_string(n);
}

// A final line break ends the last line and does not start another: "a\nb" and "a\nb\n" both count
// 2.
std::size_t lineCount(const std::string& text) {
    if (text.empty()) return 0;
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + (text.back() == '\n' ? 0 : 1);
}

std::string counted(std::size_t n, const char* one, const char* many) {
    return grouped(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string quotedName(const std::string& name) {
    return "\"" + common::withControlsShown(name) + "\"";
}

std::expected<std::string, std::string> uploadedFilesNote(const Body& body, const std::string& lead) {
    std::vector<std::string> paths;
    if (body.type == BodyType::binary && !body.binaryFilePath.empty()) paths.push_back(body.binaryFilePath);
    if (body.type == BodyType::formData) {
        for (const auto& row : body.formData) {
            // Only rows that are on, of type File and with both key and value filled name a file.
            if (row.active && row.type == "File" && !row.key.empty() && !row.value.empty()) paths.push_back(row.value);
        }
    }
    if (paths.empty()) return std::string();
    std::string note = "\n\n" + lead + ":";
    for (const auto& path : paths) {
        const auto file = inspectUploadableFile(path);
        // One file that fails inspection discards the whole note, including the files already
        // listed.
        if (!file) return std::unexpected(file.error());
        note += "\n- " + common::withControlsShown(file->path) + " (" + grouped(file->size) +
                (file->size == 1 ? " byte)" : " bytes)");
        // When inspection settles on another path than the one given, both are shown.
        if (file->path != path) note += ", given as \"" + common::withControlsShown(path) + "\"";
    }
    return note;
}

std::string scriptNote(const std::optional<std::string>& script, bool preRequest, const std::string& where) {
    // Three cases are kept apart: no value means the script is not touched, an empty one means
    // removal, and other text is announced with its size.
    if (!script) return {};
    const std::string kind = preRequest ? "pre-request script" : "post-response script";
    if (script->empty()) return "\n\nThe " + kind + " is removed.";
    return "\n\n" + std::string(preRequest ? "Pre-request" : "Post-response") + " script (" +
           counted(lineCount(*script), "line", "lines") + ", " +
           counted(common::utf16Length(*script), "character", "characters") + "), runs " +
           (preRequest ? "before every request sent " : "after every response received ") + where +
           ", with its variables and secrets in reach. The whole script is shown below.";
}

std::vector<McpConfirmationBlock> scriptBlocks(const std::optional<std::string>& pre,
                                               const std::optional<std::string>& post) {
    std::vector<McpConfirmationBlock> blocks;
    if (pre && !pre->empty()) blocks.push_back({.heading = "Pre-request script", .text = *pre});
    if (post && !post->empty()) blocks.push_back({.heading = "Post-response script", .text = *post});
    return blocks;
}

}  // namespace tolvo::mcp
