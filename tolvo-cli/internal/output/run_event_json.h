#pragma once

#include <nlohmann/json.hpp>

#include "internal/runner/run_records.h"

namespace tolvo::cli {

// The "result" and "summary" run events, keys in their fixed order.
nlohmann::ordered_json toJson(const runner::TestResult& test);
nlohmann::ordered_json toJson(const runner::RequestResult& result);
nlohmann::ordered_json toJson(const runner::Summary& summary);

}  // namespace tolvo::cli
