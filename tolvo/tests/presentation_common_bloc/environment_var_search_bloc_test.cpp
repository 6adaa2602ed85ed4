/*
 * Checks how the variable options offered to inputs are gathered and combined. The first group
 * sends load events to the search bloc over a real repository and reads its states through a
 * probe; reads finish later, so each test waits for a state or for quiet before it compares. The
 * second group calls the functions that merge, collect and overlay options directly, without a
 * database or an event loop.
 */
#include <gtest/gtest.h>

#include <QThreadPool>
#include <algorithm>

#include "presentation/common/bloc/environment_var_search_bloc.h"
#include "testing/bloc_probe.h"
#include "tests/repository_environments/environment_fixture.h"

namespace tolvo::testing {
namespace {

QStringList names(const VariableOptions& options) {
    QStringList out;
    for (const auto& o : options) out << o.name;
    return out;
}

// The holder over the real repository of a real workspace database: environment 1 holds a
// shown, a secret, a hidden and a key-less variable; environment 2 one variable.
struct VarSearchTest : EnvironmentTest {
    // The repository belongs to the fixture, while the bloc wants a shared pointer. The empty
    // deleter keeps the last reference from deleting an object it does not own.
    std::shared_ptr<EnvironmentRepository> shared{&repo, [](EnvironmentRepository*) {}};
    std::int64_t dev = 0, prod = 0, hostId = 0;

