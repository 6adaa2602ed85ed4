#pragma once

#include <memory>
#include <utility>

#include "core/future.h"

namespace tolvo {

// How long an object lives, for the continuations that hold its `this`. An answer (a keychain's,
// a server's, a worker's) may come on the event loop after the object has gone with its
// application, when the next application of the process turns the loop; a continuation made
// with `guard` then leaves the object alone and ends its chain as cancelled, so whoever waits
// on it still finishes.
//
// The owner holds one as a member and is destroyed on the event loop, where continuations run,
// so the check and the end never race. Work handed to a worker must not hold `this` at all: it
// takes copies of what it needs.
class Lifetime {
public:
    Lifetime() = default;
    // A copy (or a moved-to owner) is another object with a life of its own; an owner assigned
    // to keeps its own, which its continuations wait on.
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }

    // `f` as a continuation that runs only while the owner lives.
    template <class F>
    auto guard(F f) const {
        return [alive = std::weak_ptr<const bool>(alive_), f = std::move(f)](auto&&... value) {
            if (alive.expired()) throw FutureCancelled();
            return f(std::forward<decltype(value)>(value)...);
        };
    }

    // For a call posted by hand: expired once the owner has gone.
    std::weak_ptr<const bool> watch() const { return alive_; }

private:
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace tolvo
