// The local calendar the insights tests run on: Moscow (UTC+3, no clock changes since
// 2014), so that a local midnight is three hours before the UTC one.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "insights/local_calendar.h"

namespace zorvik::insights::test {

class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
            hadPrevious_ = true;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (hadPrevious_) {
            setenv("TZ", previous_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::string previous_;
    bool hadPrevious_ = false;
};

// A local wall-clock instant.
inline std::int64_t localAt(int y, int m, int d, int hour = 0, int minute = 0) {
    return localMidnight({y, m, d}) + (hour * 60LL + minute) * 60'000;
}

}  // namespace zorvik::insights::test
