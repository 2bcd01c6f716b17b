/*
 * Keeps this installation's identity: the device id is read from local key-value storage or
 * generated once and stored there, its dash-free lower-case tail becomes the short id used in
 * clock values, and the `device` row is upserted with the platform name and the given time.
 */
#include "db/device.h"

#include <algorithm>
#include <cctype>

namespace zorvik::db {

std::string loadOrCreateDeviceId(LocalKeyValueStore& storage, IdGenerator& ids) {
    return storage.getOrCreate(
        kDeviceIdKey, [&] { return ids.next(); },
        [](const std::string& value) { return isUuidText(value); });
}

std::string deviceShortId(std::string_view deviceId) {
    std::string compact;
    compact.reserve(deviceId.size());
    for (char c : deviceId) {
        if (c != '-') {
            compact.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    // A compacted id of eight or more characters gives its last eight; a shorter one is
    // left-padded with zeros, so "ab-C" becomes "abc" and then "00000abc".
    if (compact.size() >= 8) {
        return compact.substr(compact.size() - 8);
    }
    return std::string(8 - compact.size(), '0') + compact;
}

std::string currentPlatformOs() {
#if defined(__APPLE__)
    return "macos";
#elif defined(__linux__)
    return "linux";
#else
    return "windows";
#endif
}

void upsertDeviceRow(const Db& db, const std::string& deviceId, std::int64_t now) {
    db.run(
        "INSERT INTO device (id, name, kind, os, created_at, last_seen_at) VALUES (?, ?, ?, ?, ?, "
        "?) "
        "ON CONFLICT(id) DO UPDATE SET last_seen_at = excluded.last_seen_at",
        {deviceId, std::string(kDeviceName), std::string(kDeviceKind), currentPlatformOs(), now,
         now});
}

}  // namespace zorvik::db
