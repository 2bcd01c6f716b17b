/*
 * Builds time-ordered version 7 UUID text and reads it back. IdGenerator::next advances a
 * millisecond timestamp and a 42-bit counter under its mutex. It then packs timestamp, version,
 * counter, variant and 32 random bits into 16 bytes, which formatUuid writes as lower-case
 * 8-4-4-4-12 text. isUuidText checks that shape, and uuidV7TimestampMs recovers the timestamp from
 * the first twelve hex digits.
 */
#include "db/ids.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>

#include "base/error.h"

namespace zorvik::db {
namespace {

// Largest value of the 48-bit timestamp field; wall readings are clamped to 0..this before use.
constexpr std::int64_t kMaxTimestampMs = (std::int64_t{1} << 48) - 1;

std::string formatUuid(const std::array<std::uint8_t, 16>& b) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Byte indexes 4, 6, 8 and 10 open the 4-4-4-12 groups, giving 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        out.push_back(kHex[b[i] >> 4]);
        out.push_back(kHex[b[i] & 0x0f]);
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

std::uint64_t secureRandom64() {
    std::uint64_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
        throw Error("random source unavailable");
    }
    return value;
}

IdGenerator::IdGenerator(NowFn now, RandomFn random)
    : now_(std::move(now)), random_(std::move(random)) {}

std::string IdGenerator::next() {
    std::uint64_t randomTail = 0;
    std::int64_t ms = 0;
    std::uint64_t counter = 0;
    {
        std::lock_guard lock(mutex_);
        std::int64_t wall = std::clamp<std::int64_t>(now_(), 0, kMaxTimestampMs);
        // The last timestamp is kept when the clock stands still or has stepped back by less than
        // the tolerance. At 1000 then 995, 1000 - 995 = 5 keeps 1000 and bumps the counter. A wall
        // reading above the last, or a step back of 10000 ms or more, starts over from the wall
        // reading.
        bool keepLast = lastMs_ >= 0 && wall <= lastMs_ && lastMs_ - wall < kRegressionToleranceMs;
        if (keepLast) {
            if (counter_ == kCounterMax) {
                // Counter exhausted within one millisecond: carry into the timestamp.
                ++lastMs_;
                counter_ = 0;
            } else {
                ++counter_;
            }
        } else {
            lastMs_ = wall;
            // A fresh millisecond starts its counter at a random 42-bit value rather than zero.
            counter_ = random_() & kCounterMax;
        }
        ms = lastMs_;
        counter = counter_;
        randomTail = random_();
    }

    std::array<std::uint8_t, 16> b{};
    auto ts = static_cast<std::uint64_t>(ms) & static_cast<std::uint64_t>(kMaxTimestampMs);
    for (int i = 0; i < 6; ++i) {
        b[i] = static_cast<std::uint8_t>(ts >> (8 * (5 - i)));
    }
    // version 7, then the counter's top 12 bits
    b[6] = static_cast<std::uint8_t>(0x70 | ((counter >> 38) & 0x0f));
    b[7] = static_cast<std::uint8_t>(counter >> 30);
    // variant 10, then the counter's low 30 bits
    b[8] = static_cast<std::uint8_t>(0x80 | ((counter >> 24) & 0x3f));
    b[9] = static_cast<std::uint8_t>(counter >> 16);
    b[10] = static_cast<std::uint8_t>(counter >> 8);
    b[11] = static_cast<std::uint8_t>(counter);
    for (int i = 0; i < 4; ++i) {
        // The low four bytes of the second random draw, least significant first, fill the tail.
        b[12 + i] = static_cast<std::uint8_t>(randomTail >> (8 * i));
    }
    return formatUuid(b);
}

bool isUuidText(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return false;
        } else if (hexValue(text[i]) < 0) {
            return false;
        }
    }
    return true;
}

std::int64_t uuidV7TimestampMs(std::string_view id) {
    if (!isUuidText(id)) {
        throw Error("not a UUID: " + std::string(id));
    }
    std::int64_t ms = 0;
    // Hex digits 0-7 and 9-12 hold the 48 timestamp bits: "00000001-0002-…" gives 0x10002 = 65538.
    for (char c : id.substr(0, 8))
        ms = ms * 16 + hexValue(c);
    for (char c : id.substr(9, 4))
        ms = ms * 16 + hexValue(c);
    return ms;
}

}  // namespace zorvik::db
