// Inserts of operations that carry their change-log event and field clocks, against
// plain inserts of the same rows, both through the SQL bridge on a migrated database.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "db/change_log.h"
#include "db/hlc.h"
#include "db/ids.h"
#include "db/migrations.h"
#include "db/query.h"
#include "db/write_context.h"
#include "host/sql_bridge.h"

namespace {

using zorvik::Json;
using zorvik::bench::ScratchDir;
using namespace zorvik::db;
using zorvik::host::SqlNull;
using zorvik::host::SqlValue;
using zorvik::host::SqlValues;

// Used both as the hybrid clock's device and as the device_id of every seeded and inserted row.
constexpr const char* kDeviceId = "018bcfe5-6800-7abc-9def-0123456789ab";
// Rows per batch; the batch benchmarks report iterations × 100 items.
constexpr int kBatchRows = 100;

// The columns every operation insert names (the derived description_norm is left to the
// schema's triggers).
const std::vector<std::string>& transactionColumns() {
    // Order matters: row() supplies values position by position in this order, and payload reads
    // them by the same index, skipping position 0, the id.
    static const std::vector<std::string> columns = {"id",
                                                     "book_id",
                                                     "account_id",
                                                     "category_id",
                                                     "counterparty_id",
                                                     "kind",
                                                     "amount_minor",
                                                     "currency",
                                                     "occurred_at",
                                                     "description",
                                                     "transfer_link_id",
                                                     "recurring_source_id",
                                                     "import_batch_id",
                                                     "is_pending",
                                                     "attributes",
                                                     "status",
                                                     "expected_at",
                                                     "created_at",
                                                     "updated_at",
                                                     "deleted_at",
                                                     "hlc",
                                                     "device_id",
                                                     "actor_member_id"};
    return columns;
}

// Joins the 23 names with ", " and adds one placeholder per column, so the statement binds exactly
// the 23 values of row().
std::string insertSql() {
    std::string cols;
    for (const auto& c : transactionColumns()) {
        cols += (cols.empty() ? "" : ", ") + c;
    }
    return "INSERT INTO \"transaction\" (" + cols + ") VALUES (" +
           placeholders(transactionColumns().size()) + ")";
}

// A fresh migrated database in a scratch folder, seeded with a RUB currency, a book and an
// account, for one benchmark run. dir_ is declared first, so its path exists when bridge_ is built
// from it, and it is destroyed last, after the database members.
class Ledger {
  public:
    Ledger()
        : bridge_(std::make_shared<zorvik::host::SqlBridge>(dir_.path())),
          db_(bridge_, load(*bridge_)),
          clock_(kDeviceId),
          sql_(insertSql()) {
        // One timestamp and one clock value stamp all three seed rows.
        std::int64_t now = db_.now();
        std::string hlc = clock_.next();
        bookId_ = db_.newId();
        accountId_ = db_.newId();
        db_.run(
            "INSERT INTO currency (code, name, symbol, created_at, updated_at, hlc, device_id) "
            "VALUES ('RUB', 'Российский рубль', '₽', ?, ?, ?, ?)",
            {now, now, hlc, std::string(kDeviceId)});
        db_.run(
            "INSERT INTO book (id, name, kind, default_currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, 'Личная', 'personal', 'RUB', ?, ?, ?, ?)",
            {bookId_, now, now, hlc, std::string(kDeviceId)});
        db_.run(
            "INSERT INTO account (id, book_id, name, kind, currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, ?, 'Карта', 'card', 'RUB', ?, ?, ?, ?)",
            {accountId_, bookId_, now, now, hlc, std::string(kDeviceId)});
    }

    // Called once per row, so a row and its change-log event share one now and one hlc.
    WriteContext ctx() { return makeWriteContext(kDeviceId, std::nullopt, db_.clock(), clock_); }

