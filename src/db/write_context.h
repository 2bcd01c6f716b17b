// What every domain write receives: who writes, when, and the one clock value that
// the rows, change-log events and field clocks of that operation share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/clock.h"
#include "db/hlc.h"

namespace zorvik::db {

struct WriteContext {
    std::string deviceId;
    std::optional<std::string> actorMemberId;
    std::int64_t now = 0;  // ms since the epoch, UTC
    std::string hlc;       // one fresh value of the process clock
};

// One context per operation: `now` from the clock, `hlc` from one `next()`.
WriteContext makeWriteContext(const std::string& deviceId,
                              const std::optional<std::string>& actorMemberId, const NowFn& now,
                              HybridLogicalClock& clock);

}  // namespace zorvik::db
