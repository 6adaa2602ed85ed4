/*
 * Starts the collection tabs' state holder in its initial state over a repository it requires, and
 * turns its states into text.
 */
#include "presentation/tree/bloccollection/collection_tab_bloc.h"

#include "core/required.h"

namespace tolvo {

std::string describe(const CollectionTabState& state) {
    if (const auto* loading = std::get_if<CollectionTabLoading>(&state))
        return "CollectionTabLoading{operation: " + loading->operation + "}";
    return "CollectionTabInitial{}";
}

CollectionTabBloc::CollectionTabBloc(std::shared_ptr<CollectionRepository> repository, QObject* parent)
    : Bloc(CollectionTabInitial{}, parent), repository_(std::move(repository)) {
    // Checks the member, because the parameter has already been moved from.
    requireDependency(repository_, "CollectionTabBloc", "a collection repository");
}

}  // namespace tolvo
