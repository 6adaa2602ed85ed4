#pragma once

#include <cstdint>

namespace tolvo::db {

// Grows after every job of any database of this process whose writes changed a table, before the
// writer's call returns (and before watches hear of them). A value taken inside a job of a
// database stays valid for what that job read as long as this still returns it: a cheap test,
// from any thread, that nothing was written since.
std::uint64_t committedChanges();

}  // namespace tolvo::db
