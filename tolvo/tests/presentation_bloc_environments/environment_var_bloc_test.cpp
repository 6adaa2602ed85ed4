/*
 * Tests the bloc behind one environment's variable list on a real workspace database, together
 * with the key check it relies on. Tests write their starting rows through the offline service,
 * call start() to build the bloc and load the list, then add events and compare three views: the
 * emitted states, the shown list and the stored rows. The views can differ for a while, because
 * some changes show before they are written. Time comes from the fixture's clock, so delays pass
 * only when a test advances it, except in the last test, whose repository uses the system timers.
 */
#include "presentation/bloc/environments/environment_var_bloc.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>

#include "core/timer.h"
#include "testing/bloc_probe.h"
#include "tests/services_environment_sync/env_sync_fixture.h"

namespace tolvo {
namespace {

using testing::BlocProbe;

// Wraps an object in a shared pointer that does not own it: the deleter does nothing, so the value
// must outlive every copy handed out.
template <class T>
std::shared_ptr<T> borrowed(T& value) {
    return std::shared_ptr<T>(&value, [](T*) {});
}

std::vector<std::string> keysOf(const VariableList& list) {
    std::vector<std::string> out;
    for (const auto& v : list) out.push_back(v.variableKey);
    return out;
}

// One environment of workspace 7 on a real workspace database, its holder and what it announces.
struct EnvironmentVarBlocTest : testing::EnvSyncTest {
    std::int64_t envId = 0;
    std::unique_ptr<EnvironmentVarBloc> bloc;
    std::unique_ptr<BlocProbe<EnvironmentVarBloc>> probe;

