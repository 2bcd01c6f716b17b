// Large generated ledgers for the benchmarks: one book with accounts in two currencies,
// a category tree, counterparties and N operations spread over ten years the way a bank
// statement import fills a book (a few counterparties and categories take most rows, bank
// descriptions vary, some rows are planned, deleted or by another member), written
// straight into a migrated database in one transaction through prepared statements (no
// change-log events: the benchmarks measure reads).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zorvik::db {
class Db;
}

namespace zorvik::bench {

struct LedgerShape {
    std::int64_t operations = 10'000;
    int accounts = 8;  // every `secondCurrencyEvery`-th in `secondCurrency`
    int secondCurrencyEvery = 4;
    int topCategories = 20;  // each with `subCategoriesEach` children
    int subCategoriesEach = 2;
    int counterparties = 2'000;
    // Category and counterparty frequencies fall off as 1 / rank^zipf.
    double zipf = 1.1;
    // Every n-th operation is planned / soft-deleted / an income (0 turns a share off);
    // the rest are expenses. Planned and deleted rows exist so that filters are measured.
    int plannedEvery = 20;
    int deletedEvery = 50;
    int incomeEvery = 7;
    // Every n-th operation has a counterparty, every n-th no description, every n-th an
    // acting member (of two).
    int counterpartyEvery = 2;
    int undescribedEvery = 10;
    int actorEvery = 3;
    // The operations are spread evenly (with jitter inside each step) over `years` from
    // `firstOccurredAt`.
    std::int64_t firstOccurredAt = 1'451'606'400'000;  // 2016-01-01T00:00:00Z
    int years = 10;
    std::uint64_t seed = 42;
    std::string currency = "RUB";
    std::string secondCurrency = "USD";
    std::string bookName = "Сгенерированная книга";
    // ANALYZE afterwards. Off: a book the program fills is never analysed as a whole (the
    // migrations analysed its tables empty), and the reads are measured on such books.
    bool analyze = false;
};

struct GeneratedLedger {
    std::string bookId;
    std::vector<std::string> accountIds;
    std::vector<std::string> categoryIds;  // top-level first, then children
    std::vector<std::string> counterpartyIds;
    std::int64_t operations = 0;      // rows written, planned and deleted included
    std::int64_t lastOccurredAt = 0;  // just after the newest operation
};

// Writes a new book per `shape` into the migrated database file `databaseFile` (the
// currency row is added when absent). Safe beside open pool connections (WAL).
GeneratedLedger generateLedger(const std::filesystem::path& databaseFile, const LedgerShape& shape);

// The same into the database behind a store's query handle.
GeneratedLedger generateLedger(const db::Db& db, const LedgerShape& shape);

}  // namespace zorvik::bench
