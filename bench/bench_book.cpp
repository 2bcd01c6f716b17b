/*
 * Builds, caches and reopens the shared benchmark books, one per operation count. On the first run
 * for a size it generates the ledger into plain/, copies that database file into local/, then
 * builds and times the local layer on the copy and writes a marker file with the generator's
 * result. Later runs find the marker and read that result back in the same order. Either way both
 * folders are then opened through new bridges and Db objects kept in the cached BenchBook, and the
 * local layer is ensured once more.
 */
#include "bench/bench_book.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "db/local_layer.h"
#include "db/migrations.h"

namespace zorvik::bench {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<host::SqlBridge> openBridge(const fs::path& dir) {
    auto bridge = std::make_shared<host::SqlBridge>(dir);
    bridge->registerMigrations(db::kDatabaseUrl, db::zorvikMigrations());
    bridge->load(db::kDatabaseUrl);
    return bridge;
}

// Writes the count on its own line, then one item per line; readList expects exactly this layout,
// so an item must not hold a newline.
void writeList(std::ofstream& out, const std::vector<std::string>& list) {
    out << list.size() << "\n";
    for (const auto& s : list) {
        out << s << "\n";
    }
}

std::vector<std::string> readList(std::ifstream& in) {
    std::size_t n = 0;
    in >> n;
    // Skips the newline left after the count, or the first getline would read an empty string.
    in.ignore();
    std::vector<std::string> out(n);
    for (auto& s : out) {
        std::getline(in, s);
    }
    return out;
}

}  // namespace

fs::path benchBookDir(std::int64_t operations) {
    return fs::temp_directory_path() / ("zorvik-bench-book-v3-" + std::to_string(operations));
}

BenchBook& benchBook(std::int64_t operations) {
    static std::map<std::int64_t, std::unique_ptr<BenchBook>> cache;
    auto& slot = cache[operations];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<BenchBook>();
    const fs::path dir = benchBookDir(operations);
    const fs::path marker = dir / "generated.txt";
    // The marker is written only after both databases are done, so a run stopped earlier leaves
    // none and the folder is wiped and built again.
    if (!fs::exists(marker)) {
        fs::remove_all(dir);
        fs::create_directories(dir / "plain");
        fs::create_directories(dir / "local");
        {
            auto bridge = openBridge(dir / "plain");
            db::Db db(bridge, db::kDatabaseUrl);
            LedgerShape shape;
            shape.operations = operations;
            slot->gen = generateLedger(db, shape);
            bridge->close();
        }
        // Both folders hold the same rows because local starts as a byte copy of the plain file,
        // taken after the plain bridge was closed.
        fs::copy_file(dir / "plain" / "zorvik.sqlite", dir / "local" / "zorvik.sqlite");
        {
            auto bridge = openBridge(dir / "local");
            db::Db db(bridge, db::kDatabaseUrl);
            const auto started = std::chrono::steady_clock::now();
            db::ensureLocalLayer(db);
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::fprintf(stderr, "local layer of %lld operations built in %.1f s\n",
                         static_cast<long long>(operations), s);
            db.run("PRAGMA wal_checkpoint(TRUNCATE)");
            bridge->close();
        }
        std::ofstream out(marker);
        out << slot->gen.bookId << "\n"
            << slot->gen.operations << "\n"
            << slot->gen.lastOccurredAt << "\n";
        writeList(out, slot->gen.accountIds);
        writeList(out, slot->gen.categoryIds);
        writeList(out, slot->gen.counterpartyIds);
    } else {
        std::ifstream in(marker);
        in >> slot->gen.bookId >> slot->gen.operations >> slot->gen.lastOccurredAt;
        slot->gen.accountIds = readList(in);
        slot->gen.categoryIds = readList(in);
        slot->gen.counterpartyIds = readList(in);
    }
    slot->plainBridge = openBridge(dir / "plain");
    slot->plain = std::make_unique<db::Db>(slot->plainBridge, db::kDatabaseUrl);
    slot->localBridge = openBridge(dir / "local");
    slot->local = std::make_unique<db::Db>(slot->localBridge, db::kDatabaseUrl);
    // A book generated before the layer's version changed would otherwise be read through
    // the fallbacks of a layer the reads no longer accept.
    db::ensureLocalLayer(*slot->local);
    return *slot;
}

}  // namespace zorvik::bench
