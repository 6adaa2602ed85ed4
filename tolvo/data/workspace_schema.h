#pragma once

#include <string>
#include <vector>

#include "data/connection.h"

namespace tolvo::db {

// The schema of every workspace database: version 3, 18 tables and 47 indexes.
struct WorkspaceSchema {
    static constexpr int version = 3;

    // Creation statements of the 65 entities in creation order: the tables, then the indexes.
    static const std::vector<std::string>& creationStatements();
    static const std::vector<std::string>& tableNames();
    static const std::vector<std::string>& indexNames();

    // Run on a freshly keyed connection before anything else: creates the schema in a new
    // file or upgrades an older one (each in one transaction that also writes the version),
    // then sets the connection options. A file newer than this build is used as found.
    static void apply(Connection& connection);
};

}  // namespace tolvo::db
