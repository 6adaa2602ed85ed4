#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "internal/convert/yaml_tree.h"

namespace tolvo::cli::fuzz {

// The readers that take a run's own texts straight into records, each beside the library reader
// it stands in for: whatever the quick reader takes, the library must read alike (the same
// record, the same tree with every node in its place). A difference throws, which the fuzzer
// reports as a crash and the seed replay as a failure. Any bytes must end in a value or an
// error, never a crash, an exception of the readers or a hang.
int payloadRequestTarget(const std::uint8_t* data, std::size_t size);  // a payload's request
int takenStateTarget(const std::uint8_t* data, std::size_t size);      // a script's state, both kinds
int writtenYamlTarget(const std::uint8_t* data, std::size_t size);     // a file of the export's writer

// A YAML node's shape with where every node starts, line and column, and its tag.
std::string placedShape(const convert::YamlRef& node);

}  // namespace tolvo::cli::fuzz
