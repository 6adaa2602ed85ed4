#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/auth/auth_resolver.h"
#include "core/events/event_buses.h"
#include "model/auth.h"
#include "model/node_type.h"
#include "presentation/bloc/bloc.h"
#include "repository/collections/collection_repository.h"

namespace tolvo {

// The events and states of the auth holder of one kind of node (collection or folder).
template <NodeType K>
struct LoadNodeAuthOf {
    std::int64_t nodeId = 0;
    bool operator==(const LoadNodeAuthOf&) const = default;
};
template <NodeType K>
struct LoadAuthInheritanceOf {
    std::int64_t nodeId = 0;
    bool operator==(const LoadAuthInheritanceOf&) const = default;
};
template <NodeType K>
struct SaveNodeAuthSilentlyOf {
    std::int64_t nodeId = 0;
    Auth auth{};
    bool operator==(const SaveNodeAuthSilentlyOf&) const = default;
};
template <NodeType K>
using NodeAuthEvent = std::variant<LoadNodeAuthOf<K>, LoadAuthInheritanceOf<K>, SaveNodeAuthSilentlyOf<K>>;

template <NodeType K>
struct NodeAuthInitialOf {
    bool operator==(const NodeAuthInitialOf&) const = default;
};
template <NodeType K>
struct NodeAuthLoadingOf {
    std::string operation = "Loading authentication configuration";
    bool operator==(const NodeAuthLoadingOf&) const = default;
};
template <NodeType K>
struct NodeAuthLoadedOf {
    std::int64_t nodeId = 0;
    Auth auth{};
    std::vector<AuthInheritanceInfo> inheritanceChain{};  // empty until the chain arrives
    bool hasUnsavedChanges = false;                       // every edit is stored at once

    NodeAuthLoadedOf copyWith(std::optional<Auth> newAuth,
                              std::optional<std::vector<AuthInheritanceInfo>> chain = std::nullopt) const {
        return {nodeId, newAuth ? *newAuth : auth, chain ? *chain : inheritanceChain, false};
    }
    bool operator==(const NodeAuthLoadedOf& o) const {
        if (nodeId != o.nodeId || !(auth == o.auth) || hasUnsavedChanges != o.hasUnsavedChanges ||
            inheritanceChain.size() != o.inheritanceChain.size())
            return false;
        for (std::size_t i = 0; i < inheritanceChain.size(); ++i) {
            const auto& a = inheritanceChain[i];
            const auto& b = o.inheritanceChain[i];
            if (!(a.auth == b.auth) || a.label != b.label || a.isEffective != b.isEffective) return false;
        }
        return true;
    }
};
template <NodeType K>
struct NodeAuthErrorOf {
    std::string message;
    std::string operation;  // "load" or "inheritance"
    std::int64_t nodeId = 0;
    bool operator==(const NodeAuthErrorOf&) const = default;
};
template <NodeType K>
using NodeAuthState = std::variant<NodeAuthInitialOf<K>, NodeAuthLoadingOf<K>, NodeAuthLoadedOf<K>, NodeAuthErrorOf<K>>;

// What the auth pages of node tabs need of their holder, whichever kind of node it serves.
class NodeAuthHolder {
public:
    virtual ~NodeAuthHolder() = default;
    virtual NodeType kind() const = 0;
    // The loaded auth of `nodeId`, when the current state is loaded for that node.
    virtual std::optional<Auth> loadedAuth(std::int64_t nodeId) const = 0;
    virtual void load(std::int64_t nodeId) = 0;
    virtual void saveSilently(std::int64_t nodeId, const Auth& auth) = 0;
    // The store of a page that is closing: started at once rather than queued, so that it is
    // written and announced even when the holder goes right after it.
    virtual void saveSilentlyNow(std::int64_t nodeId, const Auth& auth) = 0;
    [[nodiscard]] virtual Subscription listenToChanges(std::function<void()> listener) = 0;
    virtual const std::shared_ptr<AuthResolver>& resolver() const = 0;
};

// The auth of one collection or folder for its node tab: loaded from the stored node with its
// inheritance chain, every edit stored silently (no loading or error state for a save) and
// announced on the collection event bus. A stored auth that cannot be read loads as the
// node's default auth (none for a collection, inherit for a folder).
template <NodeType K>
class NodeAuthBloc : public Bloc<NodeAuthBloc<K>, NodeAuthEvent<K>, NodeAuthState<K>>, public NodeAuthHolder {
    using Base = Bloc<NodeAuthBloc<K>, NodeAuthEvent<K>, NodeAuthState<K>>;

public:
    // Throws std::invalid_argument when the resolver, the repository or the bus is missing.
    NodeAuthBloc(std::shared_ptr<AuthResolver> resolver, std::shared_ptr<CollectionRepository> repository,
                 CollectionEventBus* events, QObject* parent = nullptr);

