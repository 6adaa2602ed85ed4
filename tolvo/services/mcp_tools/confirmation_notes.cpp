#include "services/mcp_tools/confirmation_notes.h"

#include <vector>

#include "common/text/utf8.h"
#include "common/text/visible.h"
#include "core/uploadable_file.h"

namespace tolvo::mcp {
namespace {

constexpr std::size_t kShownScriptUnits = 600;
constexpr std::size_t kShownScriptLines = 12;

std::string grouped(std::uintmax_t n) {
    return std::to_string(n);
}

// The first lines and characters of `text`; `cut` says whether anything was left out.
std::string readablePart(const std::string& text, bool& cut) {
    std::size_t units = 0;
    std::size_t lines = 1;
    std::size_t at = 0;
    cut = false;
    while (at < text.size()) {
        const auto rune = common::decodeUtf8(text, at);
        const std::size_t width = rune.rune > 0xFFFF ? 2 : 1;
        if (units + width > kShownScriptUnits || (text[at] == '\n' && lines == kShownScriptLines)) {
            cut = true;
            return text.substr(0, at);
        }
        if (text[at] == '\n') ++lines;
        units += width;
        at += std::max<std::size_t>(rune.width, 1);
    }
    return text;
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
            if (row.active && row.type == "File" && !row.key.empty() && !row.value.empty()) paths.push_back(row.value);
        }
    }
    if (paths.empty()) return std::string();
    std::string note = "\n\n" + lead + ":";
    for (const auto& path : paths) {
        const auto file = inspectUploadableFile(path);
        if (!file) return std::unexpected(file.error());
        note += "\n- " + common::withControlsShown(file->path) + " (" + grouped(file->size) +
                (file->size == 1 ? " byte)" : " bytes)");
        if (file->path != path) note += ", given as \"" + common::withControlsShown(path) + "\"";
    }
    return note;
}

std::string scriptNote(const std::optional<std::string>& script, bool preRequest, const std::string& where) {
    if (!script) return {};
    const std::string kind = preRequest ? "pre-request script" : "post-response script";
    if (script->empty()) return "\n\nThe " + kind + " is removed.";
    bool cut = false;
    const auto shown = common::withControlsShown(readablePart(*script, cut), true);
    const auto length = common::utf16Length(*script);
    std::string note = "\n\n" + std::string(preRequest ? "Pre-request" : "Post-response") + " script (" +
                       grouped(length) + (length == 1 ? " character" : " characters") + "), runs " +
                       (preRequest ? "before every request sent " : "after every response received ") + where +
                       ", with its variables and secrets in reach:\n" + shown;
    if (cut) note += "\n\u2026 (cut here; the whole script is " + grouped(length) + " characters long)";
    return note;
}

}  // namespace tolvo::mcp
