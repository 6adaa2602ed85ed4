/*
 * Keeps one settings record for an editor in two copies: the one being edited and the one last
 * known to be stored. A load or reset sets both, an edit replaces the first, and the difference
 * between them gives the unsaved flag. A save checks the edited copy, writes it through store()
 * and then makes the written values the stored copy. The ids given at load are remembered, and a
 * later save or reset falls back on them when its event names none. Saving and validating need a
 * record, so a load or an edit has to come first.
 */
#include "presentation/bloc/request_settings/request_settings_bloc.h"

#include <stdexcept>

#include "repository/settings/request_settings_repository.h"

namespace tolvo {

namespace {

SectionInheritanceModes allModes(InheritanceMode m) {
    // One value for each of the six sections; a new section needs another entry here and in
    // withoutCollection.
    return SectionInheritanceModes{m, m, m, m, m, m};
}

// The values that apply, with the editor's own per-section choice.
RequestSettingsModel withModes(RequestSettingsModel merged, const std::optional<RequestSettingsModel>& stored,
                               InheritanceMode whenNothingStored) {
    // The values stay merged and the modes alone are replaced. If a request has nothing stored and
    // the fallback is `collection`, all six sections are set to `collection`.
    merged.sectionModes = stored ? stored->sectionModes : allModes(whenNothingStored);
    return merged;
}

// Without a collection to inherit from, a section that inherits from "the collection" takes the
// global defaults (that is what a send applies), and the editor offers no "Use Collection".
RequestSettingsModel withoutCollection(RequestSettingsModel settings) {
    // Refers to the by-value parameter, so the caller's record is not changed. Sections on another
    // mode keep it.
    auto& m = settings.sectionModes;
    for (InheritanceMode* mode :
         {&m.httpMode, &m.securityMode, &m.proxyMode, &m.headersMode, &m.retryMode, &m.performanceMode})
        if (*mode == InheritanceMode::collection) *mode = InheritanceMode::system;
    return settings;
}

}  // namespace

RequestSettingsModel defaultSettingsWithModes(InheritanceMode mode) {
    RequestSettingsModel settings;
    settings.sectionModes = allModes(mode);
    return settings;
}

// The pointer leads into `state` itself and is valid as long as that state object lives unchanged.
// The states without a record give nullptr.
const RequestSettingsModel* settingsOf(const RequestSettingsState& state) {
    if (const auto* s = std::get_if<RequestSettingsLoaded>(&state)) return &s->settings;
    if (const auto* s = std::get_if<RequestSettingsSaved>(&state)) return &s->settings;
    if (const auto* s = std::get_if<RequestSettingsValidated>(&state)) return &s->settings;
    if (const auto* s = std::get_if<RequestSettingsReset>(&state)) return &s->settings;
    return nullptr;
}

bool hasUnsavedChanges(const RequestSettingsState& state) {
    // The flag exists in Loaded alone, so Saving, Validated and the rest answer false.
    const auto* loaded = std::get_if<RequestSettingsLoaded>(&state);
    return loaded != nullptr && loaded->hasUnsavedChanges;
}

RequestSettingsBloc::RequestSettingsBloc(std::shared_ptr<RequestSettingsRepository> repository, QObject* parent)
    : Bloc(RequestSettingsInitial{}, parent), repository_(std::move(repository)) {
    // Tests the member and not the parameter, which has been moved from by now and would be null
    // in every case.
    if (!repository_) throw std::invalid_argument("RequestSettingsBloc: repository is required");
}

void RequestSettingsBloc::on(const LoadRequestSettings& e) {
    emitState(RequestSettingsLoading{});
    // All four ids are overwritten, including with empty values, so no id of an earlier request
    // can direct a later save.
    requestId_ = e.requestId;
    collectionId_ = e.collectionId;
    ephemeralSourceId_ = e.ephemeralSourceId;
    workspaceId_ = e.workspaceId;
    work(
        [repo = repository_, e] {
            // An unsaved tab is known by its source and workspace together. A request id takes
            // precedence over both.
            if (!e.requestId && e.ephemeralSourceId && e.workspaceId)
                return withoutCollection(repo->getEphemeralSettings(*e.ephemeralSourceId, *e.workspaceId));
            if (!e.requestId) {
                // The result is dropped on purpose: this read is here to throw when the
                // collection's record cannot be read, so that the load fails instead of going on
                // to the merged values.
                if (e.collectionId) repo->readCollectionSettingsOrThrow(*e.collectionId);
                return repo->getEffectiveSettings({.collectionId = e.collectionId});
            }
            // Read apart from the merged values because the merge does not tell what this request
            // chose for each section.
            const auto stored = repo->readRequestSettingsOrThrow(*e.requestId);
            const auto merged = repo->getEffectiveSettings({.collectionId = e.collectionId, .requestId = e.requestId});
            // The event may leave out the collection of a request that does have one, so the
            // repository is asked before the request is treated as standing alone. With no
            // collection, a stored `collection` mode for the proxy section is shown as `system`.
            if (!e.collectionId && !repo->findCollectionIdForNode(*e.requestId))
                return withoutCollection(withModes(merged, stored, InheritanceMode::system));
            return withModes(merged, stored, InheritanceMode::collection);
        },
        [this](RequestSettingsModel settings) {
            // Both copies start equal, which is why the state below can say that nothing is
            // unsaved.
            current_ = stored_ = settings;
            emitState(RequestSettingsLoaded{std::move(settings), false});
        },
        [this](std::exception_ptr failure) {
            emitState(RequestSettingsError{"Failed to load settings", errorDetail(failure)});
        });
}

// A level whose stored record cannot be read is reported as a failed load and leaves no record
// to save: showing defaults there would offer to write them over the stored settings.
void RequestSettingsBloc::on(const LoadSettingsByLevel& e) {
    emitState(RequestSettingsLoading{});
    requestId_.reset();
    collectionId_ = e.collectionId;
    // The request level, and the collection level without an id, have nothing to read here: they
    // get a default record at once, without going through work().
    const bool readsRepository =
        e.level == SettingsLevel::global || (e.level == SettingsLevel::collection && e.collectionId);
    if (!readsRepository) {
        current_ = stored_ = RequestSettingsModel{};
        emitState(RequestSettingsLoaded{*current_, false});
        return;
    }
    work(
        [repo = repository_, e] {
            if (e.level == SettingsLevel::global) return repo->readGlobalSettingsOrThrow();
            const auto stored = repo->readCollectionSettingsOrThrow(*e.collectionId);
            const auto merged = repo->getEffectiveSettings({.collectionId = e.collectionId});
            // A collection inherits from the global level, so `system` is the fallback here, where
            // a request in a collection gets `collection`.
            return withModes(merged, stored, InheritanceMode::system);
        },
        [this](RequestSettingsModel settings) {
            current_ = stored_ = settings;
            emitState(RequestSettingsLoaded{std::move(settings), false});
        },
        [this](std::exception_ptr failure) {
            current_.reset();
            emitState(RequestSettingsError{"Failed to load settings", errorDetail(failure)});
        });
}

// A change that puts every setting back as stored leaves nothing unsaved.
void RequestSettingsBloc::on(const UpdateRequestSettings& e) {
    current_ = e.settings;
    // Without a stored record there is nothing to compare with, and the edit counts as unsaved.
    emitState(RequestSettingsLoaded{e.settings, !stored_ || e.settings != *stored_});
}

// Shared write path of both save handlers. The caller must have checked that current_ holds a
// record, since it is dereferenced here. The write works on a copy taken now, so edits made while
// it runs do not change what is stored.
void RequestSettingsBloc::store(std::function<void(RequestSettingsRepository&, const RequestSettingsModel&)> write) {
    emitState(RequestSettingsSaving{});
    work([repo = repository_, settings = *current_, write = std::move(write)] { write(*repo, settings); },
         [this, written = *current_] {
             // Takes the copy that was written, not current_, which may have moved on. If A is
             // being written and the user edits to B, stored_ becomes A and the next edit is
             // compared with A.
             stored_ = written;
             // current_ can be empty by now if the state was reset during the write; a default
             // record is shown then.
             emitState(RequestSettingsSaved{current_.value_or(RequestSettingsModel{})});
         },
         [this](std::exception_ptr failure) {
             emitState(RequestSettingsError{"Failed to save settings", errorDetail(failure)});
         });
}

void RequestSettingsBloc::on(const SaveRequestSettings& e) {
    if (!current_) {
        emitState(RequestSettingsError{"No settings to save"});
        return;
    }
    auto validation = SettingsValidator::validateSettings(*current_);
    if (!validation.isValid) {
        // Nothing is written; the editor gets the record back with the findings.
        emitState(RequestSettingsValidated{*current_, std::move(validation)});
        return;
    }
    // An id in the event wins over the one remembered from the load.
    const auto requestId = e.requestId ? e.requestId : requestId_;
    const auto collectionId = e.collectionId ? e.collectionId : collectionId_;
    const auto sourceId = e.ephemeralSourceId ? e.ephemeralSourceId : ephemeralSourceId_;
    const auto workspaceId = e.workspaceId ? e.workspaceId : workspaceId_;
    // There are two ways to mean an unsaved tab: the event itself names source and workspace but
    // no request, or no request is known at all and both tab ids are. With request 7 remembered,
    // an event with source 3 and workspace 1 is saved to the tab and not to request 7.
    const bool ephemeral =
        (!e.requestId && e.ephemeralSourceId && e.workspaceId) || (!requestId && sourceId && workspaceId);
    if (ephemeral) {
        store([s = *sourceId, w = *workspaceId](auto& repo, const auto& settings) {
            repo.saveEphemeralSettings(s, w, settings);
        });
    } else if (requestId) {
        store([id = *requestId](auto& repo, const auto& settings) { repo.saveRequestSettings(id, settings); });
    } else if (collectionId) {
        store([id = *collectionId](auto& repo, const auto& settings) { repo.saveCollectionSettings(id, settings); });
    } else {
        // Emitted so that listeners see Saving followed by an error, the same order as for a write
        // that fails.
        emitState(RequestSettingsSaving{});
        emitState(RequestSettingsError{"No request or collection ID provided"});
    }
}

void RequestSettingsBloc::on(const SaveSettingsByLevel& e) {
    if (!current_) {
        emitState(RequestSettingsError{"No settings to save"});
        return;
    }
    // The defaults apply to every request below them: they pass the same checks as a request's own.
    auto validation = SettingsValidator::validateSettings(*current_);
    if (!validation.isValid) {
        emitState(RequestSettingsValidated{*current_, std::move(validation)});
        return;
    }
    const auto collectionId = e.collectionId ? e.collectionId : collectionId_;
    // The event has no request id, so the remembered one is used. It is copied to a local so that
    // the write does not touch the bloc's fields.
    const auto requestId = requestId_;
    store([level = e.level, collectionId, requestId](auto& repo, const auto& settings) {
        if (level == SettingsLevel::global)
            repo.saveGlobalSettings(settings);
        else if (level == SettingsLevel::collection && collectionId)
            repo.saveCollectionSettings(*collectionId, settings);
        else if (level == SettingsLevel::request && requestId)
            repo.saveRequestSettings(*requestId, settings);
    });
}

void RequestSettingsBloc::on(const ResetRequestSettingsToDefaults& e) {
    emitState(RequestSettingsLoading{});
    const auto requestId = e.requestId ? e.requestId : requestId_;
    const auto collectionId = e.collectionId ? e.collectionId : collectionId_;
    work(
        [repo = repository_, requestId, collectionId] {
            // The reset comes first and the reads after it, so that the record shown is what the
            // repository now holds. With both ids the request is reset, and the collection only
            // tells it where to inherit from.
            if (requestId)
                repo->resetRequestToInherited(*requestId, collectionId);
            else if (collectionId)
                repo->resetCollectionToSystem(*collectionId);
            std::optional<RequestSettingsModel> stored;
            if (requestId)
                stored = repo->readRequestSettingsOrThrow(*requestId);
            else if (collectionId)
                stored = repo->readCollectionSettingsOrThrow(*collectionId);
            const auto merged = repo->getEffectiveSettings({.collectionId = collectionId, .requestId = requestId});
            auto settings =
                withModes(merged, stored, requestId ? InheritanceMode::collection : InheritanceMode::system);
            // The lookup runs only for a request whose collection was not given. A collection's
            // own record counts as being in a collection, so its modes stay as they are.
            const bool inCollection = collectionId || (requestId && repo->findCollectionIdForNode(*requestId));
            return inCollection ? settings : withoutCollection(std::move(settings));
        },
        [this](RequestSettingsModel settings) {
            current_ = stored_ = settings;
            emitState(RequestSettingsReset{std::move(settings)});
        },
        [this](std::exception_ptr failure) {
            emitState(RequestSettingsError{"Failed to reset settings", errorDetail(failure)});
        });
}

void RequestSettingsBloc::on(const ValidateRequestSettings&) {
    if (!current_) {
        emitState(RequestSettingsError{"No settings to validate"});
        return;
    }
    // Checks the record in memory, unsaved edits included, and changes neither copy.
    emitState(RequestSettingsValidated{*current_, SettingsValidator::validateSettings(*current_)});
}

void RequestSettingsBloc::on(const ResetRequestSettingsState&) {
    // Forgets ids and both copies, so a save after this reports that there is nothing to save
    // until a new load or edit.
    requestId_.reset();
    collectionId_.reset();
    ephemeralSourceId_.reset();
    workspaceId_.reset();
    current_.reset();
    stored_.reset();
    emitState(RequestSettingsInitial{});
}

}  // namespace tolvo
