#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "internal/convert/parse_result.h"

namespace tolvo::cli::convert {

// The streams a command works on: standard input, output for results only,
// and error output for messages.
struct CommandContext {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inputIsTerminal = false;
    bool errorIsTerminal = false;  // colours of the human forms go only to a terminal

    // Whether messages on `err` may carry colours: a terminal, and NO_COLOR not set.
    bool errorColours() const;
};

// Reads at most `limit` bytes of the stream; more input is not read.
Result<std::string> readLimited(std::istream& in, std::size_t limit);
// Reads the whole stream, refusing more than kMaxInputBytes.
Result<std::string> readAllBounded(std::istream& in);
// Reads a whole file (refusing one larger than `limit`).
Result<std::string> readFileLimited(const std::string& path, std::size_t limit);

// All of standard input (at most kMaxInputBytes); on failure prints
// "Error reading stdin: %s" and holds nothing.
std::optional<std::string> readStdinOrReport(CommandContext& ctx);

// The input of convert and analyze: the file named by the first argument,
// or else standard input unless it is a terminal (then `usage` is printed).
// Holds the exit code when reading failed.
std::variant<std::string, int> readConversionInput(const std::vector<std::string>& arguments, CommandContext& ctx,
                                                   const char* usage);

}  // namespace tolvo::cli::convert
