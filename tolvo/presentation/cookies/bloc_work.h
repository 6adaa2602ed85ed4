#pragma once

#include "core/event_loop.h"
#include "repository/cookies/cookie_text.h"

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tolvo {

// The detail text of an error state: the exception's own text, or a general sentence for
// anything that is no exception of ours.
inline std::string errorDetail(std::exception_ptr failure) {
    return failureText(failure, "An unexpected error occurred. Please try again.");
}

// Runs `work` on a worker and hands its value (or failure) to `done` on the UI event loop,
// unless `owner` is gone by then. Handlers of different events overlap this way.
template <typename T>
void runBlocWork(QObject* owner, std::function<T()> work,
                 std::function<void(std::optional<T>, std::exception_ptr)> done) {
    startOnThreadPool([owner, work = std::move(work), done = std::move(done)] {
        auto value = std::make_shared<std::optional<T>>();
        std::exception_ptr failure;
        try {
            *value = work();
        } catch (...) {
            failure = std::current_exception();
        }
        postToEventLoop([done, value, failure] { done(std::move(*value), failure); }, owner);
    });
}

}  // namespace tolvo
