/*
 * Checks how a response body is classified by its content, reindented, cut into lines and reported
 * as states. The first tests call the detector and the formatting functions directly with literal
 * bodies. The bloc tests send requests to one bloc in a temporary directory, wait for it through a
 * probe and read from the collected states which route the length chose. The detector's cache is
 * static and outlives a test, so the test that counts its entries clears it first.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "testing/bloc_probe.h"

#include "presentation/common/response_viewer/response_body_bloc.h"
#include "presentation/common/response_viewer/response_body_formatting.h"
#include "presentation/common/response_viewer/response_type_detector.h"

namespace tolvo {
namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

struct DetectCase {
    const char* name;
    const char* body;
    const char* label;
};

class DetectorTest : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectorTest, ClassifiesByContent) {
    EXPECT_EQ(ResponseTypeDetector::detectType(q(GetParam().body)), q(GetParam().label));
}

// Several cases sit on either side of a rule. A trailing comma makes a body invalid, yet the one
// with two keys still counts as JSON while the one with a single boolean falls back to Text. An
// arrow together with a return makes Javascript, an arrow alone does not.
INSTANTIATE_TEST_SUITE_P(
    Bodies, DetectorTest,
    ::testing::Values(
        DetectCase{"Empty", "", "Text"}, DetectCase{"Blank", " \n\t", "Text"}, DetectCase{"EmptyObject", "{}", "JSON"},
        DetectCase{"NumberArray", "[1, 2, 3]", "JSON"}, DetectCase{"OpenBraceOnly", "{\"a\": \"x\", \"b\": 1", "Text"},
        DetectCase{"BrokenButJsonLike", "{\"a\": \"x\", \"b\": 1,}", "JSON"},
        DetectCase{"BrokenWithOneBoolean", "{\"a\": true,}", "Text"},
        DetectCase{"WordFalseAlone", "it is false", "Text"}, DetectCase{"Doctype", "<!DocType HTML><p>x</p>", "HTML"},
        DetectCase{"XmlDeclaredHtml", "<?xml version=\"1.0\"?><html></html>", "HTML"},
        DetectCase{"XmlOneLine", "<root><child>x</child></root>", "XML"},
        DetectCase{"XmlOverLines", "<root>\n<child>\nx\n</child>\n</root>", "XML"},
        DetectCase{"ParagraphOnly", "<p> some text", "Text"}, DetectCase{"Script", "x => x;\nreturn 1", "Javascript"},
        DetectCase{"OneScriptSign", "a => b", "Text"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DetectorTest, TheCacheKeepsAHundredAndDropsTheOldestFifty) {
    ResponseTypeDetector::clearCacheForTests();
    // A blank body gets its answer without a cache entry, so the count starts from zero.
    ResponseTypeDetector::detectType(QStringLiteral("   "));
    EXPECT_EQ(ResponseTypeDetector::cacheSize(), 0);
    for (int i = 0; i < 100; ++i) ResponseTypeDetector::detectType(QStringLiteral("[%1]").arg(i));
    EXPECT_EQ(ResponseTypeDetector::cacheSize(), 100);
    // The 101st distinct body finds the cache full: fifty entries go and the new one comes in, 100
    // - 50 + 1 = 51.
    ResponseTypeDetector::detectType(QStringLiteral("[new]"));
    EXPECT_EQ(ResponseTypeDetector::cacheSize(), 51);
    // A body of 10,001 characters is not kept; otherwise the count would now be 52.
    ResponseTypeDetector::detectType(QString(10001, u'a'));
    EXPECT_EQ(ResponseTypeDetector::cacheSize(), 51);
}

TEST(ResponseFormattingTest, JsonIsReindentedAndAnythingBrokenComesBackAsItWas) {
    // The key b stays ahead of a: keys keep the order they came in and are not sorted.
    EXPECT_EQ(response_formatting::beautifyContent(q("{\"b\":1,\"a\":[true]}"), q("json")),
              q("{\n  \"b\": 1,\n  \"a\": [\n    true\n  ]\n}"));
    // The long number keeps its digits, 1e2 is not rewritten as 100, and the repeated key
    // survives. Reading the body into an ordinary map of doubles and writing it out again would
    // lose these.
    EXPECT_EQ(response_formatting::beautifyContent(q("{\"n\":12345678901234567890123,\"n\":1e2}"), q("json")),
              q("{\n  \"n\": 12345678901234567890123,\n  \"n\": 1e2\n}"));
    EXPECT_EQ(response_formatting::beautifyContent(q("{\"b\":1,"), q("JSON")), q("{\"b\":1,"));
    EXPECT_EQ(response_formatting::beautifyContent(q("a  b"), q("Javascript")), q("a  b"));
}

TEST(ResponseFormattingTest, TagsGoOnePerLineAtTheirDepth) {
    EXPECT_EQ(response_formatting::formatXmlHtml(q("<a><b/><c>x</c></a>")), q("<a>\n  <b/>\n  <c>x</c>\n</a>"));
    EXPECT_EQ(response_formatting::formatXmlHtml(q("<?xml version=\"1.0\"?><r/>")), q("<?xml version=\"1.0\"?>\n<r/>"));
    // Closing tags with nothing open must not take the depth below zero, so the opening tag after
    // them still starts at the margin.
    EXPECT_EQ(response_formatting::formatXmlHtml(q("</a></b><c>")), q("</a>\n</b>\n<c>"));
    QString deep;
    // With 102 tags opened, the closing one belongs at depth 101. The check asks for at least 200
    // spaces in front of it, two for a level.
    for (int i = 0; i < 102; ++i) deep += q("<a>");
    deep += q("</a>");
    EXPECT_TRUE(response_formatting::formatXmlHtml(deep).endsWith(QString(200, u' ') + q("</a>")));
}

TEST(ResponseFormattingTest, LongLinesAreCutAndALastLineFeedStays) {
    const QString cut = response_formatting::splitLongLines(QString(12000, u'x'));
    const QStringList lines = cut.split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 5000);
    EXPECT_EQ(lines[2].size(), 2000);
    // 7,000 characters become lines of 5,000 and 2,000. The feed at the end is kept once and gains
    // no empty line after it.
    EXPECT_TRUE(response_formatting::splitLongLines(QString(7000, u'y') + u'\n').endsWith(q("y\n")));
    EXPECT_FALSE(response_formatting::splitLongLines(QString(7000, u'y') + u'\n').endsWith(q("\n\n")));
}

TEST(ResponseFormattingTest, TheFileRouteLeavesNoFilesAndNoLongLines) {
    QTemporaryDir dir;
    QString body = q("[");
    while (body.size() < 600000) body += q("{\"k\":\"") + QString(20, u'v') + q("\"},");
    // The comma after the last item has to go, because invalid JSON would come back unformatted.
    body.chop(1);
    body += q("]");
    const QString out = response_formatting::beautifyViaFiles(body, q("JSON"), dir.path());
    EXPECT_TRUE(out.startsWith(q("[\n  {\n    \"k\": ")));
    for (const QString& line : out.split(u'\n')) ASSERT_LE(line.size(), 5000);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // Where the files cannot be written the body comes back as it was: formatted, it would have
    // line feeds.
    EXPECT_EQ(response_formatting::beautifyViaFiles(q("[1]"), q("JSON"), q("/nonexistent/dir")), q("[1]"));
}

// A JSON array of one string, `length` characters in all.
QString jsonOfLength(int length) {
    return q("[\"") + QString(length - 4, u'x') + q("\"]");
}

class ResponseBodyBlocTest : public ::testing::Test {
protected:
    // Declared before the bloc, which takes its path, so the directory is removed after the bloc
    // is gone.
    QTemporaryDir dir;
    ResponseBodyBloc bloc{dir.path()};
    testing::BlocProbe<ResponseBodyBloc> probe{bloc};

    // Runs one request to its end. The probe keeps its states across calls, so a test counts them
    // from its own beginning.
    void format(const QString& content, const char* type) {
        bloc.add(FormatResponseBody{content, q(type)});
        ASSERT_TRUE(probe.settle(20000));
    }
};

TEST_F(ResponseBodyBlocTest, TheLengthChoosesTheRoute) {
    // Up to 5,000 characters: formatted at once, no waiting state.
    format(jsonOfLength(5000), "JSON");
    ASSERT_EQ(probe.states().size(), 1U);
    EXPECT_FALSE(probe.states()[0].processing);
    EXPECT_TRUE(probe.last().formatted.startsWith(q("[\n  \"x")));
    // 5,001 characters: a worker, with the waiting state first.
    format(jsonOfLength(5001), "JSON");
    ASSERT_EQ(probe.states().size(), 3U);
    EXPECT_TRUE(probe.states()[1].processing);
    EXPECT_FALSE(probe.states()[2].processing);
    EXPECT_TRUE(probe.last().formatted.startsWith(q("[\n  \"x")));
    // One line of 500,000 characters stays one line on the worker; one more character takes the
    // file route, which cuts it into lines of 5,000 and leaves no file behind.
    format(QString(500000, u'x'), "Text");
    EXPECT_EQ(probe.last().formatted.count(u'\n'), 0);
    format(QString(500001, u'x'), "Text");
    // 100 full lines and one of a single character make 101 lines, with 100 feeds between them.
    EXPECT_EQ(probe.last().formatted.count(u'\n'), 100);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(ResponseBodyBlocTest, ALaterBodyWinsOverALateResultAndTheSameBodyIsNotFormattedAgain) {
    // At 6,008 characters this body goes to the worker, while the small one after it is formatted
    // at once, so the older result can arrive last.
    QString medium = q("{\"k\":\"") + QString(6000, u'v') + q("\"}");
    bloc.add(FormatResponseBody{medium, q("JSON")});
    bloc.add(FormatResponseBody{q("{\"small\":1}"), q("JSON")});
    ASSERT_TRUE(probe.settle(20000));
    EXPECT_EQ(probe.last().formatted, q("{\n  \"small\": 1\n}"));
    EXPECT_FALSE(probe.last().processing);
    // Looks at the whole sequence of states, since a late result shown briefly and then replaced
    // would not appear in the last one.
    for (const ResponseBodyState& s : probe.states()) EXPECT_FALSE(s.formatted.contains(u'v'));
    const int generation = probe.last().generation;
    format(q("{\"small\":1}"), "JSON");
    EXPECT_EQ(probe.last().generation, generation);
    // The same text under another type is a new request; as "Text" it stays as it came.
    format(q("{\"small\":1}"), "Text");
    EXPECT_EQ(probe.last().generation, generation + 1);
    EXPECT_EQ(probe.last().formatted, q("{\"small\":1}"));
    // Another text of the same length is new too.
    format(q("{\"small\":2}"), "Text");
    EXPECT_EQ(probe.last().generation, generation + 2);
    EXPECT_EQ(probe.last().formatted, q("{\"small\":2}"));
}

}  // namespace
}  // namespace tolvo
