/*
 * Pins the size of the script template catalogue, its split between the two pickers, the search
 * within a category, and that the snippets parse. The tests query the static catalogue directly;
 * the last one also passes its code through the script engine.
 */
#include <gtest/gtest.h>

#include "features/scripts/data/models/script_templates.h"
#include "features/scripts/domain/services/script_engine/script_engine.h"

namespace tolvo {
namespace {

using Cat = ScriptTemplateCategory;

TEST(ScriptTemplates, PickersOfferTheirShareOfTheCatalogue) {
    EXPECT_EQ(ScriptTemplates::all().size(), 49u);
    // 33 + 27 is 60 against a catalogue of 49, so at least 11 templates appear in both pickers.
    EXPECT_EQ(ScriptTemplates::getByType(ScriptTemplateType::preRequest).size(), 33u);
    EXPECT_EQ(ScriptTemplates::getByType(ScriptTemplateType::postResponse).size(), 27u);
    EXPECT_EQ(ScriptTemplates::getCategoriesForType(ScriptTemplateType::preRequest),
              (std::vector{Cat::variables, Cat::request, Cat::authentication, Cat::utilities, Cat::console}));
    EXPECT_EQ(ScriptTemplates::getCategoriesForType(ScriptTemplateType::postResponse),
              (std::vector{Cat::variables, Cat::response, Cat::testing, Cat::utilities, Cat::console}));
}

TEST(ScriptTemplates, SearchIgnoresCase) {
    // The title found does not contain the search text, so matching looks beyond the title.
    const auto request = ScriptTemplates::matching(ScriptTemplateType::preRequest, Cat::request, "BEARER");
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(request[0].title, "Set Authorization Header");
    EXPECT_TRUE(ScriptTemplates::matching(ScriptTemplateType::preRequest, Cat::variables, "bearer").empty());
    EXPECT_EQ(ScriptTemplates::matching(ScriptTemplateType::preRequest, Cat::authentication, "bearer").size(), 4u);
}

// Every snippet is code the engine runs without a syntax error.
TEST(ScriptTemplates, SnippetsParse) {
    const QuickJSScriptEngine engine;
    auto context =
        ScriptExecutionContext::forPostScript({}, 1, {}, ResponseForScript{200, "OK", {}, "{}", 1, 2}, {1, 2, 3});
    for (const auto& t : ScriptTemplates::all()) {
        // The snippet sits in a function that is not called, so it is parsed but not run. A syntax
        // error stops the whole script from compiling, so the catch cannot hide it. The line break
        // before the closing brace keeps a trailing line comment in the snippet from swallowing
        // that brace.
        const std::string guarded = "try { (function () {\n" + t.code + "\n}); } catch (e) {}";
        const auto r = engine.executePostScript(guarded, context, std::chrono::seconds(5));
        EXPECT_FALSE(r.error) << t.id << ": " << r.error->message;
    }
}

}  // namespace
}  // namespace tolvo
