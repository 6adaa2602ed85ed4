/*
 * Declares the script preferences object and the two modes for keeping variables. Start-up code
 * gives it a store getter, installs it and calls initialize; other code then reaches it through
 * shared, reads the cached values and registers listeners for changes. Nothing in the class takes
 * a lock, so callers on several threads must order their own access.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/preferences_store.h"
#include "features/scripts/data/models/script_execution_config.h"

namespace tolvo {

// runtimeOnly is the starting mode, and also what a missing or unknown stored name reads as.
enum class VariablePersistenceMode { runtimeOnly, persist };

std::string variablePersistenceModeName(VariablePersistenceMode mode);
// The mode whose name is exactly `text`; runtimeOnly otherwise.
VariablePersistenceMode variablePersistenceModeFromString(const std::optional<std::string>& text);

// The user's preferences for scripted requests. Loaded once from the preferences store;
// each change is written at once and announced to the listeners.
class ScriptSettings {
public:
    using Listener = std::function<void()>;
    using StoreGetter = std::function<PreferencesStore*()>;

    static ScriptSettings& shared();
    // The composition root installs the one it built at start-up; `shared()` returns it from then on.
    static void install(ScriptSettings* object);
    // `store` is asked for the preferences store by `initialize`.
    explicit ScriptSettings(StoreGetter store = {});

    // Has an effect only before initialize, which asks the getter a single time.
    void setStoreGetter(StoreGetter store) { storeGetter_ = std::move(store); }
    // Must come before the setters: a change made earlier is not stored, and loading from a store
    // overwrites it. Further calls do nothing.
    void initialize();
    bool isInitialized() const { return initialized_; }

    // Until initialize has run, the getters return the defaults given with the fields below.
    VariablePersistenceMode variablePersistenceMode() const { return mode_; }
    double scriptTimeoutSeconds() const { return timeoutSeconds_; }
    bool enableConsoleLogging() const { return consoleLogging_; }
    bool enableHierarchicalScripts() const { return hierarchical_; }
    bool runCollectionScripts() const { return collectionScripts_; }
    bool runFolderScripts() const { return folderScripts_; }
    bool failRequestOnScriptError() const { return failOnError_; }

    void setVariablePersistenceMode(VariablePersistenceMode mode);
    // Clamped to 1 to 300 seconds.
    void setScriptTimeoutSeconds(double seconds);
    void setEnableConsoleLogging(bool on);
    void setEnableHierarchicalScripts(bool on);
    void setRunCollectionScripts(bool on);
    void setRunFolderScripts(bool on);
    void setFailRequestOnScriptError(bool on);

    std::chrono::milliseconds scriptTimeout() const;
    // The single fail-on-error preference fills both the pre-request and the post-response flag.
    ScriptExecutionConfig toExecutionConfig() const;

    // Each choice lies within the clamp range, so picking one is stored unchanged.
    static std::vector<int> timeoutOptions() { return {5, 10, 15, 30, 60, 120, 300}; }
    static std::string formatTimeout(int seconds);

    // The id is the only handle for removeListener, so keep it if the listener can die before this
    // object. The listener is not called on registration and must not be empty.
    int addListener(Listener listener);
    void removeListener(int id);

    // The keys name saved preferences; changing one makes the saved value unreachable and its
    // default apply.
    static constexpr const char* kModeKey = "ScriptSettings.variablePersistenceMode";
    static constexpr const char* kTimeoutKey = "ScriptSettings.scriptTimeoutSeconds";
    static constexpr const char* kConsoleKey = "ScriptSettings.enableConsoleLogging";
    static constexpr const char* kHierarchicalKey = "ScriptSettings.enableHierarchicalScripts";
    static constexpr const char* kCollectionKey = "ScriptSettings.runCollectionScripts";
    static constexpr const char* kFolderKey = "ScriptSettings.runFolderScripts";
    static constexpr const char* kFailKey = "ScriptSettings.failRequestOnScriptError";

private:
    void setFlag(bool& field, bool value, const char* key);
    void notify();

    StoreGetter storeGetter_;
    // Borrowed from the getter and never deleted here, so the store must outlive the last setter
    // call.
    PreferencesStore* store_ = nullptr;
    bool initialized_ = false;
    // These defaults are repeated as fallbacks in initialize; keep both in step, or an absent key
    // and an absent store would give different settings.
    VariablePersistenceMode mode_ = VariablePersistenceMode::runtimeOnly;
    double timeoutSeconds_ = 30;
    bool consoleLogging_ = true;
    bool hierarchical_ = true;
    bool collectionScripts_ = true;
    bool folderScripts_ = true;
    bool failOnError_ = false;
    std::map<int, Listener> listeners_;
    // Counts up and is never reused, so an old id cannot remove a newer listener.
    int nextListener_ = 1;
};

}  // namespace tolvo
