/*
 * Turns console levels and sources into text and writes a console entry as JSON or as a display
 * line. Two tables indexed by enum value supply the names, and parseConsoleLevel searches the
 * level table the other way, from text to enum.
 */
#include "features/scripts/data/models/console_entry.h"

#include <array>

#include "common/text/ascii_case.h"
#include "features/scripts/data/models/iso_time.h"
#include "model/text_case.h"

namespace tolvo {
namespace {

struct LevelNames {
    std::string_view name;
    std::string_view label;
};
// Rows must stay in the order of ConsoleLevel, because the enum value is the index; a new level
// needs its row at the same position.
constexpr std::array<LevelNames, 5> kLevels{
    {{"log", "LOG"}, {"info", "INFO"}, {"warn", "WARN"}, {"error", "ERROR"}, {"debug", "DEBUG"}}};

struct SourceNames {
    std::string_view name;
    std::string_view tag;
};
// Follows the order of ConsoleSource in the same way. The last row, for unknown, has a name for
// JSON but an empty tag.
constexpr std::array<SourceNames, 7> kSources{{{"collectionPre", "COL-PRE"},
                                               {"collectionPost", "COL-POST"},
                                               {"folderPre", "FLD-PRE"},
                                               {"folderPost", "FLD-POST"},
                                               {"requestPre", "REQ-PRE"},
                                               {"requestPost", "REQ-POST"},
                                               {"unknown", ""}}};

}  // namespace

std::string_view consoleLevelName(ConsoleLevel level) {
    return kLevels[static_cast<int>(level)].name;
}
std::string_view consoleLevelLabel(ConsoleLevel level) {
    return kLevels[static_cast<int>(level)].label;
}
std::string_view consoleSourceName(ConsoleSource source) {
    return kSources[static_cast<int>(source)].name;
}
std::string_view consoleSourceTag(ConsoleSource source) {
    return kSources[static_cast<int>(source)].tag;
}

ConsoleLevel parseConsoleLevel(std::string_view text) {
    const std::string lower = common::asciiLower(text);
    // Starts at 1 because log, row 0, is the fallback anyway. "WARN" is lowered to "warn", matches
    // row 2 and becomes ConsoleLevel::warn; "trace" matches no row and becomes log.
    for (std::size_t i = 1; i < kLevels.size(); ++i)
        if (kLevels[i].name == lower) return static_cast<ConsoleLevel>(i);
    return ConsoleLevel::log;
}

ConsoleEntry ConsoleEntry::withSource(ConsoleSource s) const {
    // The first tag wins, so tagging an entry a second time does not change its source.
    if (source != ConsoleSource::unknown) return *this;
    ConsoleEntry copy = *this;
    copy.source = s;
    return copy;
}

Json ConsoleEntry::toJson() const {
    return Json{{"level", consoleLevelName(level)},
                {"message", message},
                {"timestamp", isoLocalTimestamp(timestamp)},
                {"source", consoleSourceName(source)}};
}

std::string ConsoleEntry::toString() const {
    std::string out;
    // Skipped for unknown, whose empty tag would otherwise print as "[] ".
    if (source != ConsoleSource::unknown) out += "[" + std::string(consoleSourceTag(source)) + "] ";
    return out + "[" + std::string(consoleLevelLabel(level)) + "] " + message;
}

}  // namespace tolvo
