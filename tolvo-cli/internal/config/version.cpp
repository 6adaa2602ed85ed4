/*
 * Defines kVersion from the TOLVO_CLI_VERSION macro, which the build must supply.
 */
#include "internal/config/version.h"

namespace tolvo::cli {

extern const std::string_view kVersion = TOLVO_CLI_VERSION;

}  // namespace tolvo::cli
