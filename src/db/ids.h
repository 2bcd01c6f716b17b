// Row ids: time-ordered UUID version 7 text, lower-case 8-4-4-4-12. Ids made by one
// generator are strictly increasing as text, so rows sort by creation.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "db/clock.h"

namespace zorvik::db {

// Source of random bits; must be safe to call under the generator's lock.
using RandomFn = std::function<std::uint64_t()>;

// Cryptographically strong random bits (the process's CSPRNG).
std::uint64_t secureRandom64();

class IdGenerator {
  public:
    // Bits of the per-millisecond counter: the 12 bits after the version nibble and the
    // 30 bits after the variant; the last 32 bits of every id stay random.
    static constexpr int kCounterBits = 42;
    static constexpr std::uint64_t kCounterMax = (std::uint64_t{1} << kCounterBits) - 1;
    // A wall clock that steps back by less than this keeps the previous timestamp, so
    // ids stay increasing across small corrections (NTP); a larger step starts afresh.
    static constexpr std::int64_t kRegressionToleranceMs = 10'000;

    explicit IdGenerator(NowFn now = systemClock(), RandomFn random = &secureRandom64);

    // Thread-safe.
    std::string next();

  private:
    NowFn now_;
    RandomFn random_;
    std::mutex mutex_;
    std::int64_t lastMs_ = -1;
    std::uint64_t counter_ = 0;
};

// True for lower-case 8-4-4-4-12 hexadecimal text (any version).
bool isUuidText(std::string_view text);

// The millisecond timestamp of a version 7 id made by IdGenerator.
std::int64_t uuidV7TimestampMs(std::string_view id);

}  // namespace zorvik::db
