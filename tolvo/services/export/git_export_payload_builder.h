#pragma once

// The JSON documents the application writes to `tolvo-cli` to export: the flat export payload of
// a workspace or one collection (for export-tolvo and git-export) and the document of one
// environment (for export-tolvo-env). Values travel as stored; masking is the CLI's flag. The
// include options are applied here: what the user left out never reaches the written files.

#include <cstdint>
#include <memory>

#include "model/export_options.h"
#include "model/json_read.h"

namespace tolvo {

class WorkspaceDatabase;

class GitExportPayloadBuilder {
public:
    // The payload version the command-line tool accepts.
    static constexpr const char* kPayloadVersion = "1.0";

    explicit GitExportPayloadBuilder(std::shared_ptr<WorkspaceDatabase> db);

    // All three block on the database (call them from a worker).
    Json buildForWorkspace(std::int64_t workspaceId, const ExportOptions& options = {}) const;
    Json buildForCollection(std::int64_t collectionId, std::int64_t workspaceId,
                            const ExportOptions& options = {}) const;
    // Throws std::invalid_argument "Environment <id> not found".
    Json buildEnvironmentOnly(std::int64_t environmentId) const;

private:
    Json build(std::optional<std::int64_t> collectionId, std::int64_t workspaceId, const ExportOptions& options) const;

    std::shared_ptr<WorkspaceDatabase> db_;
};

}  // namespace tolvo
