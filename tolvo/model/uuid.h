#pragma once

#include <string>

namespace tolvo {

// A random (version 4) UUID in its 36-character lower-case text form.
std::string uuidV4();

}  // namespace tolvo
