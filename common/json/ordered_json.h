#pragma once

#include "common/json/indexed_ordered_map.h"

#include <nlohmann/json.hpp>

namespace tolvo::common {

// The JSON type of every value whose member order is part of what is stored, sent or printed:
// members stay in the order they were added, and a key is found by hash, not by a walk of the
// object (nlohmann's own `ordered_json` walks, which makes a wide object cost n^2 to read).
using OrderedJson = nlohmann::basic_json<IndexedOrderedMap>;

}  // namespace tolvo::common
