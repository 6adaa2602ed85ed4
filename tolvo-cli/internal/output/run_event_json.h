#pragma once

#include <string>

#include "common/json/ordered_json.h"
#include "internal/records/run_records.h"

namespace tolvo::cli {

// The "result" and "summary" run events, keys in their fixed order.
tolvo::common::OrderedJson toJson(const runner::TestResult& test);
tolvo::common::OrderedJson toJson(const runner::RequestResult& result);
tolvo::common::OrderedJson toJson(const runner::Summary& summary);

// The "result" event as one stream line, written straight from the record: the text of
// jsonLine(toJson(result)) without the JSON value built first, which cost a run's output more
// than the rest of its reporting.
std::string resultLine(const runner::RequestResult& result);

}  // namespace tolvo::cli
