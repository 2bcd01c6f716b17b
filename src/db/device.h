// This installation's identity: the device id kept in local storage outside the
// database, its short form used in clock values, and the `device` row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/ids.h"
#include "db/local_kv.h"
#include "db/query.h"

namespace zorvik::db {

inline constexpr const char* kDeviceIdKey = "zorvik.device_id";
inline constexpr const char* kDeviceName = "Этот компьютер";
inline constexpr const char* kDeviceKind = "desktop";

// The stored device id, or a new one made and stored on first use (also when the stored
// value is not a lower-case UUID, which only a hand edit can produce). Never changes
// afterwards; a copied database therefore writes under the copying installation's id.
std::string loadOrCreateDeviceId(LocalKeyValueStore& storage, IdGenerator& ids);

// Eight lower-case hex characters taken from the random end of the device id. The first
// characters of a time-ordered id are timestamp bits, so two devices set up in the same
// minute would share them and their clock values could tie.
std::string deviceShortId(std::string_view deviceId);

// "linux", "macos" or "windows" (the latter when the platform cannot be told).
std::string currentPlatformOs();

// Writes this installation's `device` row; an existing row only gets `last_seen_at`.
void upsertDeviceRow(const Db& db, const std::string& deviceId, std::int64_t now);

}  // namespace zorvik::db
