#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "common/json/bounded_json.h"
#include "internal/config/json_decode.h"
#include "internal/config/request_text.h"

namespace {

using namespace tolvo::cli::config;

// What the JSON library and the decoder make of a request's text: the record, or that it fails.
std::optional<Request> byTheDecoder(const std::string& text) {
    try {
        return jsondecode::readRequest(
            jsondecode::objectOf(tolvo::common::parseJson<nlohmann::json>(text), "requests"));
    } catch (const nlohmann::json::exception&) {
    } catch (const jsondecode::DecodeError&) {
    } catch (const jsondecode::RequestShapeError&) {
    }
    return std::nullopt;
}

// The reader read straight from the text gives what the decoder gives, or leaves it to the decoder.
void expectAlike(const std::string& text) {
    const auto direct = readRequestText(text);
    if (!direct) return;
    const auto decoded = byTheDecoder(text);
    ASSERT_TRUE(decoded) << "read a text the decoder refuses: " << text;
    EXPECT_EQ(*direct, *decoded) << text;
}

// The shapes the desktop application and the bench write are read straight; each reads as the
// decoder reads it.
TEST(RequestText, ReadsTheWritersShapesAsTheDecoderDoes) {
    const std::string taken[] = {
        R"({"method":"GET","url":"http://x/"})",
        R"({"id":"req_1","name":"item 1","method":"GET","url":"http://127.0.0.1:1/items/1",
            "headers":[{"key":"Accept","value":"application/json","enabled":true}],
            "postscript":"lumo.test('ok', () => lumo.expect(lumo.response.status).toBe(200));\n"})",
        R"({"id":"r","name":"n","folderId":"f","folderPath":["a","f"],"variables":{"v":"1","w":""},
            "method":"POST","url":"u","headers":[{"key":"h","value":"v","enabled":true},{"key":"","enabled":false}],
            "parameters":[{"key":"q","value":"","enabled":true,"flag":true}],
            "body":{"type":"raw","content":"c","contentType":"text/plain"},
            "auth":{"type":"aws_v4","accessKey":"a","secretKey":"s","region":"r","service":"x","sessionToken":"t"},
            "prescript":"a","postscript":"b","timeout":2.5,"receiveTimeout":1.5,"followRedirects":true})",
        R"({"name":"esc \"q\" \\ \/ \b\f\n\r\t \u00e9 \ud834\udd1e \u0000 é€𝄞","method":"GET","url":"u"})",
        R"( { "method" : "GET" , "url" : "u" , "body" : null , "auth" : null , "timeout" : null } )",
        R"({"method":"GET","url":"u","extra":{"deep":[1,2.5e3,-0,true,false,null,"s",{"k":[]}]},"x":"y"})",
        R"({"method":"GET","url":"u","headers":[{"key":"a","value":"b","enabled":false,"flag":true,"id":7}]})",
        R"({"method":"GET","url":"u","body":{"type":"graphql","content":"{\"query\":\"{a}\"}"}})",
        R"({"method":"GET","url":"u","body":{}, "auth":{"type":"bearer","token":"t","extra":1}})",
        R"({"method":"GET","url":"u","timeout":0})",
        R"({"method":"GET","url":"u","timeout":-0})",
        R"({"method":"GET","url":"u","timeout":30})",
        R"({"method":"GET","url":"u","timeout":9007199254740993})",
        R"({"method":"GET","url":"u","timeout":18446744073709551615})",
        R"({"method":"GET","url":"u","timeout":1e2})",
        R"({"method":"GET","url":"u","timeout":0.1})",
        R"({"\u006dethod":"GET","url":"u"})",
        R"({})",
    };
    for (const auto& text : taken) {
        EXPECT_TRUE(readRequestText(text)) << text;
        expectAlike(text);
    }
}