    void SetUp() override {
        EnvSyncTest::SetUp();
        envId = offline.createEnvironmentOffline("Dev", ws).id;
    }
    void TearDown() override {
        // The probe was built on a reference to the bloc, so it has to go first.
        probe.reset();
        bloc.reset();
    }
    // Writes through the offline service, not the bloc, and returns the row's id. The initial
    // value follows from the key, so "host" is stored with "host-value"; without an order the
    // choice is left to the service.
    std::int64_t add(const std::string& key, std::optional<std::int64_t> order = std::nullopt) {
        return offline
            .createVariableOffline(envId, {.initialValue = key + "-value", .variableKey = key, .orderIndex = order})
            .id;
    }
    // Call this after the starting rows are written. It holds a fatal assertion, which only leaves
    // this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void start() {
        bloc = std::make_unique<EnvironmentVarBloc>(EnvironmentVarBlocDependencies{
            .environmentId = envId,
            .workspaceId = ws,
            .offline = borrowed(offline),
            .environments = environments,
            .sync = borrowed(repo),
            .events = &environmentEvents,
            .timers = &clock,
        });
        probe = std::make_unique<BlocProbe<EnvironmentVarBloc>>(*bloc);
        // With a cached list the bloc starts out loaded and needs no load event; only the loading
        // state calls for one.
        if (std::holds_alternative<EnvironmentVarLoadInProgress>(bloc->state()))
            bloc->add(LoadVariablesOfEnvironment{envId});
        ASSERT_TRUE(probe->settle());
    }
    // The live list catches up with every write before the state is read.
    const VariableList& listed() {
        // Draining the events can give the bloc new work, so it has to settle again before its
        // state is read.
        EXPECT_TRUE(probe->settle());
        drainEvents();
        EXPECT_TRUE(probe->settle());
        // Returned when the state carries no list, so the test records a failure and goes on
        // instead of following a null pointer. Otherwise the reference leads into the bloc's
        // current state and should not be kept across another event.
        static const VariableList none;
        const auto* list = variablesOf(bloc->state());
        EXPECT_NE(list, nullptr) << bloc->state().index();
        return list ? *list : none;
    }
    // The newest S emitted since the probe started, once everything settled (the live list may
    // follow an operation's outcome at once).
    template <class S>
    std::optional<S> last() {
        EXPECT_TRUE(probe->settle());
        // Searches backwards and returns a copy, or nullopt if no S was emitted. The search covers
        // everything since the probe was made, so the result can stem from an earlier event than
        // the one just added.
        for (auto it = probe->states().rbegin(); it != probe->states().rend(); ++it)
            if (const auto* s = std::get_if<S>(&*it)) return *s;
        return std::nullopt;
    }
    // Reads the keys from the table by order_index, which gives the written order, whereas
    // listed() gives the shown one. A row without a key appears as an empty string.
    std::vector<std::string> storedOrder() {
        std::vector<std::string> out;
        for (const auto& v : db->environmentVariables().select(
                 {.where = "environment_id = ?", .params = {envId}, .orderBy = "order_index"}))
            out.push_back(v.variableKey.value_or(""));
        return out;
    }
};

TEST(DuplicateVariableKey, ComparesTrimmedAndCaseSensitiveAndSkipsTheVariableItself) {
    const VariableList list{{.id = 1,
                             .environmentId = 9,
                             .variableKey = "API_KEY",
                             .type = "default",
                             .initialValue = "",
                             .currentValue = "",
                             .visible = std::nullopt,
                             .orderIndex = 0},
                            {.id = 2,
                             .environmentId = 9,
                             .variableKey = "   ",
                             .type = "default",
                             .initialValue = "",
                             .currentValue = "",
                             .visible = std::nullopt,
                             .orderIndex = 1}};
    struct Case {
        std::string key;
        std::optional<std::int64_t> exclude;
        bool duplicate;
    };
    // Traced through the list: " API_KEY  " trims to the key of variable 1 and is a duplicate,
    // "api_key" differs in case, and excluding id 1 lets that variable keep its own key. The two
    // blank keys are no duplicates although variable 2 has a blank key too.
    for (const auto& c : std::vector<Case>{{" API_KEY  ", std::nullopt, true},
                                           {"api_key", std::nullopt, false},
                                           {"API_KEY", 1, false},
                                           {"  ", std::nullopt, false},
                                           {"", std::nullopt, false}})
        EXPECT_EQ(isDuplicateVariableKey(list, c.key, c.exclude), c.duplicate) << "'" << c.key << "'";
}

TEST_F(EnvironmentVarBlocTest, CreateAppendsAfterTheHighestOrderAndRefusesADuplicateKey) {
    add("host", 0);
    add("port", 1);
    // The gap is deliberate: the next order must be 7 + 1 = 8, while counting the rows would give
    // 3.
    add("path", 7);
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(keysOf(listed()), (std::vector<std::string>{"host", "port", "path"}));

    bloc->add(CreateVariableServerFirst{envId, "token", " abc ", "mine", "secret", true});
    // If no success was emitted, the default state stands in and the message comparison fails,
    // where dereferencing an empty optional would be undefined.
    const auto success = last<VariableOperationSuccess>().value_or(VariableOperationSuccess{});
    EXPECT_EQ(success.message, "Variable created");
    EXPECT_EQ(keysOf(success.variables), (std::vector<std::string>{"host", "port", "path", "token"}));
    const auto token = success.variables.back();
    EXPECT_EQ(token.orderIndex, 8);
    // The new row waits to be pushed as a creation, and its environment is marked as pending along
    // with it.
    EXPECT_EQ(var(token.id)->syncStatus, "pending_push");
    EXPECT_EQ(var(token.id)->pendingSyncOperation, "create");
    EXPECT_EQ(env(envId)->syncStatus, "pending_push");
    ASSERT_FALSE(events.empty());
    const auto* notice = std::get_if<EnvironmentVariableChangedEvent>(&events.back());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->environmentId, envId);
    EXPECT_EQ(notice->workspaceId, ws);
    EXPECT_EQ(notice->changeType, VariableChangeType::created);

    // Counted in the table, because a refused creation must leave no row behind, not merely keep
    // the list unchanged.
    const auto rows = db->environmentVariables().select({.where = "environment_id = ?", .params = {envId}}).size();
    // Trimmed, this key equals the "token" created above.
    bloc->add(CreateVariableServerFirst{envId, "  token ", "", "", "default", true});
    const auto conflict = last<VariableOperationError>();
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict->message, "A variable with this key already exists in this environment");
    EXPECT_EQ(conflict->errorCode, EnvironmentSyncErrorCode::conflict);
    EXPECT_EQ(conflict->suggestion, "Please choose a different name");
    // The error carries the four existing variables, so the list can stay on screen beside the
    // message.
    EXPECT_EQ(conflict->variables.size(), 4u);
    EXPECT_EQ(db->environmentVariables().select({.where = "environment_id = ?", .params = {envId}}).size(), rows);

    // Keys are compared with their case, so "Token" may stand next to "token".
    bloc->add(CreateVariableServerFirst{envId, "Token", "", "", "default", true});
    EXPECT_EQ(keysOf(listed()), (std::vector<std::string>{"host", "port", "path", "token", "Token"}));
}

