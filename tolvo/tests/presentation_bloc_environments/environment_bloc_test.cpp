/*
 * Runs EnvironmentBloc over the repositories of the base fixture and compares the state it shows
 * with the rows it stores. A test usually seeds rows, calls start() to build the bloc and load
 * workspace 1, adds events, and reads the result through loaded(), which first waits for the work
 * to finish. Selections and searches are delayed on the test clock, so they need pause() to take
 * effect. Renames and deletions are also announced on the event bus, where notices collects them.
 */
#include "presentation/bloc/environments/environment_bloc.h"

#include <gtest/gtest.h>

#include "testing/bloc_probe.h"
#include "tests/repository_environments/environment_fixture.h"

namespace tolvo {
namespace {

using testing::BlocProbe;

// Wraps an object that somebody else owns in a shared_ptr whose deleter does nothing. The object
// must outlive every copy of the pointer, so the bloc has to be gone before the fixture's
// repositories are.
template <class T>
std::shared_ptr<T> borrowed(T& value) {
    return std::shared_ptr<T>(&value, [](T*) {});
}

// Marks a selected environment with " *", so one comparison covers names, order and selection:
// {"Staging", "Production *"} means two rows with the second one selected.
std::vector<std::string> names(const std::vector<EnvironmentModel>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.name + (e.isSelected ? " *" : ""));
    return out;
}

// The bloc is built by start() and not together with the fixture, so a test can first store the
// rows that the bloc is to find.
struct EnvironmentBlocTest : testing::EnvironmentTest {
    EnvironmentEventBus bus;
    std::vector<EnvironmentEvent> notices;
    // Declared after bus and notices, so it is set up once both exist and destroyed before either
    // of them.
    Subscription noticeSubscription = bus.listen([this](const EnvironmentEvent& e) { notices.push_back(e); });
    std::unique_ptr<EnvironmentBloc> bloc;
    std::unique_ptr<BlocProbe<EnvironmentBloc>> probe;

    // The assertions in here leave only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void start() {
        bloc = std::make_unique<EnvironmentBloc>(EnvironmentBlocDependencies{
            .environments = borrowed(repo),
            .offline = borrowed(offline),
            .events = &bus,
            .clock = &clock,
            .timers = &clock,
        });
        probe = std::make_unique<BlocProbe<EnvironmentBloc>>(*bloc);
        bloc->add(EnvironmentWorkspaceChangedEvent{1});
        ASSERT_NE(probe->waitFor<LoadEnvironment>(), nullptr);
        // The first loaded state may be followed by more work, and a test should begin when that
        // is done.
        ASSERT_TRUE(probe->settle());
    }
    void TearDown() override {
        // The probe refers to the bloc and the bloc to the borrowed repositories, so they are
        // taken down in that order, before the fixture's members.
        probe.reset();
        bloc.reset();
    }
    // Each call settles first, so it can follow an event directly. The reference points into the
    // bloc's current state; copy what is needed after the next event.
    const LoadEnvironment& loaded() {
        EXPECT_TRUE(probe->settle());
        const auto* state = std::get_if<LoadEnvironment>(&bloc->state());
        // On another state the test is marked as failed but goes on with this empty value instead
        // of a null pointer. It is static because the caller gets a reference to it.
        static const LoadEnvironment none;
        EXPECT_NE(state, nullptr) << bloc->state().index();
        return state ? *state : none;
    }
    // Lets the debounced selection or search run, then everything it started.
    void pause(std::chrono::milliseconds by) {
        // The event must have been handled and its timer started before the clock moves; a timer
        // started after the advance would not fire. The second settle waits for the work the timer
        // sets off.
        ASSERT_TRUE(probe->settle());
        clock.advance(by);
        ASSERT_TRUE(probe->settle());
    }
    // Gives the id of the new environment, or 0 when the loaded state carries none. A refused name
    // also fails the test inside loaded(), so conflicts are checked without this helper.
    std::int64_t create(const std::string& name) {
        bloc->add(AddNewEnvironment{1, name});
        return loaded().newEnvironmentId.value_or(0);
    }
};

