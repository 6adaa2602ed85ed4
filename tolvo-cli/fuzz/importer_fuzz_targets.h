#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolvo::cli::fuzz {

// One fuzz target per importer: reads the bytes with the importer and, when
// that succeeds, writes the result as an entity stream and as an exchange
// file. Bad input must end in an error value, never in a crash, an
// exception or a hang. Beside them, the run's quick readers against the
// library readers they stand in for (reader_fuzz_targets.h).
//
// An input that begins with kNestingRecipeMagic is a nesting recipe instead
// (common/json/nested_json_recipe.h): its value, of any depth and width, fills
// the places of a document of the target's format where the importer walks
// deepest (a Postman collection's folders and events, an OpenAPI schema...).
using FuzzTarget = int (*)(const std::uint8_t* data, std::size_t size);
inline constexpr char kNestingRecipeMagic[] = "\0NEST";

struct NamedTarget {
    std::string name;  // the format name: postman, postman_env, openapi, insomnia, insomnia_v5, har, curl, tolvo,
                       // tolvo_env, detect, parse_curl; payload_request, taken_state, written_yaml
    FuzzTarget run;
};

const std::vector<NamedTarget>& fuzzTargets();
FuzzTarget fuzzTarget(const std::string& name);

}  // namespace tolvo::cli::fuzz
