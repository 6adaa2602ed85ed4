/*
 * Declares the events an editor sends, the states it gets back and the bloc that holds the record
 * between them. A load fixes which record is meant; ids in later save and reset events are
 * optional and override the remembered ones. The free functions read a state without the caller
 * having to know which alternative it holds.
 */
#pragma once

// The one settings record a request-settings editor shows: loaded from the settings repository
// for a request, an unsaved tab, a collection or the global level, replaced whole on every edit,
// validated and stored on Save, reset to the inherited values on request.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/validation/settings_validator.h"
#include "model/request_settings_model.h"
#include "presentation/bloc/bloc.h"

namespace tolvo {

// Declared only, since this header uses the type just through a shared_ptr and a reference; code
// that calls it must include its header.
class RequestSettingsRepository;

// `global` needs no id and `collection` needs one. `request` is of use when saving by level, with
// the request id remembered from an earlier load.
enum class SettingsLevel { global, collection, request };

// The ids that are set choose the source: a request first, then an unsaved tab if both source and
// workspace are set, otherwise the collection, or the global values when that is missing too.
struct LoadRequestSettings {
    std::optional<std::int64_t> requestId{};
    std::optional<std::int64_t> collectionId{};
    std::optional<std::int64_t> ephemeralSourceId{};
    std::optional<std::int64_t> workspaceId{};
};
struct LoadSettingsByLevel {
    SettingsLevel level = SettingsLevel::global;
    std::optional<std::int64_t> collectionId{};
};
struct UpdateRequestSettings {
    // The complete record and not a set of changes: a field left at its default overwrites the
    // edited value.
    RequestSettingsModel settings;
};
struct SaveRequestSettings {
    std::optional<std::int64_t> requestId{};
    std::optional<std::int64_t> collectionId{};
    std::optional<std::int64_t> ephemeralSourceId{};
    std::optional<std::int64_t> workspaceId{};
};
struct SaveSettingsByLevel {
    SettingsLevel level = SettingsLevel::global;
    std::optional<std::int64_t> collectionId{};
};
struct ResetRequestSettingsToDefaults {
    std::optional<std::int64_t> requestId{};
    std::optional<std::int64_t> collectionId{};
};
struct ValidateRequestSettings {};
struct ResetRequestSettingsState {};

using RequestSettingsEvent = std::variant<LoadRequestSettings, LoadSettingsByLevel, UpdateRequestSettings,
                                          SaveRequestSettings, SaveSettingsByLevel, ResetRequestSettingsToDefaults,
                                          ValidateRequestSettings, ResetRequestSettingsState>;

struct RequestSettingsInitial {
    bool operator==(const RequestSettingsInitial&) const = default;
};
struct RequestSettingsLoading {
    bool operator==(const RequestSettingsLoading&) const = default;
};
struct RequestSettingsLoaded {
    RequestSettingsModel settings;
    // True when the record differs from the last loaded or written one, or when there is none to
    // compare with.
    bool hasUnsavedChanges = false;
    bool operator==(const RequestSettingsLoaded&) const = default;
};
struct RequestSettingsSaving {
    bool operator==(const RequestSettingsSaving&) const = default;
};
struct RequestSettingsSaved {
    RequestSettingsModel settings;
    bool operator==(const RequestSettingsSaved&) const = default;
};
// The answer to a validate event, valid or not, and also to a save that was refused because the
// record did not pass.
struct RequestSettingsValidated {
    RequestSettingsModel settings;
    ValidationResult validation;
    bool operator==(const RequestSettingsValidated&) const = default;
};
struct RequestSettingsReset {
    RequestSettingsModel settings;
    bool operator==(const RequestSettingsReset&) const = default;
};
struct RequestSettingsError {
    std::string message;
    // Text taken from the exception of a failed repository call. Empty when the bloc itself raised
    // the error, such as for a save without a record.
    std::optional<std::string> details{};
    bool operator==(const RequestSettingsError&) const = default;
};

using RequestSettingsState =
    std::variant<RequestSettingsInitial, RequestSettingsLoading, RequestSettingsLoaded, RequestSettingsSaving,
                 RequestSettingsSaved, RequestSettingsValidated, RequestSettingsReset, RequestSettingsError>;

// The defaults with every section on `mode`.
RequestSettingsModel defaultSettingsWithModes(InheritanceMode mode);
// The record a state shows: Loaded, Saved, Validated and Reset carry one.
const RequestSettingsModel* settingsOf(const RequestSettingsState& state);
bool hasUnsavedChanges(const RequestSettingsState& state);

class RequestSettingsBloc : public Bloc<RequestSettingsBloc, RequestSettingsEvent, RequestSettingsState> {
public:
    // Throws std::invalid_argument without a repository.
    explicit RequestSettingsBloc(std::shared_ptr<RequestSettingsRepository> repository, QObject* parent = nullptr);

    // A reference to the live field: it changes with later events, so copy the value to keep it.
    // Empty until a load succeeds or an edit arrives.
    const std::optional<RequestSettingsModel>& currentSettings() const { return current_; }

private:
    friend Bloc;
    void on(const LoadRequestSettings& e);
    void on(const LoadSettingsByLevel& e);
    void on(const UpdateRequestSettings& e);
    void on(const SaveRequestSettings& e);
    void on(const SaveSettingsByLevel& e);
    void on(const ResetRequestSettingsToDefaults& e);
    void on(const ValidateRequestSettings& e);
    void on(const ResetRequestSettingsState& e);

    // Needs a record in current_. `write` receives the repository and a copy of the record, and
    // reports failure by throwing.
    void store(std::function<void(RequestSettingsRepository&, const RequestSettingsModel&)> write);

    std::shared_ptr<RequestSettingsRepository> repository_;
    // Where a save or reset goes when its event names no id of its own.
    std::optional<std::int64_t> requestId_, collectionId_, ephemeralSourceId_, workspaceId_;
    // The record as edited; unlike stored_, it takes on every update at once.
    std::optional<RequestSettingsModel> current_;
    std::optional<RequestSettingsModel> stored_;  // as last loaded or written
};

}  // namespace tolvo
