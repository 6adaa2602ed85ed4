/*
 * Checks that resultLine, which writes a result directly, gives the same bytes as jsonLine over
 * the value from toJson. Seven texts are rotated through the fields of seven records, and
 * remainders of the loop index decide which optional members are set. The expected side is
 * computed, so a change of format must be made in both ways of writing.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "internal/output/json_text.h"
#include "internal/output/run_event_json.h"
#include "internal/runner/runner.h"

namespace {

using namespace tolvo::cli;
using runner::RequestResult;
using runner::TestResult;

// The result line written straight from the record is the line of its JSON value, for texts
// that need every kind of escape and for every optional member present or not.
TEST(ResultLine, IsTheLineOfTheResultsJsonValue) {
    // The explicit length of 14 keeps the text after the NUL.
    const std::vector<std::string> texts = {
        "",
        "plain text / with: punctuation",
        "quote \" backslash \\ markup <a href='x'>&amp;</a>",
        "controls \x01\x1f\t\r\n\b\f and DEL \x7f",
        "utf-8 caf\xc3\xa9 \xe2\x80\xa8 \xe2\x80\xa9 \xf0\x9f\x98\x80",
        "invalid \xff\xfe utf-8 \xc3",
        std::string("a NUL \0 inside", 14),
    };
    std::vector<RequestResult> results;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        RequestResult r;
        r.Index = static_cast<int>(i * 1000);
        r.ID = texts[i];
        r.Name = texts[(i + 1) % texts.size()];
        r.Method = "GET";
        r.URL = "http://h/" + texts[(i + 2) % texts.size()];
        // From the second record on this exceeds 32 bits, so a narrower integer on either side
        // would show.
        r.ResponseTime = static_cast<long long>(i) * 12345678901LL;
        r.ResponseSize = static_cast<long long>(i);
        r.Timestamp = "2025-03-01T09:05:07Z";
        if (i % 2) r.StatusCode = 200 + static_cast<int>(i);
        // Together with the status on odd indices this covers each mix: both at 1, status alone at
        // 3 and 5, error alone at 4, neither at 0, 2 and 6. At 4 the error text is empty but set.
        if (i % 3 == 1) {
            r.Error = texts[(i + 3) % texts.size()];
            r.ErrorName = texts[(i + 4) % texts.size()];
            r.NotSent = i % 2 == 0;
        }
        if (i % 2 == 0) r.BodyTruncated = true;
        // Zero to three tests per record, with durations small and large enough to test how
        // exponents are written.
        for (std::size_t t = 0; t < i % 4; ++t)
            r.Tests.push_back(TestResult{texts[(i + t) % texts.size()], t % 2 == 0,
                                         t == 1 ? std::optional<std::string>(texts[i]) : std::nullopt,
                                         t == 0 ? 0.000012345 : 1e21 * static_cast<double>(t)});
        if (i % 3 == 2)
            r.Variables = std::map<std::string, std::string>{{texts[i], texts[(i + 4) % texts.size()]}, {"z", "1"}};
        if (i % 4 == 3) r.ScriptError = texts[(i + 5) % texts.size()];
        results.push_back(std::move(r));
    }
    RequestResult nothing;
    // JSON has no NaN, so both ways must agree on what stands in for it.
    nothing.Tests.push_back(TestResult{"nan", false, std::nullopt, std::numeric_limits<double>::quiet_NaN()});
    results.push_back(nothing);

    for (const auto& r : results) EXPECT_EQ(resultLine(r), jsonLine(toJson(r))) << r.Index;
}

}  // namespace
