#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#include "internal/config/version.h"
#include "internal/convert/commands.h"

namespace {

using Command = int (*)(const std::vector<std::string>&, tolvo::cli::convert::CommandContext&);

struct CommandEntry {
    std::string_view name;
    Command run;
};

constexpr CommandEntry kCommands[] = {
    {"convert", tolvo::cli::convert::runConvert},
    {"analyze", tolvo::cli::convert::runAnalyze},
    {"parse-curl", tolvo::cli::convert::runParseCurl},
    {"export-curl", tolvo::cli::convert::runExportCurl},
    {"export-tolvo", tolvo::cli::convert::runExportTolvo},
    {"export-tolvo-env", tolvo::cli::convert::runExportTolvoEnv},
};

int printVersion() {
    std::printf("tolvo-cli %.*s\n", static_cast<int>(tolvo::cli::kVersion.size()), tolvo::cli::kVersion.data());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty()) {
        for (const auto& entry : kCommands) {
            if (args.front() != entry.name) continue;
            tolvo::cli::convert::CommandContext ctx{std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) == 1};
            const int code = entry.run({args.begin() + 1, args.end()}, ctx);
            std::cout.flush();
            return code;
        }
    }
    for (const auto& arg : args) {
        if (arg == "--version" || arg == "-version") return printVersion();
    }
    std::fprintf(stderr, "Error: unknown command\n");
    return 2;
}
