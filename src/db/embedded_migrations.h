// The migration texts as compiled into the program from src/db/migrations/*.sql
// (generated source); migrations.h turns them into the bridge's registrations.
#pragma once

#include <string_view>
#include <vector>

namespace zorvik::db::detail {

struct EmbeddedMigration {
    int version;
    std::string_view name;         // "0001_initial"
    std::string_view description;  // "0001_initial — …"
    std::string_view sql;          // the file's bytes
};

// In ascending version order, 1 … kSchemaVersion.
const std::vector<EmbeddedMigration>& embeddedMigrations();

}  // namespace zorvik::db::detail
