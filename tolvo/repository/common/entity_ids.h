#pragma once

#include <cstdint>
#include <string>

namespace tolvo {

// A new id for an entity row, from the installed SnowflakeIDGenerator. Fails with its
// "not initialized" error before one is installed; ids never come from the table's keys.
std::int64_t newEntityId();

// A new time-based (version 1) UUID in its 36-character lower-case text form, with a random
// node and clock sequence.
std::string uuidV1();

}  // namespace tolvo