TEST_F(EnvironmentVarBlocTest, TheFirstVariableOfAnEmptyEnvironmentGetsOrderZero) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(listed().empty());
    bloc->add(CreateVariableServerFirst{envId, "first", "", "", "default", true});
    const auto success = last<VariableOperationSuccess>();
    ASSERT_TRUE(success);
    ASSERT_EQ(success->variables.size(), 1u);
    // With no highest order to add one to, numbering starts at 0.
    EXPECT_EQ(success->variables[0].orderIndex, 0);
}

TEST_F(EnvironmentVarBlocTest, UpdateKeepsItsOwnKeyAndACreationStaysACreationUntilPushed) {
    const auto host = add("host");
    const auto port = add("port");
    // From here on port counts as known to the server while host is still an unpushed creation;
    // the two must end with different pending operations.
    db->markVariableAsSynced(port, std::nullopt);
    ASSERT_NO_FATAL_FAILURE(start());

    // The key is unchanged, so this passes only because the variable itself is left out of the
    // duplicate check.
    bloc->add(UpdateVariableServerFirst{host, envId, "host", "example.org", "local", "default", false});
    EXPECT_EQ(last<VariableOperationSuccess>().value_or(VariableOperationSuccess{}).message, "Variable updated");
    EXPECT_EQ(var(host)->initialValue, "example.org");
    EXPECT_EQ(var(host)->currentValue, "local");
    EXPECT_EQ(var(host)->visible, false);
    // The creation has not been pushed yet, so the edit is folded into it; turning it into an
    // update would refer to a row the server does not have.
    EXPECT_EQ(var(host)->pendingSyncOperation, "create");

    // Here "host" belongs to another variable, so the same key that was accepted above is refused.
    bloc->add(UpdateVariableServerFirst{port, envId, "host", "", "", "default", true});
    EXPECT_EQ(last<VariableOperationError>().value_or(VariableOperationError{}).message, kDuplicateVariableKeyMessage);
    bloc->add(UpdateVariableServerFirst{port, envId, "PORT", "8080", "", "default", true});
    ASSERT_TRUE(probe->settle());
    EXPECT_EQ(var(port)->variableKey, std::optional<std::string>("PORT"));
    EXPECT_EQ(var(port)->pendingSyncOperation, "update");
}

TEST_F(EnvironmentVarBlocTest, DeleteMarksTheRowWhileItRunsAndIgnoresASecondRequest) {
    const auto fresh = add("fresh");
    const auto synced = add("synced");
    db->markVariableAsSynced(synced, std::nullopt);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(listed().size(), 2u);

    // The repeated request arrives while the first may still be running and must change nothing;
    // the third shows that a different row can be deleted meanwhile.
    bloc->add(DeleteVariableServerFirst{fresh, envId});
    bloc->add(DeleteVariableServerFirst{fresh, envId});
    bloc->add(DeleteVariableServerFirst{synced, envId});
    ASSERT_TRUE(probe->settle());
    // The first emission of a deletion shows the row as being deleted.
    bool sawDeleting = false;
    // The mark is gone by the time the bloc has settled, so it can only be found among the states
    // the probe collected.
    for (const auto& s : probe->states())
        if (const auto* l = std::get_if<EnvironmentVarLoadSuccess>(&s); l && l->deletingIds.contains(fresh))
            sawDeleting = true;
    EXPECT_TRUE(sawDeleting);
    EXPECT_TRUE(listed().empty());
    EXPECT_TRUE(deletingIdsOf(bloc->state()).empty());
    EXPECT_FALSE(var(fresh));  // never pushed: gone at once
    // A row the server knows has to stay until the deletion is pushed, although the list no longer
    // shows it.
    ASSERT_TRUE(var(synced));
    EXPECT_EQ(var(synced)->pendingSyncOperation, "delete");
    // Deletions are not announced with this event, unlike the creation tested above.
    for (const auto& e : events) EXPECT_FALSE(std::holds_alternative<EnvironmentVariableChangedEvent>(e));
}

