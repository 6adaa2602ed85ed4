/*
 * Turns a listener's exception into one logged error; since it is no template, the channel's
 * header needs no logger.
 */
#include "core/broadcast_channel.h"

#include "core/error.h"
#include "core/logging/app_logger.h"

namespace tolvo::detail {

void reportListenerFailure(const std::exception_ptr& error) {
    AppLogger::shared()
        .scoped("service", "BroadcastChannel")
        .error("Listener failed",
               {.function = "publish", .error = exceptionMessage(error, "an exception of unknown type")});
}

}  // namespace tolvo::detail
