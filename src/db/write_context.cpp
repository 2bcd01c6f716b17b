/*
 * Builds the context for one operation: the device and the actor are copied, the wall clock is
 * read once, and one value is taken from the hybrid clock.
 */
#include "db/write_context.h"

namespace zorvik::db {

WriteContext makeWriteContext(const std::string& deviceId,
                              const std::optional<std::string>& actorMemberId, const NowFn& now,
                              HybridLogicalClock& clock) {
    WriteContext ctx;
    ctx.deviceId = deviceId;
    ctx.actorMemberId = actorMemberId;
    ctx.now = now();
    ctx.hlc = clock.next();
    return ctx;
}

}  // namespace zorvik::db
