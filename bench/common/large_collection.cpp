#include "bench/common/large_collection.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace tolvo::bench {

void writeLargePostmanCollection(const std::filesystem::path& file, const std::string& name, int folders,
                                 int perFolder) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int f = 0; f < folders; ++f) {
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        for (int r = 0; r < perFolder; ++r) {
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
    const nlohmann::ordered_json doc = {
        {"info", {{"name", name}, {"schema", "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}}},
        {"item", list}};
    std::ofstream(file) << doc.dump();
}

}  // namespace tolvo::bench
