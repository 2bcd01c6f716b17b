/*
 * Builds, once per process, an owned migration list from the embedded migration records. It
 * refuses when their count differs from kSchemaVersion.
 */
#include "db/migrations.h"

#include <string>

#include "base/error.h"
#include "db/embedded_migrations.h"

namespace zorvik::db {

const std::vector<host::Migration>& zorvikMigrations() {
    // A function-local static is initialised once, even under concurrent calls. If the lambda
    // throws, the next call tries the initialisation again.
    static const std::vector<host::Migration> all = [] {
        const auto& embedded = detail::embeddedMigrations();
        // The schema version and the set of migration files must move together.
        if (embedded.size() != static_cast<std::size_t>(kSchemaVersion)) {
            throw Error("zorvikMigrations: " + std::to_string(embedded.size()) +
                        " migrations embedded, schema version is " +
                        std::to_string(kSchemaVersion));
        }
        std::vector<host::Migration> migrations;
        migrations.reserve(embedded.size());
        for (const auto& m : embedded) {
            // Copies description and sql into owned strings, so the list does not depend on how
            // the embedded records store them.
            migrations.push_back(
                host::Migration{m.version, std::string(m.description), std::string(m.sql)});
        }
        return migrations;
    }();
    return all;
}

}  // namespace zorvik::db
