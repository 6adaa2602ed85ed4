#include "presentation/request/request_tab_state.h"

namespace tolvo {

bool RequestTabState::canSave() const {
    // A header name may repeat (HTTP allows it and every row is sent); a variable name may not.
    if (hasDuplicateVariables()) return false;
    const bool changed = !draft.contentEqualsIgnoringIds(persisted);
    if (saveResult) return changed;
    return changed || saveStatus == RequestSaveStatus::requiresCollection;
}

}  // namespace tolvo