    NodeType kind() const override { return K; }
    std::optional<Auth> loadedAuth(std::int64_t nodeId) const override;
    void load(std::int64_t nodeId) override { this->add(LoadNodeAuthOf<K>{nodeId}); }
    void saveSilently(std::int64_t nodeId, const Auth& auth) override {
        this->add(SaveNodeAuthSilentlyOf<K>{nodeId, auth});
    }
    void saveSilentlyNow(std::int64_t nodeId, const Auth& auth) override {
        on(SaveNodeAuthSilentlyOf<K>{nodeId, auth});
    }
    Subscription listenToChanges(std::function<void()> listener) override {
        return this->listen([listener = std::move(listener)](const NodeAuthState<K>&) { listener(); });
    }
    const std::shared_ptr<AuthResolver>& resolver() const override { return resolver_; }

    static Auth defaultAuth();

private:
    friend Base;
    void on(const LoadNodeAuthOf<K>& event);
    void on(const LoadAuthInheritanceOf<K>& event);
    void on(const SaveNodeAuthSilentlyOf<K>& event);

    std::shared_ptr<AuthResolver> resolver_;
    std::shared_ptr<CollectionRepository> repository_;
    CollectionEventBus* events_;
    // A load that a save overtook, or that ends while a save is still out, may have read the row
    // before the write: its answer is not shown and the node is read again once the saves are in.
    void saveEnded();
    void reloadOnceSavesAreIn();
    std::uint64_t savesSent_ = 0;
    int savesOut_ = 0;
    std::optional<std::int64_t> reloadAfterSaves_;
};

extern template class NodeAuthBloc<NodeType::collection>;
extern template class NodeAuthBloc<NodeType::folder>;

using CollectionAuthBloc = NodeAuthBloc<NodeType::collection>;
using LoadCollectionAuth = LoadNodeAuthOf<NodeType::collection>;
using SaveCollectionAuthSilently = SaveNodeAuthSilentlyOf<NodeType::collection>;
using CollectionAuthInitial = NodeAuthInitialOf<NodeType::collection>;
using CollectionAuthLoading = NodeAuthLoadingOf<NodeType::collection>;
using CollectionAuthLoaded = NodeAuthLoadedOf<NodeType::collection>;
using CollectionAuthError = NodeAuthErrorOf<NodeType::collection>;

using FolderAuthBloc = NodeAuthBloc<NodeType::folder>;
using LoadFolderAuth = LoadNodeAuthOf<NodeType::folder>;
using SaveFolderAuthSilently = SaveNodeAuthSilentlyOf<NodeType::folder>;
using FolderAuthInitial = NodeAuthInitialOf<NodeType::folder>;
using FolderAuthLoading = NodeAuthLoadingOf<NodeType::folder>;
using FolderAuthLoaded = NodeAuthLoadedOf<NodeType::folder>;
using FolderAuthError = NodeAuthErrorOf<NodeType::folder>;

// The tree lookups of auth inheritance over a collection repository (blocking: call the
// resolver from a worker).
std::shared_ptr<AuthNodeLookup> repositoryAuthNodeLookup(std::shared_ptr<CollectionRepository> repository);

}  // namespace tolvo
