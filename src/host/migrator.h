// Brings a database to the registered migrations, recording each applied one in
// `_applied_migrations` with the SHA-384 checksum of its text.
#pragma once

#include <vector>

#include "host/sql_bridge.h"
#include "host/sqlite_connection.h"

namespace zorvik::host {

// Runs every pending migration on `conn`, each in its own transaction.
// Throws SqlBridgeError with the migrator's message on any problem.
void runMigrations(SqliteConnection& conn, const std::vector<Migration>& migrations);

// True when the first statement of `sql` switches foreign-key enforcement off.
bool startsWithForeignKeysOff(const std::string& sql);

}  // namespace zorvik::host
