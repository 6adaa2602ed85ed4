#pragma once

#include <stdexcept>
#include <string>

namespace tolvo {

// A collaborator the composition root must hand to a constructor. A missing one is a
// programming error, reported where the object is built rather than at its first use.
template <class T>
T& required(T* collaborator, const char* what) {
    if (collaborator == nullptr) throw std::invalid_argument(std::string(what) + " was not given");
    return *collaborator;
}

template <class F>
const F& requiredHook(const F& hook, const char* what) {
    if (!hook) throw std::invalid_argument(std::string(what) + " was not given");
    return hook;
}

// The same check for constructors that take their collaborators in a dependencies struct:
// the message names the owner and the missing member.
template <class T>
void requireDependency(const T& value, const char* owner, const char* name) {
    if (!value) throw std::invalid_argument(std::string(owner) + " needs " + name);
}

}  // namespace tolvo