TEST_F(EnvironmentVarBlocTest, ReorderShowsAtOnceAndWritesOnceASecondAfterTheLastDrag) {
    std::int64_t order = 0;
    for (const auto* k : {"a", "b", "c", "d", "e"}) add(k, order++);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(listed().size(), 5u);

    bloc->add(ReorderEnvironmentVariables{0, 3});  // dropped before "d": lands at index 2
    EXPECT_EQ(keysOf(listed()), (std::vector<std::string>{"b", "c", "a", "d", "e"}));
    // Five items have the indices 0 to 4, so 5 is just past the end.
    bloc->add(ReorderEnvironmentVariables{5, 0});  // outside the list: nothing
    // Moving up needs no index correction: "e" leaves index 4 and lands at 0, ahead of "b".
    bloc->add(ReorderEnvironmentVariables{4, 0});
    EXPECT_EQ(keysOf(listed()), (std::vector<std::string>{"e", "b", "c", "a", "d"}));
    clock.advance(std::chrono::milliseconds(900));
    bloc->add(ReorderEnvironmentVariables{1, 0});
    // The drag must be handled before the clock moves on, or the wait would restart from a later
    // time than 900 ms.
    ASSERT_TRUE(probe->settle());
    clock.advance(std::chrono::milliseconds(900));
    ASSERT_TRUE(probe->settle());
    // By now 1800 ms have passed since the earlier drags but only 900 ms since the last one, which
    // restarted the wait.
    EXPECT_EQ(storedOrder(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));  // not written yet
    // This makes 1100 ms since the last drag, past the one second wait, and all three moves are
    // written together as b, e, c, a, d.
    clock.advance(std::chrono::milliseconds(200));
    ASSERT_TRUE(probe->waitUntil([&] { return storedOrder().front() == "b"; }));
    EXPECT_EQ(storedOrder(), (std::vector<std::string>{"b", "e", "c", "a", "d"}));
    // After the write the shown list still agrees with the table, so the dragged order does not
    // jump back.
    EXPECT_EQ(keysOf(listed()), storedOrder());
}

