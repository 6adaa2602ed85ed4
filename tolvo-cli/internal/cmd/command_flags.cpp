/*
 * Wraps FlagSet parsing for the commands: output the parser prints becomes a FlagStop, and a
 * FlagStop becomes text on err with an exit code.
 */
#include "internal/cmd/command_flags.h"

#include <sstream>

#include "internal/output/quote_text.h"

namespace tolvo::cli::cmd {

std::optional<FlagStop> parseQuietly(convert::FlagSet& flags, const std::vector<std::string>& args) {
    std::ostringstream printed;
    const auto code = flags.parse(args, printed);
    if (!code) return std::nullopt;
    if (*code == 0) return FlagStop{true, {}};
    const std::string text = printed.str();
    // Only the first line is kept: "bad flag\nmore" gives "bad flag". Without a newline, find
    // returns npos and substr keeps the whole text.
    return FlagStop{false, text.substr(0, text.find('\n'))};
}

std::string commandUsage(const std::string& usageLine, const convert::FlagSet& flags) {
    return usageLine + "\n\nInput: " + flags.input() + "\n\nFlags:\n" + flags.flagLines();
}

std::optional<int> parseCommandFlags(convert::FlagSet& flags, const std::vector<std::string>& args,
                                     const std::string& usage, std::ostream& err, VarFlags* vars) {
    auto fail = [&](const std::string& message) {
        err << message << "\n" << usage << "Error: " << message << "\n";
        return 2;
    };
    if (auto stop = parseQuietly(flags, args)) {
        if (!stop->help) return fail(stop->message);
        err << usage;
        return 0;
    }
    if (!vars) return std::nullopt;
    for (const auto& v : flags.values("var")) {
        // The first refused value ends the command with 2; values before it have already been
        // passed to vars.
        if (auto problem = vars->Set(v))
            return fail("invalid value " + tolvo::cli::quoted(v) + " for flag -var: " + *problem);
    }
    return std::nullopt;
}

}  // namespace tolvo::cli::cmd
