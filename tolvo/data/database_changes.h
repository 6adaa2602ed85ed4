#pragma once

#include <cstdint>
#include <string_view>

namespace tolvo::db {

// Grows after every job of any database of this process whose writes changed a table, before the
// writer's call returns (and before watches hear of them). A value taken inside a job of a
// database stays valid for what that job read as long as this still returns it: a cheap test,
// from any thread, that nothing was written since.
std::uint64_t committedChanges();

// The same, counting only the jobs whose writes changed rows of `table`: writes to other tables
// leave it as it was.
std::uint64_t committedChangesTo(std::string_view table);

}  // namespace tolvo::db
