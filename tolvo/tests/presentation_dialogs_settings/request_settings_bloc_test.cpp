/*
 * Tests the bloc behind the request settings editor: loading by level, tracking unsaved changes,
 * validating, saving and resetting. The fixture sends one event at a time, waits until the bloc
 * has settled and returns its state, while the repository is read separately to see what was
 * stored. Loads leave behind the settings and ids that later updates, saves and resets work on, so
 * the order of events within a test matters. The final test runs without the fixture, because its
 * repository has to fail.
 */
#include <gtest/gtest.h>

#include "presentation/bloc/request_settings/request_settings_bloc.h"
#include "settings_world.h"
#include "testing/bloc_probe.h"

namespace tolvo::testing {
namespace {

// The members depend on each other in declaration order: the bloc is built on the world's
// repository and the probe on the bloc, and they are destroyed in reverse.
class RequestSettingsBlocTest : public ::testing::Test {
protected:
    SettingsWorld w;
    RequestSettingsBloc bloc{w.settings};
    BlocProbe<RequestSettingsBloc> probe{bloc};

    // The result refers to the bloc's own state, so callers finish with it, or copy what they
    // need, before running the next event.
    const RequestSettingsState& run(RequestSettingsEvent event) {
        bloc.add(std::move(event));
        // A fatal assertion needs a function returning void, so a bloc that does not settle is
        // reported here and the test goes on.
        EXPECT_TRUE(probe.settle());
        return bloc.state();
    }
};

TEST_F(RequestSettingsBlocTest, LevelsWithoutARecordLoadTheirInheritedModes) {
    w.db->nodes().insert(nodeRow(3, 1, "request"));  // a request outside any collection
    const auto c = InheritanceMode::collection, s = InheritanceMode::system;
    // Each case pairs an event with the modes expected for all six sections. Only the request
    // loaded with a collection id inherits from the collection; the collection level itself and
    // levels loaded without ids fall back to the system defaults.
    const std::vector<std::pair<RequestSettingsEvent, SectionInheritanceModes>> cases{
        {LoadRequestSettings{.requestId = 2, .collectionId = 1}, {c, c, c, c, c, c}},
        // Outside a collection the sections inherit the global defaults, as a send applies them.
        {LoadRequestSettings{.requestId = 3}, {s, s, s, s, s, s}},
        {LoadSettingsByLevel{.level = SettingsLevel::collection, .collectionId = 1}, {s, s, s, s, s, s}},
        {LoadSettingsByLevel{.level = SettingsLevel::collection}, {s, s, s, s, s, s}},
        {LoadSettingsByLevel{.level = SettingsLevel::request}, {s, s, s, s, s, s}},
    };
    for (const auto& [event, modes] : cases) {
        const auto* loaded = std::get_if<RequestSettingsLoaded>(&run(event));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->settings.sectionModes, modes);
        // Filling in inherited modes is not an edit, so a level without a record opens with
        // nothing to save.
        EXPECT_FALSE(loaded->hasUnsavedChanges);
    }
}

// An editor that offers no "Use Collection" shows such a section as what applies to it: the global
// defaults. A request's own choices stay as stored.
TEST_F(RequestSettingsBlocTest, WithoutACollectionASectionInheritingFromItShowsAsGlobal) {
    const auto c = InheritanceMode::collection, s = InheritanceMode::system, o = InheritanceMode::override;
    w.db->nodes().insert(nodeRow(3, 1, "request"));  // outside any collection
    RequestSettingsModel stored;
    // Mixes the three modes, so the test can tell a replaced section from one left alone. Compared
    // with the shown list below, the three collection entries (first, third and fifth) turn into
    // system, while override and system stay.
    stored.sectionModes = {c, o, c, s, c, o};
    // Both requests get the same record, so any difference in what is shown comes from where the
    // request stands.
    w.settings->saveRequestSettings(2, stored);
    w.settings->saveRequestSettings(3, stored);
    const SectionInheritanceModes shown{s, o, s, s, s, o};
    EXPECT_EQ(std::get<RequestSettingsLoaded>(run(LoadRequestSettings{.requestId = 3})).settings.sectionModes, shown);
    // Inside one its choices stay as stored, also before the editor knows the collection's id.
    for (const auto collectionId : {std::optional<std::int64_t>(1), std::optional<std::int64_t>()})
        EXPECT_EQ(
            std::get<RequestSettingsLoaded>(run(LoadRequestSettings{.requestId = 2, .collectionId = collectionId}))
                .settings.sectionModes,
            stored.sectionModes);
    // The reset event carries no ids, so the bloc has to remember from this load that the request
    // is outside a collection. Every section then resets to system rather than to collection.
    run(LoadRequestSettings{.requestId = 3});
    EXPECT_EQ(std::get<RequestSettingsReset>(run(ResetRequestSettingsToDefaults{})).settings.sectionModes,
              (SectionInheritanceModes{s, s, s, s, s, s}));
}

// Unsaved means different from what is stored: a change undone, or one put back after a save,
// leaves nothing to save.
TEST_F(RequestSettingsBlocTest, AChangeUndoneLeavesNothingUnsaved) {
    run(LoadSettingsByLevel{.level = SettingsLevel::global});
    // A copy, so that later events cannot move the values the test compares with.
    const auto stored = *bloc.currentSettings();
    auto changed = stored;
    // Flipping the stored value makes this a real change whichever default it has.
    changed.httpConfiguration.followRedirects = !stored.httpConfiguration.followRedirects;
    EXPECT_TRUE(hasUnsavedChanges(run(UpdateRequestSettings{changed})));
    EXPECT_FALSE(hasUnsavedChanges(run(UpdateRequestSettings{stored})));

    // The save makes the changed values the stored ones, which swaps the two answers: sending
    // changed again is no longer a difference, while sending stored is.
    run(UpdateRequestSettings{changed});
    ASSERT_TRUE(std::holds_alternative<RequestSettingsSaved>(run(SaveSettingsByLevel{.level = SettingsLevel::global})));
    EXPECT_FALSE(hasUnsavedChanges(run(UpdateRequestSettings{changed})));
    EXPECT_TRUE(hasUnsavedChanges(run(UpdateRequestSettings{stored}))) << "the old values are a change now";
}

TEST_F(RequestSettingsBlocTest, SavesStopOnErrorsOnlyAndGoWhereTheIdsPoint) {
    run(LoadRequestSettings{.requestId = 2, .collectionId = 1});
    auto broken = *bloc.currentSettings();
    // One below the smallest accepted timeout, so validation reports an error and the save stops
    // there.
    broken.httpConfiguration.connectionTimeout = 0;
    run(UpdateRequestSettings{broken});
    const auto* validated = std::get_if<RequestSettingsValidated>(&run(SaveRequestSettings{}));
    ASSERT_NE(validated, nullptr);
    EXPECT_EQ(validated->validation.errors.front(), "Connection timeout must be at least 1 second");
    // The read gives an empty optional: the rejected save left no record for the request.
    EXPECT_FALSE(w.settings->readRequestSettingsOrThrow(2));

    auto warned = *bloc.currentSettings();
    // A valid timeout removes the error and leaves disabled certificate verification, which must
    // not block the save.
    warned.httpConfiguration.connectionTimeout = 5;
    warned.securityConfiguration.sslVerification = false;
    run(UpdateRequestSettings{warned});
    // The event names no request, so the ids of the last load decide: the record appears under
    // request 2, as the read below shows.
    EXPECT_TRUE(std::holds_alternative<RequestSettingsSaved>(run(SaveRequestSettings{})));
    EXPECT_FALSE(w.settings->readRequestSettingsOrThrow(2)->securityConfiguration.sslVerification);

    // The levels above a request pass the same checks before they are stored.
    run(LoadSettingsByLevel{.level = SettingsLevel::global});
    run(UpdateRequestSettings{broken});
    const auto* global =
        std::get_if<RequestSettingsValidated>(&run(SaveSettingsByLevel{.level = SettingsLevel::global}));
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->validation.errors.front(), "Connection timeout must be at least 1 second");
    // The stored default of 30 is still there, so the rejected 0 did not reach the global record.
    EXPECT_EQ(w.settings->readGlobalSettingsOrThrow().httpConfiguration.connectionTimeout, 30);

