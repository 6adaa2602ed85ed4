#pragma once

#include <memory>
#include <string>
#include <variant>

#include "presentation/bloc/bloc.h"
#include "repository/collections/collection_repository.h"

namespace tolvo {

struct CollectionTabInitial {
    bool operator==(const CollectionTabInitial&) const = default;
};
// An operation on the collection of a tab is under way.
struct CollectionTabLoading {
    std::string operation{};
    bool operator==(const CollectionTabLoading&) const = default;
};

using CollectionTabState = std::variant<CollectionTabInitial, CollectionTabLoading>;

// "CollectionTabInitial{}", "CollectionTabLoading{operation: <text>}".
std::string describe(const CollectionTabState& state);

// The holder takes no events yet; this placeholder only gives the base its event type.
struct CollectionTabNoEvent {
    bool operator==(const CollectionTabNoEvent&) const = default;
};
using CollectionTabEvent = std::variant<CollectionTabNoEvent>;

// The application-wide state of the collection tabs, beside the tree's own `CollectionBloc` and
// over a collection repository of its own. Nothing drives it yet, so it stays in
// `CollectionTabInitial`; the collection tabs render what it holds.
class CollectionTabBloc : public Bloc<CollectionTabBloc, CollectionTabEvent, CollectionTabState> {
public:
    explicit CollectionTabBloc(std::shared_ptr<CollectionRepository> repository, QObject* parent = nullptr);

    CollectionRepository& repository() const { return *repository_; }

private:
    friend Bloc;
    void on(const CollectionTabNoEvent&) {}

    std::shared_ptr<CollectionRepository> repository_;
};

}  // namespace tolvo
