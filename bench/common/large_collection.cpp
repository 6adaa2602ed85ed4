/*
 * Builds the whole collection as one ordered JSON tree in memory, folder by folder, then dumps it
 * to the file in one write.
 */
#include "bench/common/large_collection.h"
#include "common/json/ordered_json.h"

#include <fstream>

namespace tolvo::bench {

void writeLargePostmanCollection(const std::filesystem::path& file, const std::string& name, int folders,
                                 int perFolder) {
    tolvo::common::OrderedJson list = tolvo::common::OrderedJson::array();
    for (int f = 0; f < folders; ++f) {
        tolvo::common::OrderedJson items = tolvo::common::OrderedJson::array();
        for (int r = 0; r < perFolder; ++r) {
            // Folder 2, request 3 gives "2-3", unique within the file; it goes into the name, the
            // body and the URL, and the odd index 3 makes it a POST.
            const std::string n = std::to_string(f) + "-" + std::to_string(r);
            items.push_back({{"name", "Request " + n},
                             {"request",
                              {{"method", r % 2 ? "POST" : "GET"},
                               {"header", {{{"key", "Accept"}, {"value", "application/json"}}}},
                               {"body", {{"mode", "raw"}, {"raw", "{\"id\": \"" + n + "\"}"}}},
                               {"url", "{{baseUrl}}/items/" + n + "?page=1"}}}});
        }
        list.push_back({{"name", "Folder " + std::to_string(f)}, {"item", items}});
    }
    const tolvo::common::OrderedJson doc = {
        {"info", {{"name", name}, {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}}},
        {"item", list}};
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the function returns.
    std::ofstream(file) << doc.dump();
}

}  // namespace tolvo::bench
