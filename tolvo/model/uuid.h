#pragma once

#include <string>

namespace tolvo {

// A random (version 4) UUID in its 36-character lower-case text form.
std::string uuidV4();

// A time-based (version 1) UUID in the same form, with a random node and clock sequence;
// strictly increasing times within the process.
std::string uuidV1();

}  // namespace tolvo
