#include <cstdio>
#include <string_view>

#include "internal/config/version.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--version" || arg == "-version") {
            std::printf("tolvo-cli %.*s\n", static_cast<int>(tolvo::cli::kVersion.size()), tolvo::cli::kVersion.data());
            return 0;
        }
    }
    std::fprintf(stderr, "Error: unknown command\n");
    return 2;
}
