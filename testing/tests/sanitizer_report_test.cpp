// A program of the tree whose sanitizer reports leaves the whole report in the crash ledger, beside
// its line there, wherever its standard error went: a test that ran it as a child and kept its
// output to itself hides nothing from the suite's runner, which prints each report whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/process.h"
#include "testing/temp_dir.h"

namespace tolvo::testkit {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(SanitizerReport, TheWholeReportOfAChildGoesIntoTheLedgerBesideItsLine) {
    if (!kSanitized) GTEST_SKIP() << "only a sanitized build reports";
    struct Case {
        const char* what;
        const char* error;       // the report's first line
        const char* stackFrame;  // a frame of our program in it
        const char* summary;
        const char* afterSummary;  // what the sanitizer prints after its summary, if anything
    };
    for (const Case& c : {
             Case{"leak", "ERROR: LeakSanitizer: detected memory leaks", "loseABlockOnPurpose",
                  "SUMMARY: AddressSanitizer: 4242 byte(s) leaked in 1 allocation(s).", nullptr},
             Case{"use-after-free", "ERROR: AddressSanitizer: heap-use-after-free", "readAFreedBlockOnPurpose",
                  "SUMMARY: AddressSanitizer: heap-use-after-free", "Shadow bytes around the buggy address"},
         }) {
        SCOPED_TRACE(c.what);
        TempDir ledger;
        ProcessOptions options;
        options.env["TOLVO_CRASH_LEDGER"] = ledger.path().string();
        const auto result = runProcess({TOLVO_SANITIZER_REPORTER, c.what}, options);
        EXPECT_NE(result.exitCode, 0);
        std::string line, report;
        for (const auto& entry : std::filesystem::directory_iterator(ledger.path())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("crash-")) line = readFile(entry.path());
            if (name.starts_with("report-")) {
                report = readFile(entry.path());
                EXPECT_TRUE(std::filesystem::exists(ledger.path() / ("crash-" + name.substr(7)))) << name;
            }
        }
        EXPECT_NE(line.find("tolvo_sanitizer_reporter (pid "), std::string::npos) << line;
        EXPECT_NE(line.find(c.summary), std::string::npos) << line;
        // The whole report, from its first line through the stack to its summary and past it.
        const auto error = report.find(c.error);
        const auto frame = report.find(c.stackFrame);
        const auto summary = report.find(c.summary);
        ASSERT_NE(error, std::string::npos) << report;
        EXPECT_NE(frame, std::string::npos) << report;
        ASSERT_NE(summary, std::string::npos) << report;
        EXPECT_LT(error, frame);
        EXPECT_LT(frame, summary);
        if (c.afterSummary) {
            EXPECT_NE(report.find(c.afterSummary, summary), std::string::npos) << report;
        }
        // Standard error still has it all, as before.
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.summary), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace tolvo::testkit
