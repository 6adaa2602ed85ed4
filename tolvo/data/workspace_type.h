#pragma once

namespace tolvo {

// The context a workspace database belongs to; chooses its file name and key scope.
enum class WorkspaceType { personal, organization, local };

}  // namespace tolvo