TEST_F(EnvironmentVarBlocTest, ClosingWithinASecondOfADragKeepsTheOldOrder) {
    std::int64_t order = 0;
    for (const auto* k : {"a", "b", "c"}) add(k, order++);
    ASSERT_NO_FATAL_FAILURE(start());
    bloc->add(ReorderEnvironmentVariables{2, 0});
    EXPECT_EQ(keysOf(listed()), (std::vector<std::string>{"c", "a", "b"}));
    bloc->close();
    // Two seconds would be ample for the delayed write, so the unchanged order shows that closing
    // cancelled it.
    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(probe->settle());
    EXPECT_EQ(storedOrder(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(EnvironmentVarBlocTest, VisibilityAndTheLocalValueShowAtOnceAndOnlyTheVisibilityIsPushed) {
    const auto token = add("token");
    db->markVariableAsSynced(token, std::nullopt);
    ASSERT_NO_FATAL_FAILURE(start());
    // A copy of the whole row, against which the later checks show what each event left alone.
    const auto before = *var(token);

    bloc->add(UpdateVariableLocalOnly{token, envId, "my-own"});
    EXPECT_EQ(listed().at(0).currentValue, "my-own");
    ASSERT_TRUE(probe->waitUntil([&] { return var(token)->currentValue == "my-own"; }));
    // The local value stays on this device: neither the sync status, the pending operation nor the
    // update time may move, or the row would look changed to the next push.
    EXPECT_EQ(var(token)->syncStatus, before.syncStatus);
    EXPECT_EQ(var(token)->pendingSyncOperation, before.pendingSyncOperation);
    EXPECT_EQ(var(token)->updatedAt, before.updatedAt);

    bloc->add(UpdateVariableVisibility{token, envId, false});
    EXPECT_EQ(listed().at(0).visible, false);
    // The list shows the new visibility before the row is written, so the table has to be waited
    // for separately.
    ASSERT_TRUE(probe->waitUntil([&] { return var(token)->syncStatus == "pending_push"; }));
    EXPECT_EQ(var(token)->visible, false);
    EXPECT_EQ(var(token)->pendingSyncOperation, "update");
    EXPECT_EQ(var(token)->initialValue, before.initialValue);
}

TEST_F(EnvironmentVarBlocTest, AFreshCacheShowsAtOnceAndAFailedLoadReportsItsText) {
    add("host");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(listed().size(), 1u);
    // Only the probe and the bloc go; the fixture still holds environments, whose cached variables
    // the next bloc finds.
    probe.reset();
    bloc.reset();

    // A reopened tab shows the cached list without the loading placeholder.
    bloc = std::make_unique<EnvironmentVarBloc>(EnvironmentVarBlocDependencies{.environmentId = envId,
                                                                               .workspaceId = ws,
                                                                               .offline = borrowed(offline),
                                                                               .environments = environments,
                                                                               .sync = borrowed(repo),
                                                                               .events = &environmentEvents,
                                                                               .timers = &clock});
    // Checked straight after construction, before any event is added, so the list can only come
    // from the cache.
    EXPECT_TRUE(std::holds_alternative<EnvironmentVarLoadSuccess>(bloc->state()));
    probe = std::make_unique<BlocProbe<EnvironmentVarBloc>>(*bloc);
    ASSERT_TRUE(probe->settle());
    probe.reset();
    bloc.reset();

    // Without this the next bloc would start from the cached list, as the one above did.
    environments->clearVariableCache(envId);
    // Makes the read itself fail; the error text is then expected to name the missing table.
    db->database().execute("DROP TABLE environment_variables");
    bloc = std::make_unique<EnvironmentVarBloc>(EnvironmentVarBlocDependencies{.environmentId = envId,
                                                                               .workspaceId = ws,
                                                                               .offline = borrowed(offline),
                                                                               .environments = environments,
                                                                               .sync = borrowed(repo),
                                                                               .events = &environmentEvents,
                                                                               .timers = &clock});
    probe = std::make_unique<BlocProbe<EnvironmentVarBloc>>(*bloc);
    bloc->add(LoadVariablesOfEnvironment{envId});
    const auto* failure = probe->waitFor<EnvironmentVarLoadFailure>();
    ASSERT_NE(failure, nullptr);
    EXPECT_NE(failure->message.find("environment_variables"), std::string::npos) << failure->message;
}

// Warnings Qt gives about timers touched from a thread that is not theirs, while it is in scope.
struct ForeignThreadTimerWarnings {
    // Qt takes a plain function as its handler, which cannot carry an object, so the state is
    // static and only one instance may be in scope at a time. The mutex is needed because a
    // message can come from any thread.
    static inline std::mutex mutex;
    static inline QStringList seen;
    static inline QtMessageHandler previous = nullptr;

    ForeignThreadTimerWarnings() {
        const std::lock_guard lock(mutex);
        seen.clear();
        previous = qInstallMessageHandler(&record);
    }
    ~ForeignThreadTimerWarnings() { qInstallMessageHandler(previous); }
    QStringList taken() const {
        const std::lock_guard lock(mutex);
        return seen;
    }
    // Keeps the matching warnings and swallows them; everything else goes on to the handler that
    // was installed before, if there was one.
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.contains(QLatin1String("Timers cannot be stopped from another thread"))) {
            const std::lock_guard lock(mutex);
            seen << message;
            return;
        }
        if (previous) previous(type, context, message);
    }
};

TEST_F(EnvironmentVarBlocTest, TheLastHolderOfTheRepositoryDestroysItOnItsOwnThread) {
    add("host");
    // The repository as the application builds it: its list cache runs a real timer of this
    // thread. The holder is its last owner, as when the application lets go of it on quitting.
    auto own = std::make_shared<EnvironmentRepository>(
        getter, EnvironmentRepositoryOptions{
                    .variableCache = &variableCache, .clock = &clock, .timers = &TimerFactory::system()});
    // Watches the repository without keeping it alive, so the test can tell when the last owner
    // has let go.
    std::weak_ptr<EnvironmentRepository> watched = own;
    ForeignThreadTimerWarnings warnings;
    // own is moved into the dependencies; a strong pointer left in the test would keep the
    // repository alive and expired() below could not become true.
    bloc = std::make_unique<EnvironmentVarBloc>(EnvironmentVarBlocDependencies{.environmentId = envId,
                                                                               .workspaceId = ws,
                                                                               .offline = borrowed(offline),
                                                                               .environments = std::move(own),
                                                                               .sync = borrowed(repo),
                                                                               .events = &environmentEvents,
                                                                               .timers = &clock});
    probe = std::make_unique<BlocProbe<EnvironmentVarBloc>>(*bloc);
    if (std::holds_alternative<EnvironmentVarLoadInProgress>(bloc->state()))
        bloc->add(LoadVariablesOfEnvironment{envId});
    // Reading the list makes sure the load has gone through before the bloc is closed.
    ASSERT_EQ(keysOf(listed()), (std::vector<std::string>{"host"}));

    probe.reset();
    bloc.reset();
    EXPECT_TRUE(watched.expired()) << "the closed tab's live query still holds the repository";
    // The database drops a cancelled live query on its worker with its next write.
    add("port");
    drainEvents();
    // Read only after the extra write, since dropping the cancelled query on the worker is the
    // moment at which a timer could be stopped from the wrong thread.
    EXPECT_TRUE(warnings.taken().isEmpty()) << warnings.taken().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace tolvo
