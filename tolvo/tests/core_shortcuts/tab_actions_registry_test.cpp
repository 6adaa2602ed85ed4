#include "core/shortcuts/tab_actions_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvo {
namespace {

struct Recorder {
    std::vector<std::string> calls;
    TabActions actions(const std::string& name) {
        return {[this, name] { calls.push_back(name + " save"); }, [this, name] { calls.push_back(name + " send"); },
                [this, name] { calls.push_back(name + " focus"); },
                [this, name] { calls.push_back(name + " download"); }};
    }
};

TEST(TabActionsRegistryTest, ActionsAreFoundBySourceAndTheLastRegisteredIsTheFallback) {
    Recorder r;
    TabActionsRegistry registry;
    EXPECT_FALSE(registry.fallbackSourceId());
    registry.registerActions(1, r.actions("one"));
    registry.registerActions(2, r.actions("two"));
    registry.registerActions(1, r.actions("one again"));  // keeps its first place
    EXPECT_EQ(registry.sourceIds(), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(registry.fallbackSourceId(), 1);
    registry.get(1)->send();
    registry.get(2)->sendAndDownload();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"one again send", "two download"}));
    EXPECT_FALSE(registry.get(3));
}

TEST(TabActionsRegistryTest, UnregisteringTheFallbackFallsBackToTheLastKeyLeft) {
    Recorder r;
    TabActionsRegistry registry;
    registry.registerActions(1, r.actions("one"));
    registry.registerActions(2, r.actions("two"));
    registry.registerActions(3, r.actions("three"));
    registry.unregister(1);  // not the fallback
    EXPECT_EQ(registry.fallbackSourceId(), 3);
    registry.unregister(3);
    EXPECT_EQ(registry.fallbackSourceId(), 2);
    registry.unregister(42);  // unknown: nothing happens
    EXPECT_EQ(registry.fallbackSourceId(), 2);
    registry.unregister(2);
    EXPECT_FALSE(registry.fallbackSourceId());
    EXPECT_TRUE(registry.sourceIds().empty());
}

}  // namespace
}  // namespace tolvo
