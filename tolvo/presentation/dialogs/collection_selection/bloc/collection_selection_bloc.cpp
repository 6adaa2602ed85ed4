#include "presentation/dialogs/collection_selection/bloc/collection_selection_bloc.h"

#include "core/events/event_buses.h"
#include "core/logging/collection_logger.h"
#include "core/required.h"
#include "repository/collections/collection_repository.h"

namespace tolvo {

namespace {

struct StateText {
    std::string operator()(const CollectionSelectionInitial&) const { return "CollectionSelectionInitial()"; }
    std::string operator()(const CollectionSelectionLoading&) const { return "CollectionSelectionLoading()"; }
    std::string operator()(const CollectionSelectionLoaded& s) const {
        return "CollectionSelectionLoaded(collections: " + std::to_string(s.collections.size()) + ")";
    }
    std::string operator()(const CollectionSelectionError& s) const {
        return "CollectionSelectionError(message: " + s.message + ")";
    }
    std::string operator()(const CollectionItemCreated& s) const {
        return "CollectionItemCreated(id: " + std::to_string(s.id) + ", name: " + s.name + ", type: " + s.type + ")";
    }
    std::string operator()(const CollectionItemCreateError& s) const {
        return "CollectionItemCreateError(message: " + s.message + ", type: " + s.type + ")";
    }
};

struct EventText {
    std::string operator()(const LoadCollectionsForSelection& e) const {
        return "LoadCollectionsForSelection(workspaceId: " + std::to_string(e.workspaceId) + ")";
    }
    std::string operator()(const CreateCollectionInDialog& e) const {
        return "CreateCollectionInDialog(workspaceId: " + std::to_string(e.workspaceId) + ", name: " + e.name + ")";
    }
    std::string operator()(const CreateFolderInDialog& e) const {
        return "CreateFolderInDialog(workspaceId: " + std::to_string(e.workspaceId) +
               ", parentId: " + std::to_string(e.parentId) + ", name: " + e.name + ")";
    }
};

}  // namespace

std::string toString(const CollectionSelectionState& state) {
    return std::visit(StateText{}, state);
}

std::string toString(const CollectionSelectionEvent& event) {
    return std::visit(EventText{}, event);
}

CollectionSelectionBloc::CollectionSelectionBloc(CollectionSelectionBlocDependencies deps)
    : Bloc(CollectionSelectionInitial{}), deps_(std::move(deps)) {
    requireDependency(deps_.repository, "CollectionSelectionBloc", "the collection repository");
    requireDependency(deps_.events, "CollectionSelectionBloc", "the collection event bus");
    requireDependency(deps_.clock, "CollectionSelectionBloc", "a clock");
    requireDependency(deps_.logger, "CollectionSelectionBloc", "a logger");
}

void CollectionSelectionBloc::transition(CollectionSelectionState next) {
    if (next == state()) return;
    deps_.logger->logSelectionBlocTransition(toString(state()), toString(next));
    emitState(std::move(next));
}

void CollectionSelectionBloc::failed(const std::string& operation, std::exception_ptr failure) {
    // No stack trace is kept with a C++ exception; the line says where it was caught instead.
    deps_.logger->logSelectionBlocError(operation, LogError(errorDetail(failure)),
                                        "at CollectionSelectionBloc::" + operation);
}

void CollectionSelectionBloc::on(const LoadCollectionsForSelection& event) {
    transition(CollectionSelectionLoading{});
    work([repository = deps_.repository, id = event.workspaceId] { return repository->getAllNodesForSelection(id); },
         [this](std::vector<CollectionItemModel> forest) { transition(CollectionSelectionLoaded{std::move(forest)}); },
         [this](std::exception_ptr failure) {
             failed("loadCollections", failure);
             transition(CollectionSelectionError{"Failed to load collections: " + errorDetail(failure)});
         });
}

void CollectionSelectionBloc::created(std::int64_t id, std::optional<std::int64_t> parentId, const std::string& name,
                                      const std::string& type) {
    deps_.logger->logSelectionBlocAction(type == "collection" ? "Collection created" : "Folder created", std::nullopt,
                                         id);
    deps_.events->emitEvent(
        NodeCreated{.nodeId = id, .parentId = parentId, .type = type, .timestamp = deps_.clock->now()});
    transition(CollectionItemCreated{.id = id, .name = name, .type = type});
}

void CollectionSelectionBloc::on(const CreateCollectionInDialog& event) {
    deps_.logger->logSelectionBlocAction("Creating collection", event.name);
    work([repository = deps_.repository,
          event] { return repository->insertNode(event.name, "collection", event.workspaceId, std::nullopt); },
         [this, name = event.name](std::int64_t id) { created(id, std::nullopt, name, "collection"); },
         [this](std::exception_ptr failure) {
             failed("createCollection", failure);
             transition(CollectionItemCreateError{.message = "Failed to create collection: " + errorDetail(failure),
                                                  .type = "collection"});
         });
}

void CollectionSelectionBloc::on(const CreateFolderInDialog& event) {
    deps_.logger->logSelectionBlocAction("Creating folder", event.name, event.parentId);
    work([repository = deps_.repository,
          event] { return repository->insertNode(event.name, "folder", event.workspaceId, event.parentId); },
         [this, name = event.name, parent = event.parentId](std::int64_t id) { created(id, parent, name, "folder"); },
         [this](std::exception_ptr failure) {
             failed("createFolder", failure);
             transition(CollectionItemCreateError{.message = "Failed to create folder: " + errorDetail(failure),
                                                  .type = "folder"});
         });
}

}  // namespace tolvo
