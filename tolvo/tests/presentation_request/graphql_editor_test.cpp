/*
 * Exercises the GraphQL body editor at two levels: the insertion and filter rules as plain
 * functions, and the whole widget driven by simulated keys and clicks. Edits in the query or
 * variables text wait on timers of a fake clock, first for completions and later for the report of
 * the changed body, so a test must advance the clock before it looks at either. Reports are
 * collected in a list and are not fed back to the editor unless a test does so. The schema is
 * handed over separately from the body, and completions and the explorer depend on it.
 */
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "core/event_loop.h"
#include "features/graphql/data/graphql_introspection_service.h"
#include "presentation/common/environment_variable_code_forge_editor.h"
#include "presentation/request/graphql_editor.h"
#include "presentation/widgets/common_views.h"
#include "testing/fake_clock.h"
#include "testing/graphql_server.h"
#include "tests/presentation_widgets/widget_fixture.h"

namespace tolvo::testing {
namespace {

using namespace std::chrono_literals;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The fake server's answer goes through the same reading code that the app uses, so a change in
// that code can also fail the editor tests here.
std::shared_ptr<const GraphQLSchema> testSchema() {
    return std::make_shared<const GraphQLSchema>(
        GraphQLIntrospectionService::schemaFromAnswer(testkit::GraphQLServer::schemaAnswer()));
}

TEST(GraphQLEditorRules, AFieldGoesInBeforeTheLastBraceOrIntoANewBlock) {
    struct Case {
        QString query, text;
        int caret;
    };
    // Carets are counted from the start of the new text and stand just after the name. In the last
    // case the closing brace is at 14, two blanks of indent follow the text before it, and "me"
    // fills 16 and 17, which gives 18. A text without any brace just gets the field on a new line.
    const Case cases[] = {
        {QString(), QStringLiteral("{\n  me\n}"), 6},
        {QStringLiteral("query"), QStringLiteral("query\n  me"), 10},
        {QStringLiteral("{ user { id } }"), QStringLiteral("{ user { id }   me\n}"), 18},
    };
    for (const auto& c : cases) {
        const auto inserted = insertFieldIntoQuery(c.query, QStringLiteral("me"));
        EXPECT_EQ(inserted.text, c.text) << c.query.toStdString();
        EXPECT_EQ(inserted.caret, c.caret) << c.query.toStdString();
    }
    // The caret follows the first occurrence of the name.
    EXPECT_EQ(insertFieldIntoQuery(QStringLiteral("{ users }"), QStringLiteral("user")).caret, 6);
}

TEST(GraphQLEditorRules, TheExplorerFilterMatchesNamesAndTypesInAnyCase) {
    const auto schema = testSchema();
    // Copies titles and field names into plain values, so that a mismatch can be compared and
    // printed as a whole.
    const auto titles = [](const std::vector<SchemaExplorerSection>& sections) {
        std::vector<std::pair<QString, QStringList>> out;
        for (const auto& s : sections) {
            QStringList names;
            for (const auto* f : s.fields) names << q(f->name);
            out.emplace_back(s.title, names);
        }
        return out;
    };
    using Shown = std::vector<std::pair<QString, QStringList>>;
    // An empty filter lists each section in full.
    EXPECT_EQ(titles(schemaExplorerSections(*schema, {})),
              (Shown{{QStringLiteral("Query"), {QStringLiteral("me"), QStringLiteral("user"), QStringLiteral("users")}},
                     {QStringLiteral("Mutation"), {QStringLiteral("rename")}}}));
    // "user" is only a type of the mutation's field: by type it is listed; a filter matching
    // nothing in a section hides that section.
    EXPECT_EQ(titles(schemaExplorerSections(*schema, QStringLiteral("USER"))),
              (Shown{{QStringLiteral("Query"), {QStringLiteral("me"), QStringLiteral("user"), QStringLiteral("users")}},
                     {QStringLiteral("Mutation"), {QStringLiteral("rename")}}}));
    EXPECT_EQ(titles(schemaExplorerSections(*schema, QStringLiteral("ren"))),
              (Shown{{QStringLiteral("Mutation"), {QStringLiteral("rename")}}}));
    EXPECT_TRUE(schemaExplorerSections(*schema, QStringLiteral("nothing")).empty());
}

// Holds one editor at a time together with the fake clock that serves as both its timers and its
// time.
class GraphQLEditorTest : public WidgetFixture {
protected:
    void TearDown() override {
        // The editor was given pointers to the theme manager and the clock, so it goes before the
        // base fixture is torn down. Deleting a null pointer is harmless when a test made none.
        delete editor;
        WidgetFixture::TearDown();
    }
    // The pointer is overwritten without deleting the old editor, so a test that wants a second
    // one deletes the first itself.
    GraphQLEditor* make(Body body) {
        editor = place(new GraphQLEditor({.theme = manager.get(), .timers = &clock, .clock = &clock}, std::move(body),
                                         [this](const Body& b) { reported.push_back(b); }),
                       QRect(0, 0, 900, 400));
        drainEvents();
        return editor;
    }
    CodeForgeEditor* query() const { return editor->queryEditor()->editor(); }

