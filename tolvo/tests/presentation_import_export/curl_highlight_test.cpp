/*
 * Checks how cURL text is split into spans and how those spans are drawn. The helpers turn a list
 * of spans into one compact string, so that a table of commands can be compared with the classes
 * expected for them. That string leaves out white space, so a second test joins the spans of a
 * generated command and asks for the exact text back. The same test then compares the colours and
 * weights given to the classes, in the light and the dark look.
 */
#include <gtest/gtest.h>

#include "model/request_data.h"
#include "presentation/export_dialogs/curl_syntax_highlighter.h"
#include "services/export/curl_generator.h"
#include "testing/fake_clock.h"

namespace tolvo::testing {
namespace {

QString name(const CurlSpan& span) {
    // The kind decides first: a comment or plain span is named here and its type is not looked at,
    // so the switch below only meets token spans.
    if (span.kind == CurlSpan::Kind::comment) return QStringLiteral("comment");
    if (span.kind == CurlSpan::Kind::plain) return QStringLiteral("plain");
    switch (span.type) {
        case CurlTokenType::command:
            return QStringLiteral("command");
        case CurlTokenType::flag:
            return QStringLiteral("flag");
        case CurlTokenType::url:
            return QStringLiteral("url");
        case CurlTokenType::header:
            return QStringLiteral("header");
        case CurlTokenType::data:
            return QStringLiteral("data");
        case CurlTokenType::string:
            return QStringLiteral("string");
        case CurlTokenType::value:
            break;
    }
    // Reached through the break above. Returning after the switch gives every path a result.
    return QStringLiteral("value");
}

// "kind[text]" for every span but white space.
QString shape(const QString& text) {
    QStringList parts;
    // Plain spans are skipped, so white space that is lost or doubled does not show in this
    // string; only the joined text in the second test would reveal it.
    for (const auto& span : CurlSyntaxHighlighter::highlightCurl(text))
        if (span.kind != CurlSpan::Kind::plain) parts << name(span) + u'[' + span.text + u']';
    return parts.join(u' ');
}

TEST(CurlHighlightTest, TokensAreClassedByWhatTheyLookLike) {
    struct Case {
        const char* text;
        const char* shape;
    };
    // The class follows the look of a word, not the flag before it: 3.14 has a dot and is a url,
    // the quoted {"a":1} after -d is a header, and with 1.5 in it becomes data. An unclosed quote
    // is still one string up to the end.
    const Case cases[] = {
        {"curl \\\n  -X POST", "command[curl] value[\\] flag[-X] value[POST]"},
        {"CURL api.io 3.14 plain", "command[CURL] url[api.io] url[3.14] value[plain]"},
        {"echo curl", "value[echo] value[curl]"},
        {R"(curl -H "Accept: x" -d '{"a":1}' -d '{"a":1.5}' "https://a.io/x" 'hi there')",
         R"(command[curl] flag[-H] header["Accept: x"] flag[-d] header['{"a":1}'] flag[-d] data['{"a":1.5}'] )"
         R"(string["https://a.io/x"] string['hi there'])"},
        {R"(curl -d "<a/>" -d "a\"b c")", R"(command[curl] flag[-d] data["<a/>"] flag[-d] string["a\"b c"])"},
        {"  # Generated cURL command for GET https://a.io", "comment[  # Generated cURL command for GET https://a.io]"},
        {"curl a\\ b \"open", "command[curl] value[a\\ b] string[\"open]"},
        {"curl -d '{\"a\":\n  \"b\"}' x", "command[curl] flag[-d] header['{\"a\":] string[\"b\"] value[}'] value[x]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shape(QString::fromUtf8(c.text)), QString::fromUtf8(c.shape)) << c.text;
    }
}

TEST(CurlHighlightTest, TheSpansGiveBackTheCommandAndKeepTheirLook) {
    RequestData r;
    r.method = "POST";
    r.url = "https://api.io/{{path}}";
    r.headers = {Header{.key = "Accept", .value = "application/json"}};
    r.body.type = BodyType::raw;
    r.body.rawContent = "{\n  \"name\": \"A \\\"quoted\\\" value\",\n\t\"n\": 1.5\n}";
    auto options = CurlExportOptions{};
    options.includeComments = true;
    FakeClock clock;
    // Built by the real generator with comments on, so the text mixes a comment, escaped quotes, a
    // tab and line breaks, where a splitter could easily drop a character.
    const auto command = QString::fromStdString(CurlGenerator::generate(r, options, std::nullopt, {}, clock));
    QString joined;
    for (const auto& span : CurlSyntaxHighlighter::highlightCurl(command)) joined += span.text;
    EXPECT_EQ(joined, command);
    // Empty input gives one default span, not an empty list.
    EXPECT_EQ(CurlSyntaxHighlighter::highlightCurl({}), (std::vector<CurlSpan>{CurlSpan{}}));

    const CurlSpan value{.text = QStringLiteral("x"), .kind = CurlSpan::Kind::token, .type = CurlTokenType::value};
    const CurlSpan plain{.text = QStringLiteral(" "), .kind = CurlSpan::Kind::plain};
    for (bool dark : {false, true}) {
        EXPECT_EQ(CurlSyntaxHighlighter::colorOf(value, dark), CurlSyntaxHighlighter::colorOf(plain, dark));
        // A set drops duplicates, so 8 entries, from seven token types and the comment, prove that
        // no two share a colour.
        QSet<QRgb> colours;
        for (auto type : {CurlTokenType::command, CurlTokenType::flag, CurlTokenType::url, CurlTokenType::header,
                          CurlTokenType::data, CurlTokenType::string, CurlTokenType::value})
            colours.insert(CurlSyntaxHighlighter::colorOf({.kind = CurlSpan::Kind::token, .type = type}, dark).rgb());
        colours.insert(CurlSyntaxHighlighter::colorOf({.kind = CurlSpan::Kind::comment}, dark).rgb());
        EXPECT_EQ(colours.size(), 8) << "every class its own colour, dark " << dark;
    }
    EXPECT_EQ(CurlSyntaxHighlighter::weightOf({.kind = CurlSpan::Kind::token, .type = CurlTokenType::command}),
              QFont::Bold);
    EXPECT_EQ(CurlSyntaxHighlighter::weightOf({.kind = CurlSpan::Kind::token, .type = CurlTokenType::flag}),
              QFont::DemiBold);
}

}  // namespace
}  // namespace tolvo::testing
