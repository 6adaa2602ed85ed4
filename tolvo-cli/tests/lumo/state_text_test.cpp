#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "internal/lumo/state_text.h"

namespace tolvo::cli::lumo {
namespace {

// What was taken, written out whole, so that a difference shows in the failure.
std::string shown(const std::optional<TakenState>& t) {
    if (!t) return "none";
    StateJson out = StateJson::object();
    out["unset"] = t->unset;
    out["modified"] = t->modified;
    out["kept"] = t->kept;
    if (t->tests) {
        StateJson tests = StateJson::array();
        for (const auto& r : *t->tests)
            tests.push_back({r.Name, r.Passed, r.Error ? StateJson(*r.Error) : StateJson(), r.Duration});
        out["tests"] = tests;
    }
    for (auto [name, part] : {std::pair{"request", &t->request},
                              {"bodyConfig", &t->bodyConfig},
                              {"auth", &t->auth},
                              {"parents", &t->parents}})
        if (*part) out[name] = **part;
    return out.dump(-1, ' ', false, StateJson::error_handler_t::replace);
}

// What the event parser's tree gives, as the reading falls back to it.
std::optional<TakenState> byEvents(const std::string& text, bool post) {
    const auto tree = readStateMembersByEvents(text, post);
    return tree ? std::optional<TakenState>(takenFromTree(*tree, post)) : std::nullopt;
}

// States as scripts leave them: the direct reader takes from each what the event parser's tree gives.
TEST(StateText, TheDirectReaderTakesWhatTheEventParserTakesFromWhatScriptsLeave) {
    const std::vector<std::string> states{
        R"({"consoleOutput":[],"modifiedVariables":{},"persistedVariables":{"runtime":{},"environment":{},"collection":{},"folder":{},"request":{}},"modifiedRequest":null,"modifiedBodyConfig":null,"modifiedAuth":null,"parentAuthModifications":{"collectionAuth":null,"folderAuth":null},"testResults":[{"name":"ok 1","passed":true,"error":null,"durationMs":0}],"unsetVariables":[],"error":null})",
        R"({"consoleOutput":[{"level":"log","message":"a \"b\" \\ \/ \b\f\n\r\t \u0000 \u001f é \ud83d\ude00 \u2028","timestamp":"2026-12-20T00:00:00.000Z"}],"modifiedVariables":{"num":1.5,"big":1e+21,"neg":-7,"zero":-0,"int":7,"huge":123456789012345678901234,"tiny":5e-324,"obj":{"a":[1,"b",{"c":null}]},"nul":null,"yes":true,"no":false,"text":"é\"\\"},"unsetVariables":["gone","\ud83d\ude00"],"testResults":[{"name":"t","passed":false,"error":"Expected 1 to be 2","durationMs":12},5,null,[]]})",
        R"({"modifiedRequest":{"url":"http://h/changed","method":"PUT","headers":{"X-A":"1","x-a":"2"},"queryParams":{"q":"v"},"removedHeaders":["Y"],"removedParams":["p"],"body":"{\"k\":1}"},"modifiedBodyConfig":{"bodyType":"raw","contentType":"json"},"modifiedAuth":{"authType":"bearer","authData":{"token":"t"}},"parentAuthModifications":{"collectionAuth":{"authType":"basic","authData":{"username":"u"}},"folderAuth":null},"testResults":[{"name":"not taken before a request"}]})",
        // A name given twice keeps its first place and its last value; blanks between tokens.
        " { \"modifiedVariables\" : { \"a\" : \"1\" , \"b\" : 2 , \"a\" : \"3\" } ,\n\t\"unsetVariables\" : [ ] , "
        "\"modifiedVariables\" : { \"c\" : [ 1 , 2 ] } } \r\n",
        R"({})",
        R"({"extra":{"deep":[[[{"a":[1,{"b":null}],"c":"}]\""}]]]},"error":{"message":"x"}})",
    };
    for (const bool post : {false, true})
        for (const auto& state : states) {
            const auto direct = readTakenStateDirectly(state, post);
            ASSERT_TRUE(direct) << state;
            EXPECT_EQ(shown(direct), shown(byEvents(state, post))) << state;
            EXPECT_EQ(shown(readTakenState(state, post)), shown(direct)) << state;
        }
}

