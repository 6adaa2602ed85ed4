#pragma once

#include <vector>

#include "model/batch_sync_dtos.h"

namespace tolvo {

// Pulled folders in an order where a parent folder of the same batch comes before its
// children (breadth first); folders caught in a cycle of parent links come last, in batch
// order. A later record with an id seen before replaces the earlier one.
std::vector<BatchFolderDTO> sortFoldersByParentDependency(const std::vector<BatchFolderDTO>& folders);

}  // namespace tolvo
