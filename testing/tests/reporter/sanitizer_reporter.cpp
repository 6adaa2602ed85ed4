// A program that gives its sanitizer something to report, for the tests of the crash ledger:
//   tolvo_sanitizer_reporter leak              a block lost at exit (LeakSanitizer)
//   tolvo_sanitizer_reporter use-after-free    a read of a freed block (AddressSanitizer)
// Each first prints a line on standard error, as a program does before its report.
#include <cstdio>
#include <cstring>

namespace {

void* kept = nullptr;

[[gnu::noinline]] void loseABlockOnPurpose() {
    kept = new char[4242];
    kept = nullptr;
}

[[gnu::noinline]] int readAFreedBlockOnPurpose() {
    auto* block = new char[64];
    std::memset(block, 7, 64);
    delete[] block;
    return *static_cast<volatile char*>(block + 8);
}

}  // namespace

int main(int argc, char** argv) {
    std::fputs("the program's own line\n", stderr);
    if (argc == 2 && std::strcmp(argv[1], "leak") == 0) {
        loseABlockOnPurpose();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "use-after-free") == 0) return readAFreedBlockOnPurpose();
    std::fputs("usage: tolvo_sanitizer_reporter leak|use-after-free\n", stderr);
    return 2;
}
