/*
 * Produces and merges hybrid logical clock values, written as "physical:counter:device" with
 * zero-padded hex numbers so that plain string order is clock order. A HybridLogicalClock holds
 * the last physical time and counter under a mutex. next() advances that pair from the wall clock
 * for local writes, and observe() raises it past a remote value. Parsing is lenient in tryParseHlc
 * and strict in parseHlc.
 */
#include "db/hlc.h"

#include <algorithm>

#include <fmt/format.h>

#include "db/device.h"
#include "host/log.h"

namespace zorvik::db {
namespace {

// Accepts 1 to maxDigits hex digits in either case and nothing else. The 16-digit cap on the
// physical part keeps a uint64 from overflowing.
std::optional<std::uint64_t> parseHex(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

std::int64_t clampPhysical(std::int64_t ms) {
    return std::clamp<std::int64_t>(ms, 0, HybridLogicalClock::kMaxPhysical);
}

}  // namespace

std::optional<HlcParts> tryParseHlc(std::string_view value) {
    auto first = value.find(':');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    auto second = value.find(':', first + 1);
    // Exactly two colons are required. The device part after the second colon is taken as it
    // stands and may be empty.
    if (second == std::string_view::npos || value.find(':', second + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    auto physical = parseHex(value.substr(0, first), 16);
    auto counter = parseHex(value.substr(first + 1, second - first - 1), 4);
    if (!physical || !counter) {
        return std::nullopt;
    }
    return HlcParts{*physical, static_cast<std::uint32_t>(*counter),
                    std::string(value.substr(second + 1))};
}

HlcParts parseHlc(std::string_view value) {
    auto parts = tryParseHlc(value);
    if (!parts) {
        throw InvalidHlcError("Invalid HLC: " + std::string(value));
    }
    return *parts;
}

std::string formatHlc(std::uint64_t physical, std::uint32_t counter, std::string_view device) {
    // Fixed widths keep string order and clock order in step while both numbers fit. For example,
    // physical 255, counter 1 and device "abcd" give "00000000000000ff:0001:abcd".
    return fmt::format("{:016x}:{:04x}:{}", physical, counter, device);
}

int compareHlc(std::string_view a, std::string_view b) {
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

HybridLogicalClock::HybridLogicalClock(std::string_view deviceId, NowFn now)
    : now_(now ? std::move(now) : systemClock()), shortId_(db::deviceShortId(deviceId)) {}

std::string HybridLogicalClock::next() {
    std::lock_guard lock(mutex_);
    std::int64_t t = clampPhysical(now_());
    // A wall clock that stands still or goes back leaves lastPhysical_ unchanged and only bumps
    // the counter, so values from next() never decrease.
    if (t > lastPhysical_) {
        lastPhysical_ = t;
        counter_ = 0;
    } else if (counter_ >= kMaxCounter) {
        // More ticks than the counter holds inside one millisecond spill into the next.
        ++lastPhysical_;
        counter_ = 0;
    } else {
        ++counter_;
    }
    return formatHlc(static_cast<std::uint64_t>(lastPhysical_), counter_, shortId_);
}

void HybridLogicalClock::observe(std::string_view remote) {
    auto parts = tryParseHlc(remote);
    if (!parts) {
        return;
    }
    // An out-of-range remote time is dropped rather than clamped.
    if (parts->physical > static_cast<std::uint64_t>(kMaxPhysical)) {
        host::logWarn(
            fmt::format("[zorvik-sync] ignored clock value {}: its time is out of range", remote));
        return;
    }
    auto remotePhysical = static_cast<std::int64_t>(parts->physical);
    std::int64_t wall = 0;
    bool warnFarFuture = false;
    {
        std::lock_guard lock(mutex_);
        wall = clampPhysical(now_());
        // The physical part becomes the largest of local, remote and wall time, and the counter
        // continues from whichever of these holds that maximum. For example, local 100:3 and
        // remote 100:7 with wall 90 give 100:8.
        std::int64_t m = std::max({lastPhysical_, remotePhysical, wall});
        std::uint32_t counter;
        if (m == lastPhysical_ && m == remotePhysical) {
            counter = std::max(counter_, parts->counter) + 1;
        } else if (m == lastPhysical_) {
            counter = counter_ + 1;
        } else if (m == remotePhysical) {
            counter = parts->counter + 1;
        } else {
            counter = 0;
        }
        if (counter > kMaxCounter) {
            lastPhysical_ = m + 1;
            counter_ = 0;
        } else {
            lastPhysical_ = m;
            counter_ = counter;
        }
        // The warning is decided under the lock but logged after it is released, at most once per
        // kFarFutureWarnIntervalMs of wall time.
        if (remotePhysical - wall > kFarFutureMs &&
            (!lastFarFutureWarnAt_ || wall - *lastFarFutureWarnAt_ >= kFarFutureWarnIntervalMs)) {
            lastFarFutureWarnAt_ = wall;
            warnFarFuture = true;
        }
    }
    if (warnFarFuture) {
        host::logWarn(fmt::format(
            "[zorvik-sync] observed clock value {} is {} s ahead of this device's clock", remote,
            (remotePhysical - wall) / 1000));
    }
}

std::int64_t HybridLogicalClock::lastPhysical() const {
    std::lock_guard lock(mutex_);
    return lastPhysical_;
}

std::uint32_t HybridLogicalClock::counter() const {
    std::lock_guard lock(mutex_);
    return counter_;
}

}  // namespace zorvik::db
