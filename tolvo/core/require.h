#pragma once

#include <stdexcept>
#include <string>

namespace tolvo {

// Constructors that take their collaborators in a dependencies struct refuse a missing one at
// once, naming both, instead of failing later on a null pointer.
template <class T>
void requireDependency(const T& value, const char* owner, const char* name) {
    if (!value) throw std::invalid_argument(std::string(owner) + " needs " + name);
}

}  // namespace tolvo
