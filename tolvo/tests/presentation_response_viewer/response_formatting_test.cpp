#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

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
    ResponseTypeDetector::detectType(QStringLiteral("   "));
    EXPECT_EQ(ResponseTypeDetector::cacheSize(), 0);
    for (int i = 0; i < 100; ++i) ResponseTypeDetector::detectType(QStringLiteral("[%1]").arg(i));
    EXPECT_EQ(ResponseTypeDetector::cacheSize(), 100);
    ResponseTypeDetector::detectType(QStringLiteral("[new]"));
    EXPECT_EQ(ResponseTypeDetector::cacheSize(), 51);
    ResponseTypeDetector::detectType(QString(10001, u'a'));
    EXPECT_EQ(ResponseTypeDetector::cacheSize(), 51);
}

TEST(ResponseFormattingTest, JsonIsReindentedAndAnythingBrokenComesBackAsItWas) {
    EXPECT_EQ(response_formatting::beautifyContent(q("{\"b\":1,\"a\":[true]}"), q("json")),
              q("{\n  \"b\": 1,\n  \"a\": [\n    true\n  ]\n}"));
    EXPECT_EQ(response_formatting::beautifyContent(q("{\"b\":1,"), q("JSON")), q("{\"b\":1,"));
    EXPECT_EQ(response_formatting::beautifyContent(q("a  b"), q("Javascript")), q("a  b"));
}

TEST(ResponseFormattingTest, TagsGoOnePerLineAtTheirDepth) {
    EXPECT_EQ(response_formatting::formatXmlHtml(q("<a><b/><c>x</c></a>")), q("<a>\n  <b/>\n  <c>x</c>\n</a>"));
    EXPECT_EQ(response_formatting::formatXmlHtml(q("<?xml version=\"1.0\"?><r/>")), q("<?xml version=\"1.0\"?>\n<r/>"));
    EXPECT_EQ(response_formatting::formatXmlHtml(q("</a></b><c>")), q("</a>\n</b>\n<c>"));
    QString deep;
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
    EXPECT_TRUE(response_formatting::splitLongLines(QString(7000, u'y') + u'\n').endsWith(q("y\n")));
    EXPECT_FALSE(response_formatting::splitLongLines(QString(7000, u'y') + u'\n').endsWith(q("\n\n")));
}

TEST(ResponseFormattingTest, TheFileRouteLeavesNoFilesAndNoLongLines) {
    QTemporaryDir dir;
    QString body = q("[");
    while (body.size() < 600000) body += q("{\"k\":\"") + QString(20, u'v') + q("\"},");
    body.chop(1);
    body += q("]");
    const QString out = response_formatting::beautifyViaFiles(body, q("JSON"), dir.path());
    EXPECT_TRUE(out.startsWith(q("[\n  {\n    \"k\": ")));
    for (const QString& line : out.split(u'\n')) ASSERT_LE(line.size(), 5000);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(response_formatting::beautifyViaFiles(q("[1]"), q("JSON"), q("/nonexistent/dir")), q("[1]"));
}

}  // namespace
}  // namespace tolvo