// What the decoder's own rules decide goes to the decoder: keys in other letter cases (the first
// in key order wins), a field given twice (the last wins), values of the wrong type and a body
// field of no known kind (errors with their texts), text that is no JSON or no valid UTF-8.
TEST(RequestText, LeavesToTheDecoderWhatItsRulesDecide) {
    const std::string declined[] = {
        R"({"METHOD":"get","url":"u"})",
        R"({"URL":"a","url":"b","method":"GET"})",
        R"({"url":"a","url":"b","method":"GET"})",
        R"({"url":"a","method":"GET","variables":{"v":"1","v":"2"}})",
        R"({"url":"a","method":"GET","variables":{"v":null}})",
        R"({"url":"a","method":"GET","headers":[{"Key":"a"}]})",
        R"({"url":"a","method":"GET","headers":[null]})",
        R"({"url":"a","method":"GET","headers":{}})",
        R"({"url":"a","method":"GET","folderPath":["a",null]})",
        R"({"url":1,"method":"GET"})",
        R"({"url":"a","method":"GET","timeout":"5"})",
        R"({"url":"a","method":"GET","timeout":1e400})",
        R"({"url":"a","method":"GET","followRedirects":1})",
        R"({"url":"a","method":"GET","body":{"mode":"raw","raw":"x"}})",
        R"({"url":"a","method":"GET","body":{"type":"raw","raw":null}})",
        R"({"url":"a","method":"GET","body":"text"})",
        R"({"url":"a","method":"GET","name":"\ud800"})",
        R"({"url":"a","method":"GET","name":"\udc00\ud800"})",
        R"({"url":"a","method":"GET","timeout":01})",
        R"({"url":"a","method":"GET"} x)",
        R"({"url":"a","method":"GET",})",
        "{\"url\":\"a\",\"method\":\"GET\",\"name\":\"\t\"}",
        "{\"url\":\"a\xff\",\"method\":\"GET\"}",
        R"({"url":"a","x":)" + std::string(40, '[') + std::string(40, ']') + "}",
        "[]",
        "",
    };
    for (const auto& text : declined) {
        EXPECT_FALSE(readRequestText(text)) << text;
        expectAlike(text);
    }
}

// Requests pieced together at random from keys, values and separators of every kind read as the
// decoder reads them wherever the reader takes them; and it takes a good share of them.
TEST(RequestText, RequestsPiecedTogetherAtRandomReadAsTheDecoderReadsThem) {
    const std::vector<std::string> keys = {"id",      "name",      "folderId",   "folderPath", "variables",
                                           "method",  "url",       "headers",    "parameters", "body",
                                           "auth",    "prescript", "postscript", "timeout",    "followRedirects",
                                           "URL",     "Method",    "x",          "key",        "value",
                                           "enabled", "flag",      "type",       "content",    "contentType",
                                           "token",   "Type",      "\\u0075rl"};
    const std::vector<std::string> scalars = {
        R"("")", R"("a")", R"("é€")", R"("\n\"\\")", R"("\u00e9")", R"("\ud834\udd1e")",    R"("\ud834")", "0",
        "-0",    "1",      "2.5",     "1e3",         "-1",          "12345678901234567890", "true",        "false",
        "null",  "01",     "1.",      "\"a\tb\"",    "\"\xc3\""};
    std::mt19937 random(81);
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    const auto space = [&] { return random() % 4 == 0 ? std::string(" \n") : std::string(); };
    std::function<std::string(int)> value = [&](int depth) -> std::string {
        const unsigned kind = depth > 3 ? 0 : random() % 6;
        if (kind <= 2) return pick(scalars);
        std::string out = kind == 3 ? "[" : "{";
        const unsigned n = random() % 4;
        for (unsigned i = 0; i < n; ++i) {
            if (i) out += "," + space();
            if (kind != 3) out += "\"" + pick(keys) + "\":" + space();
            out += value(depth + 1);
        }
        return out + (kind == 3 ? "]" : "}");
    };
    int read = 0;
    constexpr int kTexts = 20000;
    for (int t = 0; t < kTexts; ++t) {
        std::string text = "{" + space();
        const unsigned n = 1 + random() % 6;
        for (unsigned i = 0; i < n; ++i) {
            if (i) text += "," + space();
            text += "\"" + pick(keys) + "\"" + space() + ":" + value(1);
        }
        text += "}";
        if (random() % 10 == 0) text.erase(random() % text.size(), 1);
        if (readRequestText(text)) ++read;
        expectAlike(text);
        if (HasFailure()) break;
    }
    EXPECT_GT(read, kTexts / 50);
}

}  // namespace
