#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/output/report_writers.h"
#include "internal/output/spilled_texts.h"

namespace tolvo::cli {

// The texts of a run's results, kept aside in an unlinked temporary file by their request's
// index and read back in the order of the indices: a report written at the run's end holds a few
// bytes a result in memory however long the run, and results may come in any order.
class IndexedTexts {
public:
    void add(int index, std::string_view text);
    bool empty() const { return order_.empty(); }
    // Hands each text to `write` in the order of the indices; the first failure (of a write, or
    // of reading a text back) ends it and is answered.
    WriteError forEach(const std::function<WriteError(std::string_view)>& write) const;

private:
    SpilledTexts store_;
    std::vector<std::pair<int, std::size_t>> order_;  // index, place in the store; by index
};

}  // namespace tolvo::cli