    // The collection level without a known collection stores nothing and still ends saved.
    run(LoadSettingsByLevel{.level = SettingsLevel::collection});
    run(UpdateRequestSettings{warned});
    EXPECT_TRUE(
        std::holds_alternative<RequestSettingsSaved>(run(SaveSettingsByLevel{.level = SettingsLevel::collection})));
    // The bloc loaded a collection level without an id, and collection 1 must not be picked in its
    // place.
    EXPECT_FALSE(w.settings->readCollectionSettingsOrThrow(1));

    // Clearing the state also drops the settings held for saving, so the save ends in an error
    // even though it names a request.
    run(ResetRequestSettingsState{});
    EXPECT_EQ(std::get<RequestSettingsError>(run(SaveRequestSettings{.requestId = 2})).message, "No settings to save");
}

TEST_F(RequestSettingsBlocTest, AResetStoresTheInheritedRecord) {
    // Stores values that differ from the inherited ones, an override and a timeout of 99, so the
    // reset has something to replace.
    RequestSettingsModel own;
    own.sectionModes.httpMode = InheritanceMode::override;
    own.httpConfiguration.requestTimeout = 99;
    w.settings->saveRequestSettings(2, own);
    // No load comes first: the ids in the event are enough. The section goes back to inheriting
    // from the collection and the timeout from 99 to 30.
    const auto* reset =
        std::get_if<RequestSettingsReset>(&run(ResetRequestSettingsToDefaults{.requestId = 2, .collectionId = 1}));
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->settings.sectionModes.httpMode, InheritanceMode::collection);
    EXPECT_EQ(reset->settings.httpConfiguration.requestTimeout, 30);

    // An unsaved tab's reset touches nothing stored.
    run(ResetRequestSettingsState{});
    // With the state cleared and no ids in the event, the sections come back with their
    // default-constructed modes.
    EXPECT_EQ(std::get<RequestSettingsReset>(run(ResetRequestSettingsToDefaults{})).settings.sectionModes,
              SectionInheritanceModes{});
}