    // One expense row stamped with the context, as the id and the column values.
    std::pair<std::string, SqlValues> row(std::int64_t i, const WriteContext& ctx) {
        std::string id = db_.newId();
        SqlValues v = {id,
                       bookId_,
                       accountId_,
                       SqlNull{},
                       SqlNull{},
                       std::string("expense"),
                       std::int64_t{-15'000 - i},
                       std::string("RUB"),
                       std::int64_t{1'700'000'000'000 + i * 60'000},
                       std::string("Кофе с собой"),
                       SqlNull{},
                       SqlNull{},
                       SqlNull{},
                       std::int64_t{0},
                       SqlNull{},
                       std::string("completed"),
                       SqlNull{},
                       ctx.now,
                       ctx.now,
                       SqlNull{},
                       ctx.hlc,
                       ctx.deviceId,
                       SqlNull{}};
        return {std::move(id), std::move(v)};
    }

    // The insert payload: every column but the id.
    static Json payload(const SqlValues& values) {
        Json fields = Json::object();
        const auto& columns = transactionColumns();
        for (std::size_t c = 1; c < columns.size(); ++c) {
            fields[columns[c]] = zorvik::host::sqlValueToJson(values[c]);
        }
        return fields;
    }

    const Db& db() const { return db_; }
    const std::string& bookId() const { return bookId_; }
    const std::string& sql() const { return sql_; }

  private:
    // Static because it runs in the member initializer of db_, before the object is fully built.
    // Migrations are registered before the load.
    static std::string load(zorvik::host::SqlBridge& bridge) {
        bridge.registerMigrations(kDatabaseUrl, zorvikMigrations());
        return bridge.load(kDatabaseUrl);
    }

    ScratchDir dir_;
    std::shared_ptr<zorvik::host::SqlBridge> bridge_;
    Db db_;
    HybridLogicalClock clock_;
    std::string sql_;
    std::string bookId_;
    std::string accountId_;
};

// The row insert and its event are written by separate calls, one operation per iteration.
void BM_InsertWithEvent_ours(benchmark::State& state) {
    Ledger ledger;
    std::int64_t i = 0;
    for (auto _ : state) {
        // values is passed to run and then read again to build the event's payload.
        auto ctx = ledger.ctx();
        auto [id, values] = ledger.row(i++, ctx);
        ledger.db().run(ledger.sql(), values);
        recordSyncEvent(
            ledger.db(),
            {ledger.bookId(), "transaction", id, SyncOp::Insert, Ledger::payload(values)}, ctx);
    }
    state.SetItemsProcessed(state.iterations());
}

// Builds the same rows in the same way but writes no event, so the gap to the ours case is the
// cost of the event.
void BM_InsertWithEvent_baseline(benchmark::State& state) {
    Ledger ledger;
    std::int64_t i = 0;
    for (auto _ : state) {
        auto ctx = ledger.ctx();
        auto [id, values] = ledger.row(i++, ctx);
        ledger.db().run(ledger.sql(), values);
    }
    state.SetItemsProcessed(state.iterations());
}

// Each row's insert is followed by its event statements in one list, and a single batch call runs
// the list for every 100 rows.
void BM_BatchWithEvents_ours(benchmark::State& state) {
    Ledger ledger;
    std::int64_t i = 0;
    for (auto _ : state) {
        StatementList batch;
        for (int r = 0; r < kBatchRows; ++r) {
            auto ctx = ledger.ctx();
            auto [id, values] = ledger.row(i++, ctx);
            // The payload has to be taken here, before values is moved into the batch on the next
            // line.
            Json fields = Ledger::payload(values);
            batch.push_back({ledger.sql(), std::move(values)});
            auto events = syncEventStatements(
                ledger.db(),
                {ledger.bookId(), "transaction", id, SyncOp::Insert, std::move(fields)}, ctx);
            batch.insert(batch.end(), std::make_move_iterator(events.begin()),
                         std::make_move_iterator(events.end()));
        }
        ledger.db().batch(batch);
    }
    state.SetItemsProcessed(state.iterations() * kBatchRows);
}

// The same 100 inserts per batch call, without events.
void BM_BatchWithEvents_baseline(benchmark::State& state) {
    Ledger ledger;
    std::int64_t i = 0;
    for (auto _ : state) {
        StatementList batch;
        for (int r = 0; r < kBatchRows; ++r) {
            auto ctx = ledger.ctx();
            auto [id, values] = ledger.row(i++, ctx);
            batch.push_back({ledger.sql(), std::move(values)});
        }
        ledger.db().batch(batch);
    }
    state.SetItemsProcessed(state.iterations() * kBatchRows);
}

}  // namespace

// The single-row cases report in the library's default unit, the batch cases in milliseconds.
BENCHMARK(BM_InsertWithEvent_ours)->Name("change_log/insert_operation/ours");
BENCHMARK(BM_InsertWithEvent_baseline)->Name("change_log/insert_operation/baseline");
BENCHMARK(BM_BatchWithEvents_ours)
    ->Name("change_log/batch_100_operations/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchWithEvents_baseline)
    ->Name("change_log/batch_100_operations/baseline")
    ->Unit(benchmark::kMillisecond);
