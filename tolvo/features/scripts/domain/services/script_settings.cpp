/*
 * Holds the preferences as fields filled from the store by one initialize call, and answers reads
 * from those fields without going back to the store. A setter that finds a real change updates the
 * field, writes it through when there is a store, and then notifies, so listeners already read the
 * new value. The timeout passes through the same clamp on load and on change, which keeps it
 * between 1 and 300 seconds throughout.
 */
#include "features/scripts/domain/services/script_settings.h"

#include <algorithm>
#include <cmath>

#include "core/installed_instance.h"

namespace tolvo {
namespace {

double clampTimeout(double seconds) {
    return std::clamp(seconds, 1.0, 300.0);
}

}  // namespace

// These names are also the stored form, so renaming persist would make saved preferences read back
// as runtimeOnly.
std::string variablePersistenceModeName(VariablePersistenceMode mode) {
    return mode == VariablePersistenceMode::persist ? "persist" : "runtimeOnly";
}

VariablePersistenceMode variablePersistenceModeFromString(const std::optional<std::string>& text) {
    return text && *text == "persist" ? VariablePersistenceMode::persist : VariablePersistenceMode::runtimeOnly;
}

// An installed object must stay alive as long as anything calls this. The fallback is built on
// first use and has no store getter, so it runs on the defaults until it is given one.
ScriptSettings& ScriptSettings::shared() {
    if (auto* installed = InstalledInstance<ScriptSettings>::installed()) return *installed;
    static ScriptSettings settings;
    return settings;
}

void ScriptSettings::install(ScriptSettings* object) {
    InstalledInstance<ScriptSettings>::install(object);
}

ScriptSettings::ScriptSettings(StoreGetter store) : storeGetter_(std::move(store)) {}

void ScriptSettings::initialize() {
    if (initialized_) return;
    // With no getter, or one that returns null, the defaults stay and later changes live in memory
    // only.
    store_ = storeGetter_ ? storeGetter_() : nullptr;
    if (store_) {
        mode_ = variablePersistenceModeFromString(store_->getString(kModeKey));
        // A stored value outside the range (0 among them) would make every script time out at once.
        timeoutSeconds_ = clampTimeout(store_->getDouble(kTimeoutKey).value_or(30));
        consoleLogging_ = store_->getBool(kConsoleKey).value_or(true);
        hierarchical_ = store_->getBool(kHierarchicalKey).value_or(true);
        collectionScripts_ = store_->getBool(kCollectionKey).value_or(true);
        folderScripts_ = store_->getBool(kFolderKey).value_or(true);
        failOnError_ = store_->getBool(kFailKey).value_or(false);
    }
    // Set before notify, so a listener that calls initialize again returns at once instead of
    // loading a second time.
    initialized_ = true;
    notify();
}

void ScriptSettings::setVariablePersistenceMode(VariablePersistenceMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    if (store_) store_->setString(kModeKey, variablePersistenceModeName(mode));
    notify();
}

void ScriptSettings::setScriptTimeoutSeconds(double seconds) {
    const double clamped = clampTimeout(seconds);
    // Compares the clamped value: at 300, a request for 500 changes nothing and is neither written
    // nor announced.
    if (clamped == timeoutSeconds_) return;
    timeoutSeconds_ = clamped;
    if (store_) store_->setDouble(kTimeoutKey, clamped);
    notify();
}

// Shared by the boolean setters; `field` must be the member that initialize loads from `key`, or
// the change would come back as another preference.
void ScriptSettings::setFlag(bool& field, bool value, const char* key) {
    if (field == value) return;
    field = value;
    if (store_) store_->setBool(key, value);
    notify();
}

void ScriptSettings::setEnableConsoleLogging(bool on) {
    setFlag(consoleLogging_, on, kConsoleKey);
}
void ScriptSettings::setEnableHierarchicalScripts(bool on) {
    setFlag(hierarchical_, on, kHierarchicalKey);
}
void ScriptSettings::setRunCollectionScripts(bool on) {
    setFlag(collectionScripts_, on, kCollectionKey);
}
void ScriptSettings::setRunFolderScripts(bool on) {
    setFlag(folderScripts_, on, kFolderKey);
}
void ScriptSettings::setFailRequestOnScriptError(bool on) {
    setFlag(failOnError_, on, kFailKey);
}

std::chrono::milliseconds ScriptSettings::scriptTimeout() const {
    // Rounds rather than truncates, so a product just under a whole number does not lose a
    // millisecond; 2.5 seconds gives 2500.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(timeoutSeconds_ * 1000)));
}

ScriptExecutionConfig ScriptSettings::toExecutionConfig() const {
    ScriptExecutionConfig c;
    c.failOnPreRequestScriptError = failOnError_;
    c.failOnPostResponseScriptError = failOnError_;
    c.timeout = scriptTimeout();
    return c;
}

// Whole minutes from 60 up: 30 gives "30 sec" and 120 gives "2 min".
std::string ScriptSettings::formatTimeout(int seconds) {
    if (seconds < 60) return std::to_string(seconds) + " sec";
    return std::to_string(seconds / 60) + " min";
}

int ScriptSettings::addListener(Listener listener) {
    const int id = nextListener_++;
    listeners_[id] = std::move(listener);
    return id;
}

void ScriptSettings::removeListener(int id) {
    listeners_.erase(id);
}

void ScriptSettings::notify() {
    // Listeners may add or remove listeners while being called, which would upset a loop over the
    // live map. One removed during the round is still called in that round.
    const auto copy = listeners_;
    for (const auto& [id, l] : copy) l();
}

}  // namespace tolvo
