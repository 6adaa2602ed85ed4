#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "internal/cmd/var_flags.h"
#include "internal/convert/command_flags.h"

namespace tolvo::cli::cmd {

// How a command's flag parsing ended when it did not go on.
struct FlagStop {
    bool help = false;    // "-h" or "-help"
    std::string message;  // the parser's message (empty for help)
};

// Parses the flags without printing; nothing when the command goes on.
std::optional<FlagStop> parseQuietly(convert::FlagSet& flags, const std::vector<std::string>& args);

// "Usage: ...\n\nInput: ...\n\nFlags:\n" and the flag list: the usage text of a command.
std::string commandUsage(const std::string& usageLine, const convert::FlagSet& flags);

// Parses a command's flags: "-h"/"-help" print `usage` (exit 0); a bad flag
// or a --var without "=" prints the message, `usage` and "Error: <message>"
// (exit 2). With `vars`, the values of the "var" flag are collected there.
// Nothing when the command goes on.
std::optional<int> parseCommandFlags(convert::FlagSet& flags, const std::vector<std::string>& args,
                                     const std::string& usage, std::ostream& err, VarFlags* vars = nullptr);

}  // namespace tolvo::cli::cmd
