/*
 * Keeps the texts in a store in their order of arrival and sorts only small pairs of index and
 * place, which forEach follows to read them back.
 */
#include "internal/output/indexed_texts.h"

#include <algorithm>

namespace tolvo::cli {

void IndexedTexts::add(int index, std::string_view text) {
    const std::size_t place = store_.size();
    store_.add(text);
    // Results mostly come in order, so the place is found near the end.
    const auto at = std::upper_bound(order_.begin(), order_.end(), index,
                                     [](int i, const std::pair<int, std::size_t>& e) { return i < e.first; });
    // An equal index goes after those already there, so duplicates keep their order of arrival.
    order_.insert(at, {index, place});
}

WriteError IndexedTexts::forEach(const std::function<WriteError(std::string_view)>& write) const {
    for (const auto& [index, place] : order_) {
        const auto text = store_.at(place);
        if (!text) return "a result's text could not be read back: " + text.error();
        if (auto failed = write(*text)) return failed;
    }
    return std::nullopt;
}

}  // namespace tolvo::cli
