/*
 * Loads and saves the authentication of a collection or folder, and adapts the collection
 * repository to the lookup interface for auth nodes. A load reads the row through the worker,
 * publishes the node's own auth, then queues a second event that fills in the inheritance chain. A
 * save writes and announces the change on the worker, then updates the state if that node is still
 * the loaded one. Two save counters link these paths: a row read while a save was sent or pending
 * is dropped, and the load is repeated once no save is out.
 */
#include "presentation/tree/node_auth_bloc.h"

#include <stdexcept>

#include "common/json/bounded_json.h"

namespace tolvo {

namespace {

// The texts that differ between the two holders.
struct NodeAuthTexts {
    // Compared with the type stored in the row and also sent in the change notice, so it must
    // match the stored spelling exactly.
    const char* type;
    const char* missing;
    const char* wrongType;
    const char* loadFailure;
};

// Any kind other than collection takes the folder texts. The members point at string literals, so
// copies captured by worker lambdas stay valid.
template <NodeType K>
constexpr NodeAuthTexts textsOf() {
    if constexpr (K == NodeType::collection)
        return {"collection", "Collection not found", "Node is not a collection",
                "Failed to load collection authentication: "};
    else
        return {"folder", "Folder not found", "Node is not a folder", "Failed to load folder authentication: "};
}

class RepositoryAuthNodeLookup : public AuthNodeLookup {
public:
    explicit RepositoryAuthNodeLookup(std::shared_ptr<CollectionRepository> repository)
        : repository_(std::move(repository)) {}
    std::optional<AuthTreeNode> nodeById(std::int64_t id) override {
        const auto node = repository_->getNodeById(id);
        // A soft-deleted node counts as absent, just like an id with no row.
        if (!node || node->deletedAt) return std::nullopt;
        return AuthTreeNode{.id = node->id,
                            .parentId = node->parentId,
                            .type = node->type,
                            .name = node->name,
                            .workspaceId = node->workSpaceId,
                            .requestJson = node->requestJson,
                            .authData = node->authData};
    }
    // The collections and folders of the workspace, flat, with their own auth: all a chain that
    // starts at a collection or folder walks through (the sidebar's tree carries no auth).
    std::vector<CollectionItemModel> nodesHierarchy(std::int64_t workspaceId) override {
        std::vector<CollectionItemModel> items;
        const auto db = repository_->database();
        if (!db) return items;
        for (const auto& n :
             db->nodes().select({.where = "work_space_id = ? AND deleted_at IS NULL AND type != 'request'",
             .params = {db::SqlValue(workspaceId)}})) {
            CollectionItemModel item;
            item.id = n.id;
            item.name = n.name;
            // A stored type that cannot be parsed is treated as a folder, so the node still
            // appears in the result.
            item.type = NodeTypeParser::toNodeTypeOrDefault(n.type, NodeType::folder);
            item.parentId = n.parentId;
            item.authData = AuthResolver::readNodeAuth(AuthTreeNode{.id = n.id,
                                                                    .parentId = n.parentId,
                                                                    .type = n.type,
                                                                    .name = n.name,
                                                                    .workspaceId = n.workSpaceId,
                                                                    .requestJson = std::nullopt,
                                                                    .authData = n.authData});
            items.push_back(std::move(item));
        }
        return items;
    }

private:
    std::shared_ptr<CollectionRepository> repository_;
};

}  // namespace

std::shared_ptr<AuthNodeLookup> repositoryAuthNodeLookup(std::shared_ptr<CollectionRepository> repository) {
    return std::make_shared<RepositoryAuthNodeLookup>(std::move(repository));
}

template <NodeType K>
NodeAuthBloc<K>::NodeAuthBloc(std::shared_ptr<AuthResolver> resolver, std::shared_ptr<CollectionRepository> repository,
                              CollectionEventBus* events, QObject* parent)
    : Base(NodeAuthInitialOf<K>{}, parent),
      resolver_(std::move(resolver)),
      repository_(std::move(repository)),
      events_(events) {
    // Tests the members because the shared pointers passed in have already been moved from. The
    // event bus is held as a bare pointer and is used by saves on the worker, so it must outlive
    // them.
    if (!resolver_ || !repository_ || !events_)
        throw std::invalid_argument("NodeAuthBloc needs an auth resolver, a collection repository and an event bus");
}

template <NodeType K>
Auth NodeAuthBloc<K>::defaultAuth() {
    Auth auth;
    // With nothing stored, a folder defers to its parent, while a collection starts with no
    // authentication.
    auth.type = K == NodeType::collection ? AuthType::none : AuthType::inheritFromParent;
    return auth;
}

// Gives nothing while loading, after an error, or when the loaded state belongs to a different
// node.
template <NodeType K>
std::optional<Auth> NodeAuthBloc<K>::loadedAuth(std::int64_t nodeId) const {
    if (const auto* loaded = std::get_if<NodeAuthLoadedOf<K>>(&this->state()); loaded && loaded->nodeId == nodeId)
        return loaded->auth;
    return std::nullopt;
}

template <NodeType K>
void NodeAuthBloc<K>::on(const LoadNodeAuthOf<K>& event) {
    constexpr auto texts = textsOf<K>();
    const auto id = event.nodeId;
    this->emitState(NodeAuthLoadingOf<K>{});
    // The save count is captured when the read is sent, so the completion can tell whether a save
    // was sent in the meantime.
    this->work([repository = repository_, id] { return repository->getNodeById(id); },
               [this, id, texts, sent = savesSent_](const std::optional<db::Node>& row) {
                   // The row may predate a save. If the read left with savesSent_ at 2 and a save
                   // then raised it to 3, the row is dropped and the id remembered. The second
                   // test catches a save sent before the read and still pending. The state stays
                   // at loading until the repeated load completes.
                   if (sent != savesSent_ || savesOut_ > 0) {
                       reloadAfterSaves_ = id;
                       return reloadOnceSavesAreIn();
                   }
                   if (!row || row->deletedAt) return this->emitState(NodeAuthErrorOf<K>{texts.missing, "load", id});
                   if (row->type != texts.type) return this->emitState(NodeAuthErrorOf<K>{texts.wrongType, "load", id});
                   // Stored text that cannot be read is not an error: the node has its default.
                   Auth auth = defaultAuth();
                   if (row->authData && !row->authData->empty()) {
                       const auto json = common::parseJson<Json>(*row->authData, false);
                       // Valid JSON that is not an object, such as a list, also leaves the default
                       // in place.
                       if (!json.is_discarded() && json.is_object()) {
                           try {
                               auth = Auth::fromMap(json);
                           } catch (const std::exception&) {
                               auth = defaultAuth();
                           }
                       }
                   }
                   // The auth is published with an empty chain first, so it can be shown without
                   // waiting for the ancestors to be resolved.
                   this->emitState(NodeAuthLoadedOf<K>{id, auth, {}, false});
                   this->add(LoadAuthInheritanceOf<K>{id});
               },
               [this, id, texts](std::exception_ptr failure) {
                   this->emitState(NodeAuthErrorOf<K>{texts.loadFailure + errorDetail(failure), "load", id});
               });
}

template <NodeType K>
void NodeAuthBloc<K>::on(const LoadAuthInheritanceOf<K>& event) {
    const auto id = event.nodeId;
    this->work([resolver = resolver_, id] { return resolver->getAuthInheritanceChain(id); },
               [this](const std::vector<AuthInheritanceInfo>& chain) {
                   // A chain that arrives when the state is no longer a loaded one is dropped.
                   if (const auto* loaded = std::get_if<NodeAuthLoadedOf<K>>(&this->state()))
                       this->emitState(loaded->copyWith(std::nullopt, chain));
               },
               [this, id](std::exception_ptr failure) {
                   this->emitState(NodeAuthErrorOf<K>{"Failed to load inheritance chain: " + errorDetail(failure),
                                                      "inheritance", id});
               });
}

// The write and its notice happen on the worker, so a save sent as the holder closes is still
// stored and announced; only the state that would follow it is dropped.
template <NodeType K>
void NodeAuthBloc<K>::on(const SaveNodeAuthSilentlyOf<K>& event) {
    constexpr auto texts = textsOf<K>();
    const auto id = event.nodeId;
    ++savesSent_;
    ++savesOut_;
    // The auth is turned into text before the work is handed over, and the lambda holds its own
    // share of the repository, so the worker needs nothing from this object.
    this->work(
        [repository = repository_, events = events_, id, text = event.auth.toMap().dump(), texts] {
            repository->updateNodeAuth(id, text);
            // Reached only if the write did not throw, so listeners never hear of a failed save.
            events->emitEvent(NodeAuthChanged{id, texts.type, std::chrono::system_clock::now()});
        },
        [this, id, auth = event.auth] {
            if (const auto* loaded = std::get_if<NodeAuthLoadedOf<K>>(&this->state()); loaded && loaded->nodeId == id)
                this->emitState(loaded->copyWith(auth));
            saveEnded();
        },
        [this](std::exception_ptr) { saveEnded(); });
}

template <NodeType K>
void NodeAuthBloc<K>::saveEnded() {
    --savesOut_;
    reloadOnceSavesAreIn();
}

template <NodeType K>
void NodeAuthBloc<K>::reloadOnceSavesAreIn() {
    // With two saves out, the first to end leaves the count at 1 and nothing happens; the second
    // brings it to 0 and the load is queued. Only the latest deferred id is kept.
    if (savesOut_ > 0 || !reloadAfterSaves_) return;
    const auto id = *reloadAfterSaves_;
    // Cleared before queuing, so one deferral gives one reload; that load can defer itself again
    // if another save overlaps it.
    reloadAfterSaves_.reset();
    this->add(LoadNodeAuthOf<K>{id});
}

// The member templates are defined in this source file, so other sources can link only against the
// two kinds instantiated here.
template class NodeAuthBloc<NodeType::collection>;
template class NodeAuthBloc<NodeType::folder>;

}  // namespace tolvo
