#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <streambuf>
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

// Standard input read a block at a time, each read taking what the descriptor has: std::cin,
// kept in step with C's stdio, hands its reader one byte a call. Nothing else in the program
// reads standard input.
class DescriptorInput final : public std::streambuf {
protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        ssize_t n = 0;
        do {
            n = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return traits_type::eof();
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    char buffer_[64 * 1024];
};

}  // namespace

int main(int argc, char** argv) {
    tolvo::jsc::setProcessOptions();  // before any thread exists
    const std::vector<std::string> args(argv + 1, argv + argc);
    DescriptorInput stdinBuffer;
    std::istream in(&stdinBuffer);
    tolvo::cli::convert::CommandContext ctx{in, std::cout, std::cerr, isatty(STDIN_FILENO) == 1,
                                            isatty(STDERR_FILENO) == 1};
    const int code = tolvo::cli::cmd::dispatch(args, ctx, inputIsInteractive());
    std::cout.flush();
    return code;
}
