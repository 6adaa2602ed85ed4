#pragma once

#include <cstdint>
#include <string>

namespace tolvo {

// A new id for an entity row, from the installed SnowflakeIDGenerator. Fails with its
// "not initialized" error before one is installed; ids never come from the table's keys.
std::int64_t newEntityId();

}  // namespace tolvo
