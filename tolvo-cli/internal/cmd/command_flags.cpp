#include "internal/cmd/command_flags.h"

#include <sstream>

namespace tolvo::cli::cmd {

std::optional<FlagStop> parseQuietly(convert::FlagSet& flags, const std::vector<std::string>& args) {
    std::ostringstream printed;
    const auto code = flags.parse(args, printed);
    if (!code) return std::nullopt;
    if (*code == 0) return FlagStop{true, {}};
    const std::string text = printed.str();
    return FlagStop{false, text.substr(0, text.find('\n'))};
}

std::string commandUsage(const std::string& usageLine, const convert::FlagSet& flags) {
    std::string list = flags.flagList();
    list.erase(0, list.find('\n') + 1);  // the list's own "Usage of ..." heading
    return usageLine + "\n\nFlags:\n" + list;
}

}  // namespace tolvo::cli::cmd
