// The hybrid logical clock: "{16 hex ms}:{4 hex counter}:{8-char device short id}".
// Both numbers are fixed-width lower-case hex, so comparing the strings byte by byte
// orders clocks by (time, counter, device); no other comparison is ever used.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "db/clock.h"

namespace zorvik::db {

ZORVIK_DEFINE_ERROR(InvalidHlcError, Error);

// Put on placeholder rows; sorts below every real clock value.
inline constexpr const char* kZeroHlc = "0000000000000000000000000-0000000000000000";

struct HlcParts {
    std::uint64_t physical = 0;
    std::uint32_t counter = 0;
    std::string device;
};

// Three ":"-separated parts, the first two hexadecimal (at most 16 and 4 digits).
// Anything else throws InvalidHlcError "Invalid HLC: {value}".
HlcParts parseHlc(std::string_view value);
std::optional<HlcParts> tryParseHlc(std::string_view value);
std::string formatHlc(std::uint64_t physical, std::uint32_t counter, std::string_view device);

// Plain byte-wise string order: -1, 0 or 1.
int compareHlc(std::string_view a, std::string_view b);

// One per process (the store's clock); in memory only. Thread-safe.
class HybridLogicalClock {
  public:
    static constexpr std::uint32_t kMaxCounter = 0xffff;
    // No real clock reads beyond 2^48 ms (the year 10889; also the id timestamp width).
    // A remote value above it is malformed, and folding it in would leave every later
    // local clock value pinned there, so it is refused; this also keeps the physical
    // part far from the 16-digit limit whatever carries follow.
    static constexpr std::int64_t kMaxPhysical = (std::int64_t{1} << 48) - 1;
    // A remote clock this far ahead of the wall clock is still observed (later local
    // writes must sort after what this device has seen) but reported.
    static constexpr std::int64_t kFarFutureMs = 60 * 60 * 1000;
    static constexpr std::int64_t kFarFutureWarnIntervalMs = 60 * 1000;

    explicit HybridLogicalClock(std::string_view deviceId, NowFn now = systemClock());

    std::string next();
    // Folds a remote value into this clock; an unparsable value is ignored silently.
    void observe(std::string_view remote);

    const std::string& deviceShortId() const { return shortId_; }
    std::int64_t lastPhysical() const;
    std::uint32_t counter() const;

  private:
    NowFn now_;
    std::string shortId_;
    mutable std::mutex mutex_;
    std::int64_t lastPhysical_ = 0;
    std::uint32_t counter_ = 0;
    std::optional<std::int64_t> lastFarFutureWarnAt_;
};

}  // namespace zorvik::db
