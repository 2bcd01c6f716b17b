// The generated books the read benchmarks share, one per size, kept in the temp folder
// between runs (zorvik-bench-book-v3-N/, a million operations take many minutes the first
// time): the same rows twice, `plain` as a database was before the local layer (its
// schema indexes only) and `local` with the local layer built, so that every new read is
// measured beside the old SQL on the same data. Neither is analysed: the schema's indexes
// keep the statistics the migrations took of empty tables, and `local` has what the
// layer's build writes for its own indexes, as on a user's book. Delete the folders after
// changing the generator.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "bench/ledger_generator.h"
#include "db/query.h"
#include "host/sql_bridge.h"

namespace zorvik::bench {

struct BenchBook {
    std::shared_ptr<host::SqlBridge> plainBridge;
    std::shared_ptr<host::SqlBridge> localBridge;
    std::unique_ptr<db::Db> plain;
    std::unique_ptr<db::Db> local;
    GeneratedLedger gen;
};

BenchBook& benchBook(std::int64_t operations);

// The folder of the shared book of that size (plain/ and local/ inside).
std::filesystem::path benchBookDir(std::int64_t operations);

}  // namespace zorvik::bench
