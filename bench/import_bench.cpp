// Import: a 100 000-row CSV statement through the universal path (read, map, plan, the
// wizard's preview of 50 rows with their suggested categories, one-batch apply) against
// the bulk insert of the same operations with their change log in the same run; a
// 100 000-row XLSX read; the suggested categories of 1 000 statement rows over the shared
// book of a million operations. Peak memory of the process is reported as the counter
// maxrss_mb (getrusage: the high-water mark of the whole run so far, so the import runs
// first).
//
// zorvik-bench --benchmark_filter='BM_Import|BM_SuggestCategories'
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_book.h"
#include "bench/bench_support.h"
#include "db/hlc.h"
#include "db/local_layer.h"
#include "db/migrations.h"
#include "db/query.h"
#include "db/write_context.h"
#include "host/sql_bridge.h"
#include "io/category_suggestions.h"
#include "io/import_batch.h"
#include "io/import_mapping.h"
#include "io/import_table.h"
#include "io/universal_import.h"
#include "ledger/account.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/transaction.h"

namespace {

using namespace zorvik;
using bench::ScratchDir;

// Written as the device of both the hybrid logical clock and every write context.
constexpr const char* kDeviceId = "018bcfe5-6800-7abc-9def-0123456789ab";
// Row count of both generated files and the number of inserts the universal path must report.
constexpr int kRows = 100'000;
// Counterparty names cycle through i % 20, so twenty distinct shops appear in the statement.
constexpr int kShops = 20;
constexpr std::size_t kPreviewRows = 50;

// On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
double maxRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A fresh database per construction, in its own scratch directory; dir is declared first, so it
// exists before the bridge uses its path and is destroyed after everything else.
struct Book {
    ScratchDir dir;
    std::shared_ptr<host::SqlBridge> bridge;
    std::unique_ptr<db::Db> db;
    db::HybridLogicalClock clock{kDeviceId};
    std::string bookId;
    std::string accountId;