    void SetUp() override {
        EnvironmentTest::SetUp();
        dev = repo.insertEnvironment("Dev", 1);
        prod = repo.insertEnvironment("Prod", 1);
        hostId = addVariable(dev, "host");
        repo.updateEnvironmentVariable(hostId, std::nullopt, std::nullopt, "init.test", "dev.test");
        const auto token = addVariable(dev, "token");
        repo.updateEnvironmentVariable(token, std::nullopt, "secret", std::nullopt, "s3cret");
        const auto hidden = addVariable(dev, "hidden");
        // A row without a stored flag takes a flag only on its second update.
        repo.updateEnvironmentVariable(hidden, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true);
        repo.updateEnvironmentVariable(hidden, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
        // An empty key cannot be referred to by name, so this row must not turn up among the
        // options.
        addVariable(dev, "");
        addVariable(prod, "region");
    }

    // A worker of a holder that is gone may still hold the last reference to a repository of the
    // test's own; it must be done before the database, cache and clock under it go.
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    // Null in any state but the loaded one. The result points into the bloc's current state and is
    // good until that changes, so a test that goes on to cause changes copies the options first.
    const VariableOptions* loaded(EnvironmentVarSearchBloc& bloc) {
        const auto* s = std::get_if<EnvironmentVariablesLoaded>(&bloc.state());
        return s ? &s->options : nullptr;
    }
};

TEST_F(VarSearchTest, WithoutAnEnvironmentTheOptionsAreTheFifteenBuiltInFunctions) {
    EnvironmentVarSearchBloc bloc(shared);
    BlocProbe probe(bloc);
    bloc.add(LoadEnvironmentVariables{});
    ASSERT_TRUE(probe.waitFor<EnvironmentVariablesLoaded>());
    const VariableOptions& options = *loaded(bloc);
    ASSERT_EQ(options.size(), 15u);
    const auto catalogue = BuiltInFunctionsService::supportedFunctions();
    // The options follow the catalogue's order, each name with a $ in front, as in $timestamp. A
    // function has no stored value, so its description takes that place.
    for (std::size_t i = 0; i < options.size(); ++i) {
        EXPECT_EQ(options[i].name, QLatin1Char('$') + QString::fromStdString(catalogue[i].name));
        EXPECT_EQ(options[i].scope, QStringLiteral("Built-in"));
        EXPECT_EQ(options[i].value, QString::fromStdString(catalogue[i].description));
        EXPECT_FALSE(options[i].isVariable);
    }
}

TEST_F(VarSearchTest, AnEnvironmentOffersItsShownVariablesFirstAndFollowsTheirChanges) {
    EnvironmentVarSearchBloc bloc(shared);
    BlocProbe probe(bloc);
    bloc.add(LoadEnvironmentVariables{dev});
    ASSERT_TRUE(probe.waitFor<EnvironmentVariablesLoaded>());
    const VariableOptions options = *loaded(bloc);
    // Two shown variables, host and token, and fifteen functions make 17; the hidden row and the
    // one without a key are left out.
    ASSERT_EQ(options.size(), 17u);
    EXPECT_EQ(names(options).mid(0, 2), (QStringList{QStringLiteral("host"), QStringLiteral("token")}));
    EXPECT_EQ(options[0].value, QStringLiteral("dev.test"));
    EXPECT_EQ(options[0].initialValue, QStringLiteral("init.test"));
    EXPECT_EQ(options[0].scope, QStringLiteral("Environment"));
    EXPECT_TRUE(options[1].isSecret);
    EXPECT_EQ(options[1].value, QStringLiteral("s3cret"));  // masking is the inputs' business
    // Index 2 is the first place after the two variables, so the functions follow them directly.
    EXPECT_TRUE(options[2].name.startsWith(u'$'));
    // Waits until the first load is quiet, so that the state awaited below can be put down to the
    // update and not to the load.
    ASSERT_TRUE(probe.settle());

    // A change in the database reaches the state through the live query, with no event sent.
    repo.updateEnvironmentVariable(hostId, std::nullopt, std::nullopt, std::nullopt, "changed.test");
    // The predicate tests for a loaded state before it takes element 0, since loaded() may return
    // null while it is polled.
    ASSERT_TRUE(
        probe.waitUntil([&] { return loaded(bloc) && (*loaded(bloc))[0].value == QStringLiteral("changed.test"); }));
}

TEST_F(VarSearchTest, LoadingTheSameEnvironmentAgainReadsNothing) {
    EnvironmentVarSearchBloc bloc(shared);
    BlocProbe probe(bloc);
    bloc.add(LoadEnvironmentVariables{dev});
    ASSERT_TRUE(probe.waitFor<EnvironmentVariablesLoaded>());
    ASSERT_TRUE(probe.settle());
    // Taken after the bloc has settled, so that a late state of the first load is not counted
    // against the second.
    const std::size_t emitted = probe.states().size();
    // Empties the trace of the first load; what the next call returns was run after this point.
    f.takeTrace();
    bloc.add(LoadEnvironmentVariables{dev});
    // Without this wait an empty trace could merely mean that the event had not been handled yet.
    ASSERT_TRUE(probe.settle());
    EXPECT_TRUE(f.takeTrace().empty());
    EXPECT_EQ(probe.states().size(), emitted);
}

TEST_F(VarSearchTest, SwitchingEnvironmentsKeepsTheOldOptionsUntilTheNewOnesArrive) {
    EnvironmentVarSearchBloc bloc(shared);
    BlocProbe probe(bloc);
    bloc.add(LoadEnvironmentVariables{dev});
    ASSERT_TRUE(probe.waitFor<EnvironmentVariablesLoaded>());
    ASSERT_TRUE(probe.settle());
    const std::size_t before = probe.states().size();
    bloc.add(LoadEnvironmentVariables{prod});
    // Dev's list starts with host, so the old options cannot satisfy this by chance. A loaded list
    // has the built-in functions at least, which keeps first() valid.
    ASSERT_TRUE(
        probe.waitUntil([&] { return loaded(bloc) && names(*loaded(bloc)).first() == QStringLiteral("region"); }));
    // No Loading state in between: the previous environment's options stood until then.
    for (std::size_t i = before; i < probe.states().size(); ++i)
        EXPECT_TRUE(std::holds_alternative<EnvironmentVariablesLoaded>(probe.states()[i]));
    // The bloc must now follow Prod and no longer Dev, or later changes would be taken from the
    // wrong environment.
    EXPECT_EQ(bloc.watchedEnvironmentId(), prod);
}

TEST_F(VarSearchTest, AFailedFirstFetchIsAFailureWithTheFailuresText) {
    // The getter throws when it is called, not when the repository is built, so the error arises
    // in the bloc's first fetch and has to come out as a state instead of an exception.
    auto broken = std::make_shared<EnvironmentRepository>(
        []() -> std::shared_ptr<WorkspaceDatabase> { throw std::runtime_error("No workspace is currently loaded."); },
        EnvironmentRepositoryOptions{.variableCache = &variableCache, .clock = &clock, .timers = &clock});
    EnvironmentVarSearchBloc bloc(broken);
    BlocProbe probe(bloc);
    bloc.add(LoadEnvironmentVariables{dev});
    const auto* failure = probe.waitFor<EnvironmentVariablesFailure>();
    ASSERT_TRUE(failure);
    // Looks for the text inside the message, so wording around it does not matter.
    EXPECT_NE(failure->message.find("No workspace is currently loaded."), std::string::npos);
}

TEST(VariableOptionsTest, ScopedVariablesHideEnvironmentOnesAndGoLast) {
    const VariableOptions env{RequestUrlOptionModel::fromScopedVariable(QStringLiteral("host"), {}, {}),
                              RequestUrlOptionModel::fromScopedVariable(QStringLiteral("base"), {}, {})};
    const VariableOptions scoped{RequestUrlOptionModel::fromScopedVariable(QStringLiteral("host"), QStringLiteral("f"),
                                                                           QStringLiteral("Folder"))};
    // From host, base and a scoped host, the merge drops the environment's host, keeps base and
    // appends the scoped one, giving base, host.
    const auto merged = mergeVariableOptions(env, scoped);
    EXPECT_EQ(names(merged), (QStringList{QStringLiteral("base"), QStringLiteral("host")}));
    EXPECT_EQ(merged.back().scope, QStringLiteral("Folder"));
    const auto builtIns = builtInFunctionOptions();
    const auto resolved = resolvedNamesOf(mergeVariableOptions(builtIns, scoped));
    EXPECT_TRUE(resolved.contains(builtIns.front().name));
    EXPECT_TRUE(resolved.contains(QStringLiteral("host")));
    // The scoped host matches none of the functions, so the set has one name more than there are
    // functions; a clash would have made it smaller.
    EXPECT_EQ(resolved.size(), static_cast<qsizetype>(builtIns.size() + 1));
}

// A scoped variable that hides the selected environment's carries what it hides, for its hover
// card: the environment's value, masked when that variable is secret.
TEST(VariableOptionsTest, AScopedVariableThatHidesAnEnvironmentOneCarriesItsValue) {
    auto secret = RequestUrlOptionModel::fromScopedVariable(QStringLiteral("clientSecret"), QStringLiteral("s"),
                                                            QStringLiteral("Environment"));
    // Set by hand, because fromScopedVariable() is given no word on secrecy. The merge reads this
    // flag to decide whether the hidden value is masked.
    secret.isSecret = true;
    const VariableOptions env{
        RequestUrlOptionModel::fromScopedVariable(QStringLiteral("baseUrl"), QStringLiteral("http://prod"),
                                                  QStringLiteral("Environment")),
        secret};
    const VariableOptions scoped{
        RequestUrlOptionModel::fromScopedVariable(QStringLiteral("baseUrl"), QStringLiteral("http://dev"),
                                                  QStringLiteral("Collection")),
        RequestUrlOptionModel::fromScopedVariable(QStringLiteral("clientSecret"), QStringLiteral("x"),
                                                  QStringLiteral("Request")),
        RequestUrlOptionModel::fromScopedVariable(QStringLiteral("page"), QStringLiteral("1"),
                                                  QStringLiteral("Request"))};
    const auto merged = mergeVariableOptions(env, scoped);
    // Both environment options are hidden by scoped ones of the same name, so the three scoped
    // options are left, in their own order.
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].hiddenEnvironmentValue, QStringLiteral("http://prod"));
    // The hidden value is the single character s, yet the mask has eight bullets, so it does not
    // give the length away.
    EXPECT_EQ(merged[1].hiddenEnvironmentValue, QStringLiteral("••••••••"));
    // Nothing is hidden by page, and that is said by no value at all, which differs from hiding an
    // empty one.
    EXPECT_EQ(merged[2].hiddenEnvironmentValue, std::nullopt);
}

// The values scripts kept for the session show where a send uses them: a secret environment
// variable stays masked behind its flag and keeps its initial value; a name stored nowhere is an
// environment variable with that current value.
TEST(VariableOptionsTest, TheSessionsValuesShowOverTheOptionsOfTheirNames) {
    // Has both an initial and a current value, so the test can tell that the session replaces the
    // current one and leaves the other.
    EnvironmentVariableModel secret;
    secret.variableKey = "token";
    secret.initialValue = "stored-initial";
    secret.currentValue = "stored-current";
    secret.type = "secret";
    const VariableOptions options{RequestUrlOptionModel::fromEnvironmentVariable(secret),
                                  RequestUrlOptionModel::fromScopedVariable(
                                      QStringLiteral("account"), QStringLiteral("a-1"), QStringLiteral("Collection"))};
    OrderedTextMap session;
    session.set("token", "s3ss10n");
    session.set("account", "a-2");
    // This name is in neither option, so it has to be added; the other two names replace a value
    // in place.
    session.set("fresh", "new");
    const auto shown = withSessionValues(options, session);
    struct Expected {
        const char* name;
        std::optional<QString> value;
        std::optional<QString> initialValue;
        const char* scope;
        bool isSecret;
    };
    // The order counts: the two given options keep their places and scopes, and the new name comes
    // after them.
    const std::vector<Expected> expected{
        {"token", QStringLiteral("s3ss10n"), QStringLiteral("stored-initial"), "Environment", true},
        {"account", QStringLiteral("a-2"), std::nullopt, "Collection", false},
        {"fresh", QStringLiteral("new"), std::nullopt, "Environment", false},
    };
    // Stops the test on a wrong count, since the loop below would otherwise read past the end of a
    // shorter list.
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Adds the option's name to a failure, which would otherwise not say which round of the
        // loop it came from.
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(shown[i].name, QString::fromStdString(expected[i].name));
        EXPECT_EQ(shown[i].value, expected[i].value);
        EXPECT_EQ(shown[i].initialValue, expected[i].initialValue);
        EXPECT_EQ(shown[i].scope, QString::fromLatin1(expected[i].scope));
        EXPECT_EQ(shown[i].isSecret, expected[i].isSecret);
    }
}

}  // namespace
}  // namespace tolvo::testing
