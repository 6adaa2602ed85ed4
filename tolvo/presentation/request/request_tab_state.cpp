#include "presentation/request/request_tab_state.h"

namespace tolvo {

bool RequestTabState::canSave() const {
    if (hasDuplicateHeaders() || hasDuplicateVariables()) return false;
    const bool changed = !draft.contentEqualsIgnoringIds(persisted);
    if (saveResult) return changed;
    return changed || saveStatus == RequestSaveStatus::requiresCollection;
}

}  // namespace tolvo