    Book() {
        bridge = std::make_shared<host::SqlBridge>(dir.path());
        // Migrations are registered before load, which opens the database at that url.
        bridge->registerMigrations(db::kDatabaseUrl, db::zorvikMigrations());
        db = std::make_unique<db::Db>(bridge, bridge->load(db::kDatabaseUrl));
        db::ensureLocalLayer(*db);
        bookId = db->newId();
        db->run(
            "INSERT INTO book (id, name, kind, default_currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, 'Bench', 'personal', 'RUB', 0, 0, '0', 'dev')",
            {bookId});
        ledger::ensureSeedCurrencies(*db, ctx());
        // Currencies are seeded before the RUB account is created.
        accountId = ledger::createAccount(*db, ctx(), {bookId, "Карта", "card", "RUB"}).id;
    }
    // Each call makes a new write context, but all of them share the one clock member, so their
    // timestamps come from the same clock.
    db::WriteContext ctx() {
        return db::makeWriteContext(kDeviceId, std::nullopt, db::systemClock(), clock);
    }
};

// A statement: date, amount, description, counterparty (twenty shops), category.
const std::string& statementCsv() {
    // Built once on first use and kept for the process, so later iterations pay nothing for it.
    static const std::string text = [] {
        std::string s = "Дата операции;Сумма;Описание;Контрагент;Категория\n";
        for (int i = 0; i < kRows; ++i) {
            // Day cycles 1..28 and month advances every 28 rows, wrapping after 336 rows: i = 30
            // gives day 3, month 2 and amount 130, so "03.02.2024;-130,50".
            const int day = 1 + i % 28;
            const int month = 1 + (i / 28) % 12;
            s += (day < 10 ? "0" : "") + std::to_string(day) + "." + (month < 10 ? "0" : "") +
                 std::to_string(month) + ".2024;-" + std::to_string(100 + i % 5000) +
                 ",50;Покупка " + std::to_string(i % 97) + ";Магазин " +
                 std::to_string(i % kShops) + ";Продукты\n";
        }
        return s;
    }();
    return text;
}

void BM_ImportCsv100k_ours(benchmark::State& state) {
    for (auto _ : state) {
        // Book creation and the first build of the CSV are excluded, so the time covers reading,
        // mapping, previewing, planning, suggesting and applying.
        state.PauseTiming();
        Book b;
        const std::string& csv = statementCsv();
        state.ResumeTiming();
        io::ReadTable read = io::readImportTable(csv, "statement.csv");
        const io::ColumnMapping mapping = io::autoMapping(read.table.headers);
        const auto preview = io::previewRows(read.table, mapping);
        io::PlanOptions options;
        options.bookId = b.bookId;
        options.source = "csv";
        options.fileName = "statement.csv";
        io::ImportPlan plan =
            io::planImport(*b.db, b.ctx(), options, io::universalImportRows(preview, b.accountId));
        io::suggestPlanCategories(*b.db, plan, kPreviewRows);
        const auto result = io::applyImportPlan(*b.db, plan);
        // Every CSV row must become one inserted operation.
        if (result.inserted != kRows) {
            state.SkipWithError("not every row was imported");
        }
    }
    // Items per second then means statement rows per second.
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["maxrss_mb"] = maxRssMb();
}

// The same operations, already parsed and with their category and counterparties in the
// book, as one bulk insert with their change log.
void BM_ImportCsv100k_baseline(benchmark::State& state) {
    // Everything but the final batch is paused, including creating the category and shops and
    // building each Transaction.
    for (auto _ : state) {
        state.PauseTiming();
        Book b;
        const auto ctx = b.ctx();
        const std::string categoryId =
            ledger::createCategory(*b.db, ctx,
                                   {b.bookId, "Продукты", ledger::CategoryKind::Expense})
                .id;
        std::vector<std::string> shops;
        for (int i = 0; i < kShops; ++i) {
            ledger::NewCounterparty shop;
            shop.bookId = b.bookId;
            shop.name = "Магазин " + std::to_string(i);
            shops.push_back(ledger::createCounterparty(*b.db, b.ctx(), shop).id);
        }
        std::vector<ledger::Transaction> rows;
        rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            ledger::Transaction t = ledger::newTransactionRow(*b.db, ctx);
            t.bookId = b.bookId;
            t.accountId = b.accountId;
            t.kind = "expense";
            // Matches the CSV amount in minor units: i = 30 gives −(10050 + 3000) = −13050, the
            // statement's "-130,50".
            t.amountMinor = -(10050 + 100 * (i % 5000));
            t.currency = "RUB";
            // i % 336 days follows the CSV's 28 × 12 date cycle.
            t.occurredAt = 1'704'067'200'000 + static_cast<std::int64_t>(i % 336) * 86'400'000;
            t.description = "Покупка " + std::to_string(i % 97);
            t.categoryId = categoryId;
            // Counterparty i % 20 matches the CSV's "Магазин i % 20".
            t.counterpartyId = shops[static_cast<std::size_t>(i % kShops)];
            rows.push_back(std::move(t));
        }
        state.ResumeTiming();
        // All insert statements with their change log are built first and then executed as one
        // batch.
        b.db->batch(ledger::transactionsBulkInsertStatements(*b.db, ctx, b.bookId, rows));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// A minimal workbook in memory: only the workbook, its relationships and one sheet, with text as
// inline strings so no shared-string table is needed.
std::string workbook100k() {
    std::string sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<dimension ref=\"A1:E100001\"/><sheetData><row r=\"1\">"
        "<c r=\"A1\" t=\"inlineStr\"><is><t>Дата</t></is></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><t>Сумма</t></is></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>Описание</t></is></c></row>";
    for (int i = 0; i < kRows; ++i) {
        // Data rows start at 2 because row 1 holds the headers.
        const std::string r = std::to_string(i + 2);
        // Column A is numeric and cycles through 366 consecutive values; column B is −(100 + i %
        // 5000).5, so i = 30 gives −130.5.
        sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + std::to_string(45292 + i % 366) +
                 "</v></c><c r=\"B" + r + "\"><v>-" + std::to_string(100 + i % 5000) +
                 ".5</v></c><c r=\"C" + r + "\" t=\"inlineStr\"><is><t>Покупка " +
                 std::to_string(i % 97) + "</t></is></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    const std::pair<std::string, std::string> parts[] = {
        {"xl/workbook.xml",
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
         "<sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
    zip_error_t error;
    zip_error_init(&error);
    // The archive is written into an initially empty in-memory buffer source.
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &error);
    for (const auto& [name, text] : parts) {
        // The last argument of 1 hands the buffer to libzip, which frees it with free, so it has
        // to come from malloc.
        void* copy = std::malloc(text.size());
        std::copy(text.begin(), text.end(), static_cast<char*>(copy));
        zip_file_add(z, name.c_str(), zip_source_buffer(z, copy, text.size(), 1), ZIP_FL_OVERWRITE);
    }
    // Keeping an extra reference stops zip_close from freeing the source, which then holds the
    // finished archive bytes.
    zip_source_keep(src);
    zip_close(z);
    zip_source_open(src);
    // Seeking to the end gives the archive size; the source is then rewound and read into the
    // string.
    zip_source_seek(src, 0, SEEK_END);
    const auto size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    std::string out(static_cast<std::size_t>(size), '\0');
    zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(src);
    // Drops the reference taken by zip_source_keep.
    zip_source_free(src);
    zip_error_fini(&error);
    return out;
}

void BM_ImportXlsx100kRead(benchmark::State& state) {
    // Built on the first call, before the timing loop starts.
    static const std::string bytes = workbook100k();
    for (auto _ : state) {
        const io::ImportTable t = io::parseXlsx(bytes);
        benchmark::DoNotOptimize(t.rows.size());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.counters["maxrss_mb"] = maxRssMb();
}

// 1 000 statement rows over the book of a million operations: every other row names one
// of the book's counterparties (the popular ones first, as a statement has them), every
// row has a description the book has seen, every seventh is an income. Each row is its
// own key, so nothing is answered twice.
void BM_SuggestCategories1k(benchmark::State& state) {
    auto& book = bench::benchBook(1'000'000);
    const db::Db& db = *book.local;
    std::vector<std::string> descriptions;
    // rowid % 997 samples descriptions spread across the whole table, at most 1 000 of them.
    for (const auto& r : db.all("SELECT description FROM \"transaction\" WHERE book_id = ? AND "
                                "description IS NOT NULL AND rowid % 997 = 0 LIMIT 1000",
                                {book.gen.bookId})
                             .rows) {
        descriptions.push_back(host::asText(r[0]));
    }
    std::vector<io::CategorySuggestionQuery> queries;
    for (std::size_t i = 0; i < 1000; ++i) {
        io::CategorySuggestionQuery q;
        // Even rows name counterparties 0, 1, 2… in turn; the generator picks counterparties by
        // Zipf rank equal to their index, so the earliest ids are the most used.
        if (i % 2 == 0) {
            q.counterpartyId = book.gen.counterpartyIds[(i / 2) % book.gen.counterpartyIds.size()];
        }
        q.description = descriptions[i % descriptions.size()];
        // Rows with i % 7 == 6 (6, 13, … 993) are incomes: 142 of the 1 000.
        q.kind = i % 7 == 6 ? "income" : "expense";
        q.currency = "RUB";
        queries.push_back(std::move(q));
    }
    std::int64_t suggested = 0;
    for (auto _ : state) {
        const auto found = io::suggestCategories(db, book.gen.bookId, queries);
        // Counts the queries that got a suggestion; the counter keeps the last iteration's count.
        suggested = std::count_if(found.begin(), found.end(), [](const auto& s) { return s; });
        benchmark::DoNotOptimize(suggested);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(queries.size()));
    state.counters["suggested"] = static_cast<double>(suggested);
}

// The import first: the peak memory it reports is its own.
BENCHMARK(BM_ImportCsv100k_ours)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsv100k_baseline)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportXlsx100kRead)->Iterations(2)->Unit(benchmark::kMillisecond);
// Five iterations, against two for the file benchmarks.
BENCHMARK(BM_SuggestCategories1k)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