TEST_F(EnvironmentBlocTest, CreateRenameAndTheNameRuleThatComparesTrimmedAndCaseSensitive) {
    const auto existing = offline.createEnvironmentOffline("Staging", 1).id;
    repo.setActiveEnvironmentForWorkspace(1, existing);
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(loaded().activeEnvironmentId, existing);
    // Active and selected are separate marks: Staging is the active environment here and still has
    // no star.
    EXPECT_EQ(names(loaded().environments), (std::vector<std::string>{"Staging"}));

    const auto production = create("Production");
    ASSERT_NE(production, 0);
    EXPECT_EQ(names(loaded().environments), (std::vector<std::string>{"Staging", "Production *"}));
    EXPECT_EQ(env(production).syncStatus, "pending_push");

    // Trimmed, this is "Staging" again and therefore taken. The state is read directly because
    // loaded() would report the error state as a failure.
    bloc->add(AddNewEnvironment{1, "  Staging "});
    ASSERT_TRUE(probe->settle());
    const auto* conflict = std::get_if<EnvironmentOperationErrorState>(&bloc->state());
    ASSERT_NE(conflict, nullptr);
    EXPECT_EQ(conflict->message, "A name already exists");
    EXPECT_EQ(conflict->suggestion, "Please choose a different name");
    EXPECT_EQ(conflict->errorCode, EnvironmentSyncErrorCode::conflict);
    EXPECT_FALSE(conflict->isNetworkError);
    // Still Staging and Production: the refused name left no row behind.
    EXPECT_EQ(db->environments().select({.where = "workspace_id = 1"}).size(), 2u);

    EXPECT_NE(create("staging"), 0);  // another letter case is another name

    // Renaming to its own name with other spacing is no conflict; the tabs hear of the rename.
    bloc->add(RenameEnvironment{existing, " Staging  "});
    // Trimming serves the comparison only; the name is kept with its spaces as typed.
    EXPECT_EQ(loaded().environments.front().name, " Staging  ");
    // The id reported for "staging" must not linger, or the rename would look like another
    // creation.
    EXPECT_FALSE(loaded().newEnvironmentId);
    bloc->add(RenameEnvironment{existing, "Production"});
    ASSERT_TRUE(probe->settle());
    EXPECT_TRUE(std::holds_alternative<EnvironmentOperationErrorState>(bloc->state()));
    // One notice for the whole test: creations and refused names are not announced, only the
    // rename that succeeded.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(std::get<RenameEnvironment>(notices[0]).newName, " Staging  ");
    EXPECT_EQ(env(existing).name, " Staging  ");
}

// Current values stay on the device: they can hold secrets, and the copy's values are pushed.
TEST_F(EnvironmentBlocTest, ADuplicateCopiesTheSharedValuesOnlyAndIsSelected) {
    const auto source = offline.createEnvironmentOffline("Prod", 1).id;
    // The empty type is deliberate: the copy is expected to carry "default" in its place.
    offline.createVariableOffline(source, {.initialValue = "https://api.example",
                                           .variableKey = "base",
                                           .type = "",
                                           .currentValue = std::string("http://localhost:8080")});
    offline.createVariableOffline(source, {.initialValue = "",
                                           .variableKey = "token",
                                           .type = "secret",
                                           .visible = false,
                                           .currentValue = std::string("s3cr3t")});
    ASSERT_NO_FATAL_FAILURE(start());

    bloc->add(DuplicateEnvironment{source});
    const auto copy = loaded().newEnvironmentId.value_or(0);
    ASSERT_NE(copy, 0);
    EXPECT_EQ(names(loaded().environments), (std::vector<std::string>{"Prod", "Copy of Prod *"}));
    // Read from the repository and not from the bloc's state, so this checks what was stored for
    // the copy.
    const auto variables = repo.getVariablesForEnvironment(copy);
    ASSERT_EQ(variables.size(), 2u);
    EXPECT_EQ(variables[0].variableKey, "base");
    EXPECT_EQ(variables[0].initialValue, "https://api.example");
    EXPECT_EQ(variables[0].type, "default");
    EXPECT_EQ(variables[1].variableKey, "token");
    EXPECT_EQ(variables[1].type, "secret");
    EXPECT_EQ(variables[1].visible, false);
    for (const auto& v : variables) {
        EXPECT_EQ(v.currentValue, "") << v.variableKey;
        // The secret exists only as a current value of the source, so it must not turn up in the
        // copy's initial value either.
        EXPECT_NE(v.initialValue, "s3cr3t");
    }

    bloc->add(DuplicateEnvironment{source});
    // Copying twice gives the same name twice: the rule that refuses a taken name in
    // AddNewEnvironment does not apply to copies. The star moves to the newest one.
    EXPECT_EQ(names(loaded().environments), (std::vector<std::string>{"Prod", "Copy of Prod", "Copy of Prod *"}));
}