// What the direct reader does not take goes to the event parser, which gives what it always gave
// (nothing for a text that is no JSON object).
TEST(StateText, WhatTheDirectReaderDeclinesIsReadByTheEventParser) {
    const std::vector<std::string> texts{
        R"({"unsetVariables":["\ud800"]})",          // a lone high surrogate
        R"({"unsetVariables":["\udc00x"]})",         // a lone low surrogate
        R"({"unsetVariables":["\ud83dx"]})",         // a high surrogate without its pair
        "{\"unsetVariables\":[\"a\x01\"]}",          // a control character in a text
        "{\"unsetVariables\":[\"\xC3\"]}",           // bytes that are no UTF-8
        R"({"unsetVariables":["\q"]})",              // no escape
        R"({"modifiedVariables":{"a":01}})",         // a leading zero
        R"({"modifiedVariables":{"a":1.}})",         // a fraction without digits
        R"({"modifiedVariables":{"a":-}})",          // a sign alone
        R"({"modifiedVariables":{"a":tru}})",        // a cut word
        R"({"modifiedVariables":{"a":"1"}} x)",      // more after the object
        R"({"modifiedVariables":{"a":"1"},})",       // a comma before the end
        R"({"modifiedVariables":{"a" "1"}})",        // no colon
        R"({"modifiedVariables":{"a":"1")",          // cut
        "\xEF\xBB\xBF{\"unsetVariables\":[\"a\"]}",  // a byte order mark
        R"([1,{"a":2}])",
        R"("text")",
        "null",
        "",
    };
    for (const bool post : {false, true})
        for (const auto& text : texts) {
            EXPECT_FALSE(readTakenStateDirectly(text, post)) << text;
            EXPECT_EQ(shown(readTakenState(text, post)), shown(byEvents(text, post))) << text;
        }
}

// Random states written by the JSON library, whole and cut or changed at one place: wherever the
// direct reader takes something, it is what the event parser's tree gives, and it takes every whole
// one.
TEST(StateText, TheDirectReaderAgreesWithTheEventParserOnRandomStates) {
    std::uint32_t seed = 11;
    const auto next = [&seed](std::uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    const std::vector<std::string> names{"unsetVariables",
                                         "modifiedVariables",
                                         "persistedVariables",
                                         "testResults",
                                         "modifiedRequest",
                                         "modifiedAuth",
                                         "consoleOutput",
                                         "error",
                                         "x",
                                         "environment",
                                         "request",
                                         "name",
                                         "passed",
                                         "durationMs"};
    const std::vector<std::string> texts{"",   "a",     "é", "\"", "\\", "\n", std::string(1, '\0'), "\xF0\x9F\x98\x80",
                                         "}]", "\u2028"};
    std::function<StateJson(int)> randomValue = [&](int depth) -> StateJson {
        switch (next(depth > 3 ? 6 : 8)) {
            case 0:
                return nullptr;
            case 1:
                return next(2) == 1;
            case 2:
                return static_cast<std::int64_t>(next(2000000)) - 1000000;
            case 3:
                return static_cast<double>(next(100000)) / 64.0;
            case 4:
            case 5:
                return texts[next(static_cast<std::uint32_t>(texts.size()))];
            case 6: {
                StateJson list = StateJson::array();
                for (std::uint32_t i = next(4); i > 0; --i) list.push_back(randomValue(depth + 1));
                return list;
            }
            default: {
                StateJson object = StateJson::object();
                for (std::uint32_t i = next(4); i > 0; --i)
                    object[names[next(static_cast<std::uint32_t>(names.size()))]] = randomValue(depth + 1);
                return object;
            }
        }
    };
    for (int round = 0; round < 500; ++round) {
        StateJson state = StateJson::object();
        for (std::uint32_t i = next(6); i > 0; --i)
            state[names[next(static_cast<std::uint32_t>(names.size()))]] = randomValue(0);
        std::string text = state.dump();
        const bool post = next(2) == 1;
        ASSERT_TRUE(readTakenStateDirectly(text, post)) << text;
        EXPECT_EQ(shown(readTakenStateDirectly(text, post)), shown(byEvents(text, post))) << text;
        if (text.size() < 2) continue;
        const auto at = next(static_cast<std::uint32_t>(text.size()));
        if (next(2) == 0)
            text.resize(at);
        else
            text[at] = "{}[]\",:\\0-e. x"[next(15)];
        if (const auto direct = readTakenStateDirectly(text, post)) {
            EXPECT_EQ(shown(direct), shown(byEvents(text, post))) << text;
        }
        EXPECT_EQ(shown(readTakenState(text, post)), shown(byEvents(text, post))) << text;
    }
}

}  // namespace
}  // namespace tolvo::cli::lumo
