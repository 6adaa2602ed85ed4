#pragma once

#include <string>

#include "model/json_read.h"

namespace tolvo {

// Whether a request, as edited, still equals what was last synchronised. Ids of rows, automatic
// header flags, variable values, member order of objects and empty auth members make no
// difference; the order of rows does.
struct RequestSnapshotComparison {
    // `snapshot` is the node's last-synced snapshot text, whose "request_json" member holds the
    // request text as synchronised. Any failure counts as no match.
    static bool matchesSnapshot(const std::string& requestJson, const std::string& snapshot);
    static Json normalizeForComparison(const Json& request);
    static bool deepEquals(const Json& a, const Json& b);
};

}  // namespace tolvo
