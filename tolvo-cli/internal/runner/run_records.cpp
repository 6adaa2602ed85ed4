/*
 * Makes UTC time stamps and failed results, which the runner combines when a request cannot be
 * loaded.
 */
#include "internal/runner/run_records.h"

#include <ctime>
#include <utility>

namespace tolvo::cli::runner {

std::string utcTimestamp() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // gmtime_r fills this local tm rather than a shared one, as parallel workers may get here at
    // once.
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

RequestResult NewErrorResult(int index, std::string id, std::string name, std::string method, std::string url,
                             std::string timestamp, std::string error) {
    // StatusCode stays empty, which alone makes FailsRun true.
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
