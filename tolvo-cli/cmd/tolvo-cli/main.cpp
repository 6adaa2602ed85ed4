#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "common/jsc/process_options.h"
#include "internal/cmd/dispatch.h"

namespace {

// A terminal (a character device) or a standard input whose state cannot be read.
bool inputIsInteractive() {
    struct stat st {};
    return ::fstat(STDIN_FILENO, &st) != 0 || S_ISCHR(st.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
    tolvo::jsc::setProcessOptions();  // before any thread exists
    const std::vector<std::string> args(argv + 1, argv + argc);
    tolvo::cli::convert::CommandContext ctx{std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) == 1,
                                            isatty(STDERR_FILENO) == 1};
    const int code = tolvo::cli::cmd::dispatch(args, ctx, inputIsInteractive());
    std::cout.flush();
    return code;
}