// A level whose record cannot be read leaves nothing to save, so no defaults replace it.
TEST(RequestSettingsBlocLoad, AFailedLevelLoadIsAnErrorAndOffersNothingToSave) {
    FakeClock clock;
    // The provider for the workspace database throws, so reading the global level fails with that
    // exception. The tab provider merely returns null.
    auto repository = std::make_shared<RequestSettingsRepository>(
        []() -> std::shared_ptr<WorkspaceDatabase> { throw std::runtime_error("No workspace is currently loaded"); },
        std::make_shared<TabEntryRepository>([]() -> std::shared_ptr<WorkspaceDatabase> { return nullptr; }), &clock);
    RequestSettingsBloc bloc(repository);
    BlocProbe<RequestSettingsBloc> probe(bloc);
    bloc.add(LoadSettingsByLevel{.level = SettingsLevel::global});
    ASSERT_TRUE(probe.settle());
    const auto* error = std::get_if<RequestSettingsError>(&bloc.state());
    ASSERT_NE(error, nullptr);
    // The message is a general text for the user, while the text of the exception is kept apart in
    // the details.
    EXPECT_EQ(error->message, "Failed to load settings");
    EXPECT_EQ(error->details, "No workspace is currently loaded");
    // Had the failed load left defaults behind as current settings, this save could write them
    // over a record that was merely unreadable.
    bloc.add(SaveSettingsByLevel{.level = SettingsLevel::global});
    ASSERT_TRUE(probe.settle());
    EXPECT_EQ(std::get<RequestSettingsError>(bloc.state()).message, "No settings to save");
}

}  // namespace
}  // namespace tolvo::testing
