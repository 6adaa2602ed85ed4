/*
 * Draws entity row ids from the one process-wide SnowflakeIDGenerator.
 */
#include "repository/common/entity_ids.h"

#include "utils/snowflake_id_generator.h"

namespace tolvo {

std::int64_t newEntityId() {
    return SnowflakeIDGenerator::instance()->generate();
}

}  // namespace tolvo
