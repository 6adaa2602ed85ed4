/*
 * Tests switching between the personal and the organization context, from the validation rules up
 * to the bloc's final state. The fake directory feeds a real repository, which the bloc uses
 * together with the fixture's context manager. User 7 and organization 99 are set up without a
 * membership, so a test has to add a role before that organization can be entered. A successful
 * switch is checked in both the bloc and the manager.
 */
#include "presentation/workspace/database_context_bloc.h"

#include <gtest/gtest.h>

#include <map>

#include "testing/event_loop_wait.h"
#include "tests/services_context/context_fixture.h"

namespace tolvo {
namespace {

// Answers from plain maps that tests change directly; a missing entry gives no value instead of an
// error.
class FakeDirectory : public AccountDirectory {
public:
    std::map<std::int64_t, AccountUserRecord> users;
    std::map<std::int64_t, OrganizationRow> organizations;
    std::map<std::pair<std::int64_t, std::int64_t>, std::string> roles;  // (user, org) -> role
    std::optional<std::int64_t> current;

    std::optional<AccountUserRecord> getCurrentUser() override {
        if (!current) return std::nullopt;
        // Goes through the user map, so a current id without a user record also counts as nobody
        // signed in.
        return getUserById(*current);
    }
    std::optional<AccountUserRecord> getUserById(std::int64_t id) override {
        auto it = users.find(id);
        return it == users.end() ? std::nullopt : std::optional<AccountUserRecord>(it->second);
    }
    std::optional<OrganizationRow> getOrganizationById(std::int64_t id) override {
        auto it = organizations.find(id);
        return it == organizations.end() ? std::nullopt : std::optional<OrganizationRow>(it->second);
    }
    std::optional<std::string> getUserRoleInOrg(std::int64_t user, std::int64_t org) override {
        auto it = roles.find({user, org});
        return it == roles.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // Joins the roles of one user with the organizations and skips a role whose organization is
    // unknown. With {7, 99} as "editor" the result is one entry: 99, Acme, editor, not disabled.
    // The map's key order makes the list ascend by organization id.
    std::vector<OrganizationWithRole> getUserOrganizations(std::int64_t user) override {
        std::vector<OrganizationWithRole> out;
        for (const auto& [key, role] : roles) {
            if (key.first != user) continue;
            if (auto o = getOrganizationById(key.second)) out.push_back({o->id, o->name, role, o->isDisabled});
        }
        return out;
    }
};

struct DatabaseContextBlocTest : ::testing::Test, testing::ContextFixture {
    std::shared_ptr<FakeDirectory> directory = std::make_shared<FakeDirectory>();
    std::shared_ptr<ContextRepository> repository = std::make_shared<ContextRepository>(directory);
    // Members are initialised in the order they are declared, so the repository must stand above
    // the bloc that takes it.
    DatabaseContextBloc bloc{repository, manager, clock};
    int published = 0;
    Subscription listening;

    void SetUp() override {
        accounts->signIn(7);
        directory->users[7] = AccountUserRecord{7, "dev@example.com", "Dev"};
        directory->current = 7;
        directory->organizations[99] = OrganizationRow{99, "Acme", std::string("acme.test"), false};
        listening = bloc.listen([this](const auto&) { ++published; });
    }
    // Each round moves the clock 100 ms and pumps the loop, for at most 1000 rounds or 100 seconds
    // of clock time. A state that already matches returns at once.
    template <class S>
    bool reaches() {
        const auto done = [this] { return std::holds_alternative<S>(bloc.state().value); };
        for (int i = 0; i < 1000 && !done(); ++i) {
            clock.advance(std::chrono::milliseconds(100));
            runEventLoopUntil(done, 10);
        }
        return std::holds_alternative<S>(bloc.state().value);
    }
};

TEST_F(DatabaseContextBlocTest, ValidationGivesTheReasonOfARefusedSwitch) {
    // The arguments are the target id, the context type and the acting user. A returned text is
    // the reason for refusal, and no value means the switch is allowed.
    EXPECT_EQ(repository->validateContextSwitch(8, "personal", 7), "Cannot switch to another user's personal context.");
    EXPECT_EQ(repository->validateContextSwitch(5, "organization", 7), "Organization not found (ID: 5).");
    EXPECT_EQ(repository->validateContextSwitch(99, "organization", 7), "You are not a member of this organization.");
    EXPECT_EQ(repository->validateContextSwitch(7, "team", 7), "Invalid context type: team");
    // User 42 is not in the directory, which is reported before the mismatch with target 7.
    EXPECT_EQ(repository->validateContextSwitch(7, "personal", 42), "User not found. Please log in again.");
    EXPECT_FALSE(repository->validateContextSwitch(7, "personal", 7));
    EXPECT_TRUE(repository->getUserOrganizations(7).empty());
}

TEST_F(DatabaseContextBlocTest, InitialisingEndsInThePersonalContextThroughTheManager) {
    bloc.add(InitializeContext{});
    ASSERT_TRUE(reaches<PersonalContextActive>());
    EXPECT_EQ(std::get<PersonalContextActive>(bloc.state().value).fullName, "Dev");
    EXPECT_EQ(manager.currentContextType(), "personal");

    const auto before = published;
    bloc.add(SwitchToPersonalContext{7, false});  // already active: nothing
    // Nothing should be published, so there is no state to wait for; the test waits until the bloc
    // is idle and compares the count.
    runEventLoopUntil([this] { return bloc.idle(); }, 10000);
    EXPECT_EQ(published, before);
}

TEST_F(DatabaseContextBlocTest, AnOrganizationSwitchNeedsAMembership) {
    bloc.add(SwitchToOrgContext{99, false});
    ASSERT_TRUE(reaches<ContextError>());
    EXPECT_EQ(std::get<ContextError>(bloc.state().value).errorType, "permission");
    EXPECT_EQ(std::get<ContextError>(bloc.state().value).message, "You are not a member of this organization.");

    // The role alone makes the difference: the same event was refused above and now succeeds.
    directory->roles[{7, 99}] = "editor";
    bloc.add(SwitchToOrgContext{99, false});
    ASSERT_TRUE(reaches<OrgContextActive>());
    EXPECT_EQ(std::get<OrgContextActive>(bloc.state().value).role, "editor");
    EXPECT_EQ(manager.currentContextType(), "organization");

    bloc.add(LoadContextOptions{});
    ASSERT_TRUE(reaches<ContextOptionsLoaded>());
    const auto& options = std::get<ContextOptionsLoaded>(bloc.state().value);
    EXPECT_EQ(options.organizations, (std::vector<UserOrganizationInfo>{{99, "Acme", "editor", false}}));
    // The options state carries the state it replaced, so the active organization context is not
    // lost while the options are shown.
    ASSERT_TRUE(options.previous);
    EXPECT_TRUE(std::holds_alternative<OrgContextActive>(options.previous->value));
}

}  // namespace
}  // namespace tolvo
