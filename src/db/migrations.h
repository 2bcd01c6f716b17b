// The database of zorvik: its URL, the schema version this program is built for, and
// the migrations that bring any older database to it.
#pragma once

#include <vector>

#include "host/sql_bridge.h"

namespace zorvik::db {

inline constexpr const char* kDatabaseUrl = "sqlite:zorvik.sqlite";
inline constexpr int kSchemaVersion = 32;

// Versions 1 … kSchemaVersion, in order, as the bridge registers them for kDatabaseUrl.
const std::vector<host::Migration>& zorvikMigrations();

}  // namespace zorvik::db