TEST_F(EnvironmentBlocTest, DeletingTheActiveEnvironmentForgetsItForGood) {
    const auto synced = offline.createEnvironmentOffline("Prod", 1).id;
    const auto other = offline.createEnvironmentOffline("Dev", 1).id;
    // The deletion is tried on a row that counts as synced, which has to stay in the table, marked
    // for the push, while the list no longer shows it.
    markSynced(synced);
    repo.setActiveEnvironmentForWorkspace(1, synced);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(loaded().activeEnvironmentId, synced);

    bloc->add(DeleteEnvironment{synced});
    EXPECT_EQ(names(loaded().environments), (std::vector<std::string>{"Dev"}));
    EXPECT_FALSE(loaded().activeEnvironmentId);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(std::get<DeleteEnvironment>(notices[0]).environmentId, synced);
    // Marked deleted for the push, and no longer the stored active one: the next start agrees.
    EXPECT_EQ(env(synced).syncStatus, "pending_push");
    EXPECT_FALSE(repo.getActiveEnvironmentId(1));
    // A second start() builds a new bloc over the same database, so an active id that survived in
    // storage would show up here.
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_FALSE(loaded().activeEnvironmentId);

    bloc->add(SetActiveEnvironment{1, other});
    EXPECT_EQ(loaded().activeEnvironmentId, other);
    EXPECT_EQ(repo.getActiveEnvironmentId(1), other);
}

TEST_F(EnvironmentBlocTest, SearchHoldsAgainstDatabaseChangesAndSelectionsAreWrittenInOrder) {
    const auto a = offline.createEnvironmentOffline("Prod", 1).id;
    const auto b = offline.createEnvironmentOffline("100% off", 1).id;
    const auto c = offline.createEnvironmentOffline("Dev", 1).id;
    ASSERT_NO_FATAL_FAILURE(start());

    // In an SQL LIKE pattern "%" matches anything, which would return all three rows. Only "100%
    // off" is expected, so the character must be taken literally.
    bloc->add(SearchEnvironment{1, "%"});
    ASSERT_NO_FATAL_FAILURE(pause(std::chrono::milliseconds(300)));
    EXPECT_EQ(names(loaded().environments), (std::vector<std::string>{"100% off"}));
    // The new row reaches the bloc while the search is on. Its name has no "%", so it must stay
    // hidden.
    offline.createEnvironmentOffline("Prod EU", 1);
    ASSERT_TRUE(probe->settle());
    EXPECT_EQ(names(loaded().environments), (std::vector<std::string>{"100% off"}));
    bloc->add(SearchEnvironment{1, ""});
    ASSERT_NO_FATAL_FAILURE(pause(std::chrono::milliseconds(300)));
    // Three rows from the start plus "Prod EU": an empty search text lifts the filter.
    EXPECT_EQ(loaded().environments.size(), 4u);

    // Three selections in one pause are written in order; the last one stays.
    bloc->add(SelectEnv{1, a});
    bloc->add(SelectEnv{1, b});
    ASSERT_TRUE(probe->settle());
    // The third selection comes 1 ms after the other two, well within the 150 ms pause, so all
    // three are still waiting when the clock moves on.
    clock.advance(std::chrono::milliseconds(1));
    bloc->add(SelectEnv{1, c});
    ASSERT_NO_FATAL_FAILURE(pause(std::chrono::milliseconds(150)));
    EXPECT_EQ(repo.getSelectedEnv(1), c);
    // Exactly one star: the earlier selections of a and b leave no mark behind.
    EXPECT_EQ(names(loaded().environments), (std::vector<std::string>{"Prod", "100% off", "Dev *", "Prod EU"}));
}

// A change the database's watch delivers while a read of the list is under way stays shown when
// that read ends: the read began with the list cached before the change.
TEST_F(EnvironmentBlocTest, AChangeTheWatchDeliversWhileTheListIsReadStaysShown) {
    offline.createEnvironmentOffline("Prod", 1);
    offline.createEnvironmentOffline("Dev", 1);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(names(loaded().environments), (std::vector<std::string>{"Prod", "Dev"}));

    // A copy of the list, so the edit below does not touch the bloc's state. The new name goes
    // into the event only; the database still says "Dev".
    auto renamed = loaded().environments;
    renamed[1].name = "Dev EU";
    // Both events are added without settling in between, so the change arrives before the read has
    // finished. If the read's result replaced it, the list would show "Dev" again.
    bloc->add(GetEnvironments{1});
    bloc->add(EnvironmentRowsChanged{1, renamed});
    EXPECT_EQ(names(loaded().environments), (std::vector<std::string>{"Prod", "Dev EU"}));
}

}  // namespace
}  // namespace tolvo
