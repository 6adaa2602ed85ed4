#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "core/clock.h"
#include "model/collection_item_model.h"
#include "presentation/bloc/bloc.h"

namespace tolvo {

class CollectionEventBus;
class CollectionLogger;
class CollectionRepository;

struct LoadCollectionsForSelection {
    std::int64_t workspaceId{};
};
struct CreateCollectionInDialog {
    std::int64_t workspaceId{};
    std::string name;
};
struct CreateFolderInDialog {
    std::int64_t workspaceId{};
    std::int64_t parentId{};
    std::string name;
};
using CollectionSelectionEvent =
    std::variant<LoadCollectionsForSelection, CreateCollectionInDialog, CreateFolderInDialog>;

struct CollectionSelectionInitial {
    bool operator==(const CollectionSelectionInitial&) const = default;
};
struct CollectionSelectionLoading {
    bool operator==(const CollectionSelectionLoading&) const = default;
};
struct CollectionSelectionLoaded {
    std::vector<CollectionItemModel> collections;
    bool operator==(const CollectionSelectionLoaded&) const = default;
};
struct CollectionSelectionError {
    std::string message;
    bool operator==(const CollectionSelectionError&) const = default;
};
struct CollectionItemCreated {
    std::int64_t id{};
    std::string name;
    std::string type;  // "collection" or "folder"
    bool operator==(const CollectionItemCreated&) const = default;
};
struct CollectionItemCreateError {
    std::string message;
    std::string type;
    bool operator==(const CollectionItemCreateError&) const = default;
};
using CollectionSelectionState =
    std::variant<CollectionSelectionInitial, CollectionSelectionLoading, CollectionSelectionLoaded,
                 CollectionSelectionError, CollectionItemCreated, CollectionItemCreateError>;

// "CollectionSelectionLoaded(collections: 3)" and the like, for the transition log.
std::string toString(const CollectionSelectionState& state);
std::string toString(const CollectionSelectionEvent& event);

struct CollectionSelectionBlocDependencies {
    std::shared_ptr<CollectionRepository> repository{};  // required
    CollectionEventBus* events = nullptr;                // required: creations are announced there
    const Clock* clock = nullptr;                        // required
    const CollectionLogger* logger = nullptr;            // required
};

// Loads the collection tree of the save dialog and makes collections and folders from it. The
// place chosen stays in the dialog; this holder only loads and creates.
class CollectionSelectionBloc
    : public Bloc<CollectionSelectionBloc, CollectionSelectionEvent, CollectionSelectionState> {
public:
    explicit CollectionSelectionBloc(CollectionSelectionBlocDependencies deps);

private:
    friend Bloc;
    void on(const LoadCollectionsForSelection& event);
    void on(const CreateCollectionInDialog& event);
    void on(const CreateFolderInDialog& event);
    void transition(CollectionSelectionState next);
    void created(std::int64_t id, std::optional<std::int64_t> parentId, const std::string& name,
                 const std::string& type);
    void failed(const std::string& operation, std::exception_ptr failure);

    CollectionSelectionBlocDependencies deps_;
};

}  // namespace tolvo
