/*
 * Builds the result of a failed request from its texts and error alone; StatusCode stays unset, so
 * IsSuccess is false, and the other fields keep their defaults.
 */
#include "internal/records/run_records.h"

#include <utility>

namespace tolvo::cli::runner {

RequestResult NewErrorResult(int index, std::string id, std::string name, std::string method, std::string url,
                             std::string timestamp, std::string error) {
    RequestResult r;
    r.Index = index;
    r.ID = std::move(id);
    r.Name = std::move(name);
    r.Method = std::move(method);
    r.URL = std::move(url);
    r.Timestamp = std::move(timestamp);
    r.Error = std::move(error);
    return r;
}

}  // namespace tolvo::cli::runner
