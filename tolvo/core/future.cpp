/*
 * Tells cancellation apart from real failure, and logs the errors that nothing took, both for the
 * destructor of the state behind a future.
 */
#include "core/future.h"

#include "core/logging/app_logger.h"

namespace tolvo {

bool isFutureCancelled(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        // An exception_ptr shows its type only when rethrown, so the handlers below do the
        // sorting.
        std::rethrow_exception(error);
    } catch (const FutureCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

namespace detail {

void reportUnhandledFutureError(const std::exception_ptr& error) {
    AppLogger::shared()
        .scoped("service", "Future")
        .error("Unhandled error of asynchronous work",
               {.function = "future", .error = exceptionMessage(error, "an exception of unknown type")});
}

}  // namespace detail

}  // namespace tolvo
