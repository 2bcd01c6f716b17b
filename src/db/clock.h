// The injectable clock of the store: milliseconds since the Unix epoch, UTC.
// Everything that stamps a row, an id or a clock value asks one of these.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace zorvik::db {

// Must be safe to call from several threads at once (UI thread and background worker).
using NowFn = std::function<std::int64_t()>;

inline std::int64_t systemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

inline NowFn systemClock() {
    return &systemNowMs;
}

// A clock that tests and tools set by hand. `fn()` stays bound to this object, so
// the object must outlive every user of the function.
class ManualClock {
  public:
    explicit ManualClock(std::int64_t ms = 0) : ms_(ms) {}
    std::int64_t now() const { return ms_.load(); }
    void set(std::int64_t ms) { ms_.store(ms); }
    void advance(std::int64_t ms) { ms_.fetch_add(ms); }
    NowFn fn() {
        return [this] { return ms_.load(); };
    }

  private:
    std::atomic<std::int64_t> ms_;
};

}  // namespace zorvik::db