    FakeClock clock;
    GraphQLEditor* editor = nullptr;
    std::vector<Body> reported;
};

TEST_F(GraphQLEditorTest, FieldsOfTheSchemaAreOfferedInTheEditorsOwnListAndAPickCompletesTheWord) {
    make(Body{.type = BodyType::graphql});
    editor->setSchema(testSchema());
    auto* control = query()->control();
    control->setFocus();
    QTest::keyClicks(control, q("{ us"));
    EXPECT_FALSE(query()->isCompletionOpen()) << "the list waits for the completions of the new text";
    clock.advance(150ms);
    std::vector<QString> labels;
    for (const auto& item : editor->completionItems()) labels.push_back(item.label);
    // Labels are the field name, two blanks and the type as GraphQL writes it. "me" is missing
    // because it does not start with "us".
    EXPECT_EQ(labels, (std::vector<QString>{QStringLiteral("user  User"), QStringLiteral("users  [User!]!")}));
    ASSERT_TRUE(query()->isCompletionOpen());
    EXPECT_EQ(query()->completionShown(),
              (QStringList{QStringLiteral("user  User"), QStringLiteral("users  [User!]!")}));
    // The list is sized in characters, so the expected 280 pixels are divided by the average
    // character width of the font in use.
    EXPECT_EQ(query()->completionWidthInCharacters(), 280 / QFontMetrics(control->font()).averageCharWidth());

    // A character that ends the word closes the list; typing a word again reopens it.
    QTest::keyClick(control, Qt::Key_Space);
    drainEvents();
    EXPECT_FALSE(query()->isCompletionOpen());
    QTest::keyClick(control, Qt::Key_Backspace);
    clock.advance(150ms);
    // Backspace restores "{ us", the very text that opened the list before, so what counts is the
    // kind of edit and not the text.
    EXPECT_FALSE(query()->isCompletionOpen()) << "only typing opens it";
    QTest::keyClicks(control, q("e"));
    clock.advance(150ms);
    ASSERT_TRUE(query()->isCompletionOpen());

    // Picked with the keyboard, the entry replaces the word before the caret; the list stays shut.
    QTest::keyClick(control, Qt::Key_Down);
    // Down moved the choice from "user" to "users". The pick replaces all of "use" and opens a
    // brace, since the type of users has fields of its own.
    QTest::keyClick(control, Qt::Key_Return);
    drainEvents();
    EXPECT_TRUE(query()->text().startsWith(q("{ users {"))) << query()->text().toStdString();
    EXPECT_FALSE(query()->isCompletionOpen());
    // Enough time for completions of the inserted text to arrive; they must not open the list
    // again.
    clock.advance(150ms);
    EXPECT_FALSE(query()->isCompletionOpen());
    // Carries the clock past the report's delay, which is longer than the one for completions.
    clock.advance(300ms);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(q(reported.back().graphqlQuery), query()->text());
    control->undo();
    EXPECT_EQ(query()->text(), q("{ use")) << "the pick is one undoable edit";

    // Without a schema nothing is offered.
    editor->setSchema(nullptr);
    EXPECT_TRUE(editor->completionItems().empty());
    // Visibility is asked relative to the editor, so the answer does not depend on whether the
    // window itself is shown.
    EXPECT_FALSE(editor->explorerButton()->isVisibleTo(editor));
}

// Both editors changed within one report's delay: the body that comes back after the first report
// arrives only after the second report was made, which must still carry the first one's text.
TEST_F(GraphQLEditorTest, EditsOfBothTextsReportedBeforeTheBodyComesBackKeepEachOther) {
    make(Body{.type = BodyType::graphql, .graphqlQuery = "{ a }", .graphqlVariables = "{}"});
    auto* queryControl = query()->control();
    queryControl->setFocus();
    QTest::keyClick(queryControl, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(queryControl, q(" b"));
    // Less than a report's delay, so the query's change is still waiting when the variables
    // change.
    clock.advance(100ms);
    auto* variablesControl = editor->variablesEditor()->editor()->control();
    variablesControl->setFocus();
    // Pasting brings the variables in as a single edit instead of one for each key.
    QApplication::clipboard()->setText(q("{\"n\":1}"));
    QTest::keyClick(variablesControl, Qt::Key_V, Qt::ControlModifier);
    clock.advance(300ms);
    // Each text makes its own report, and the two are not merged into one.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0].graphqlQuery, "{ a } b");
    EXPECT_EQ(reported[1].graphqlQuery, "{ a } b") << "the second report undid the first";
    EXPECT_EQ(reported[1].graphqlVariables, "{\"n\":1}");

    // A body given back late, from before the variables' report, does not undo them either.
    editor->setBody(reported[0]);
    // This edit touches the query only, so the report shows which variables the editor took as its
    // base after the stale body.
    QTest::keyClick(queryControl, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(queryControl, q(" c"));
    clock.advance(300ms);
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported[2].graphqlQuery, "{ a } b c");
    EXPECT_EQ(reported[2].graphqlVariables, "{\"n\":1}");
}

TEST_F(GraphQLEditorTest, TheExplorerInsertsAFieldAndTheFormatterAndVariablesPanelBehave) {
    make(Body{.type = BodyType::graphql, .graphqlQuery = "{me{id}}", .graphqlVariables = "{\"a\": 1}"});
    EXPECT_EQ(query()->text(), q("{me{id}}"));
    // The caret starts at 0, which matters below: the explorer's field still goes before the last
    // brace and not at the caret.
    EXPECT_EQ(query()->caretOffset(), 0);
    EXPECT_EQ(editor->variablesEditor()->editor()->text(), q("{\"a\": 1}"));

    editor->setSchema(testSchema());
    ASSERT_TRUE(editor->explorerButton()->isVisibleTo(editor));
    editor->explorerButton()->click();
    ASSERT_TRUE(editor->explorerFlyout());
    auto* content = editor->explorerContent();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->search()->placeholderText(), q("Search fields..."));
    QTest::keyClicks(content->search(), q("USERS"));
    // "USERS" matches the name users alone and no type, so the Mutation section disappears and the
    // remaining title carries the count of what is left.
    ASSERT_EQ(content->shown().size(), 1u);
    EXPECT_EQ(content->shown()[0].first, q("Query (1)"));
    // The clicked row leads to the same insertion rule that is tested above as a plain function.
    QTest::mouseClick(content->fieldRow(q("users")), Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(editor->explorerFlyout()) << "a chosen field closes the flyout";
    EXPECT_EQ(query()->text(), q("{me{id}  users\n}"));
    clock.advance(300ms);
    EXPECT_EQ(reported.back().graphqlQuery, "{me{id}  users\n}");
    EXPECT_EQ(reported.back().graphqlVariables, "{\"a\": 1}") << "the body given is the base of a report";

    // Unindented text makes the formatter's work visible: two blanks for each open brace.
    query()->setContent(q("query {\nusers {\nid\n}\n}"));
    editor->formatButton()->click();
    EXPECT_EQ(query()->text(), q("query {\n  users {\n    id\n  }\n}"));
    clock.advance(300ms);
    EXPECT_EQ(reported.back().graphqlQuery, "query {\n  users {\n    id\n  }\n}");

    editor->hideVariablesButton()->click();
    EXPECT_TRUE(editor->variablesHidden());
    EXPECT_FALSE(editor->variablesColumn()->isVisibleTo(editor));
    EXPECT_TRUE(editor->showVariablesButton()->isVisibleTo(editor));
    editor->showVariablesButton()->click();
    // Hiding the panel keeps its text, so showing it again brings back the same variables.
    EXPECT_EQ(editor->variablesEditor()->editor()->text(), q("{\"a\": 1}"));

    // A blank query is not formatted.
    delete editor;
    // Drops the first editor's reports, so the final check speaks for the new one only.
    reported.clear();
    make(Body{.type = BodyType::graphql, .graphqlQuery = "   "});
    editor->formatButton()->click();
    clock.advance(300ms);
    EXPECT_EQ(query()->text(), q("   "));
    EXPECT_TRUE(reported.empty());
}

}  // namespace
}  // namespace tolvo::testing
