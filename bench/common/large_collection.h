#pragma once

// The large Postman collection the import benchmarks read: `folders` folders of `perFolder`
// requests each, every request with a header, a JSON body and a query.

#include <filesystem>
#include <string>

namespace tolvo::bench {

void writeLargePostmanCollection(const std::filesystem::path& file, const std::string& name, int folders,
                                 int perFolder);

}  // namespace tolvo::bench
