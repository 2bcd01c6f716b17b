// Recurring operations and settlements.
//
// recurring_materialize: one run over 10 daily rules that are each a year behind (3 650
// operations with their change-log events, run positions stored) — "ours" — against
// the same rows as plain INSERTs in one batch without events ("baseline").
//
// recurring_materialize/1_rule_750: one daily rule 1000 days behind; one run makes its
// 750 operations (the per-run bound).
//
// planned_series/36_months: createPlannedRecurrence of a monthly series of 36 plans
// with the rule, all with their change-log events.
//
// receivables: getReceivablesByCounterparty on a generated book where every 10th
// operation is a plan with a counterparty and every 3rd plan is half closed by a link;
// "baseline" is the same SQL through raw sqlite3 on the same file. Sizes: 10 000
// operations (1 000 plans) and 1 000 000 (100 000 plans). The 1M book is generated once
// into the temp folder (zorvik-bench-plans-1000000/, minutes the first time) and reused;
// only the small one: --benchmark_filter='receivables/10000/'.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/ledger_generator.h"
#include "db/hlc.h"
#include "db/migrations.h"
#include "db/query.h"
#include "db/write_context.h"
#include "host/sql_bridge.h"
#include "ledger/account.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/planned_payment.h"
#include "ledger/planned_series.h"
#include "ledger/recurrence.h"
#include "ledger/recurring_rule.h"
#include "ledger/row_values.h"

namespace {

using namespace zorvik;
using bench::ScratchDir;

// The device id every write context and hybrid clock in this file uses; it is also written into
// the book rows.
constexpr const char* kDeviceId = "018bcfe5-6800-7abc-9def-0123456789ab";
constexpr std::int64_t kDayMs = 86'400'000;
// Rules per fresh book in the year-behind figures: with 365 due days each, a run must create 10 ×
// 365 = 3 650 operations.
constexpr int kRules = 10;

// A bridge over a folder with the program's migrations registered; the scratch ledgers and the
// cached plan books both use it.
std::shared_ptr<host::SqlBridge> makeBridge(const std::filesystem::path& dir) {
    auto bridge = std::make_shared<host::SqlBridge>(dir);
    bridge->registerMigrations(db::kDatabaseUrl, db::zorvikMigrations());
    return bridge;
}

// ---- materialising

struct RuleLedger {
    // Members are built in declaration order: the scratch folder, then the bridge over it, then
    // the Db over the loaded database. Moving one of them breaks that chain.
    ScratchDir dir;
    std::shared_ptr<host::SqlBridge> bridge = makeBridge(dir.path());
    db::Db db{bridge, bridge->load(db::kDatabaseUrl)};
    db::HybridLogicalClock clock{kDeviceId};
    std::int64_t runAt = 0;  // the instant the last fresh book's rules are a year behind

    // Seed currencies are written once per ledger, before any freshBook creates its RUB account.
    RuleLedger() { ledger::ensureSeedCurrencies(db, ctx()); }

    // Each call builds its own write context from the Db's clock and this ledger's hybrid logical
    // clock.
    db::WriteContext ctx() {
        return db::makeWriteContext(kDeviceId, std::nullopt, db.clock(), clock);
    }

    // A new personal book with an account and `kRules` daily rules anchored a year ago,
    // written without running them.
    std::pair<std::string, std::vector<ledger::RecurringRule>> freshBook(int ruleCount = kRules,
                                                                         int daysBehind = 365) {
        auto c = ctx();
        // runAt is the same now the anchors are measured from, so the materialising call sees
        // exactly daysBehind due days.
        runAt = c.now;
        const std::string bookId = db.newId();
        db.run(
            "INSERT INTO book (id, name, kind, default_currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, 'Личная', 'personal', 'RUB', ?, ?, ?, ?)",
            {bookId, c.now, c.now, c.hlc, std::string(kDeviceId)});
        const std::string accountId =
            ledger::createAccount(db, ctx(), {bookId, "Карта", "card", "RUB"}).id;
        ledger::RecurrenceTemplate t;
        t.accountId = accountId;
        t.currency = "RUB";
        t.amountMinor = 35'000;
        t.description = "Кофе";
        Json schedule = Json::object();
        schedule["kind"] = "daily";
        // The anchor and nextRunAt are daysBehind days before now, plus 1 ms. With 365 days the
        // daily occurrences fall at now − 365 d + 1 ms through now − 1 d + 1 ms: 365 of them by
        // runAt, while the next one, now + 1 ms, is after it.
        schedule["anchor"] = ledger::formatIsoInstant(c.now - daysBehind * kDayMs + 1);
        std::vector<ledger::RecurringRule> rules;
        // The rules' insert statements are collected and written in one batch.
        db::StatementList batch;
        for (int i = 0; i < ruleCount; ++i) {
            ledger::RecurringRule r;
            r.id = db.newId();
            r.bookId = bookId;
            r.templateText = ledger::recurrenceTemplateToJson(t).dump();
            r.scheduleText = schedule.dump();
            r.nextRunAt = c.now - daysBehind * kDayMs + 1;
            r.createdAt = r.updatedAt = c.now;
            r.hlc = c.hlc;
            r.deviceId = kDeviceId;
            ledger::append(batch, ledger::recurringRuleInsertStatements(db, c, r));
            rules.push_back(std::move(r));
        }
        db.batch(batch);
        return {bookId, std::move(rules)};
    }
};

void BM_RecurringMaterialize_ours(benchmark::State& state) {
    RuleLedger l;
    std::int64_t created = 0;
    for (auto _ : state) {
        // Timing is paused while the fresh book is built, so each iteration times only the run
        // over its own untouched rules.
        state.PauseTiming();
        const auto book = l.freshBook();
        state.ResumeTiming();
        created += ledger::materializeDueRecurrences(l.db, l.ctx(), book.first, l.runAt).created;
    }
    // Every iteration must create kRules × 365 operations; any other total marks the figure as an
    // error.
    if (created != state.iterations() * kRules * 365) {
        state.SkipWithError("not every occurrence was made");
    }
    state.SetItemsProcessed(created);
}

void BM_RecurringMaterialize_oneRule750(benchmark::State& state) {
    RuleLedger l;
    std::int64_t created = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // 1 000 due days is more than the per-run bound, so each run must stop at exactly
        // kMaxOccurrencesPerRun.
        const auto book = l.freshBook(1, 1000);
        state.ResumeTiming();
        created += ledger::materializeDueRecurrences(l.db, l.ctx(), book.first, l.runAt).created;
    }
    if (created != state.iterations() * ledger::kMaxOccurrencesPerRun) {
        state.SkipWithError("the run did not stop at its bound");
    }
    state.SetItemsProcessed(created);
}

// A business book with an account and a client; every iteration plans 36 months ahead.
void BM_PlannedSeries36(benchmark::State& state) {
    RuleLedger l;
    auto c = l.ctx();
    const std::string bookId = l.db.newId();
    l.db.run(
        "INSERT INTO book (id, name, kind, default_currency, created_at, updated_at, hlc, "
        "device_id) VALUES (?, 'ООО', 'business', 'RUB', ?, ?, ?, ?)",
        {bookId, c.now, c.now, c.hlc, std::string(kDeviceId)});
    ledger::NewPlannedSeries input;
    input.bookId = bookId;
    input.base.kind = "income";
    input.base.amountMinor = 5'000'000;
    input.base.accountId = ledger::createAccount(l.db, l.ctx(), {bookId, "Счёт", "bank", "RUB"}).id;
    ledger::NewCounterparty client;
    client.bookId = bookId;
    client.name = "Клиент";
    input.base.counterpartyId = ledger::createCounterparty(l.db, l.ctx(), client).id;
    input.base.description = "Абонентское обслуживание";
    input.base.expectedAt = c.now;
    // until is 35 × 31 = 1 085 days ahead: 35 months never take that long and 36 months always
    // take longer, so a monthly series from expectedAt holds the 36 plans checked below.
    input.until = c.now + 35 * 31 * kDayMs;
    std::int64_t created = 0;
    for (auto _ : state) {
        // Every iteration adds a new series to the same book, so the book grows across iterations.
        created += static_cast<std::int64_t>(
            ledger::createPlannedRecurrence(l.db, l.ctx(), input).plans.size());
    }
    if (created != state.iterations() * 36) {
        state.SkipWithError("the series is not 36 plans long");
    }
    state.SetItemsProcessed(created);
}

// The same operations as plain INSERTs of whole rows in one batch: no occurrence walk,
// no id look-up, no events or field clocks, no run positions.
void BM_RecurringMaterialize_baseline(benchmark::State& state) {
    RuleLedger l;
    std::int64_t created = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto book = l.freshBook();
        state.ResumeTiming();
        auto c = l.ctx();
        db::StatementList batch;
        // Each rule's template is parsed once; its 365 rows are then built directly at nextRunAt
        // plus k days.
        for (const auto& rule : book.second) {
            const auto templ = ledger::readRecurrenceTemplate(Json::parse(rule.templateText));
            for (int k = 0; k < 365; ++k) {
                auto row = ledger::occurrenceRow(l.db, c, rule, templ, rule.nextRunAt + k * kDayMs);
                // Only the first statement transactionInsertStatements returns for each row goes
                // into the batch.
                batch.push_back(ledger::transactionInsertStatements(l.db, c, row).front());
            }
        }
        l.db.batch(batch);
        // One statement per operation, so created grows by 3 650 per iteration.
        created += static_cast<std::int64_t>(batch.size());
    }
    state.SetItemsProcessed(created);
}

// ---- receivables

struct PlanLedger {
    std::filesystem::path dir;
    std::shared_ptr<host::SqlBridge> bridge;
    std::unique_ptr<db::Db> db;
    std::string bookId;
};

// Every third plan half closed by a payment made just before it.
void addPlanLinks(const db::Db& db, const std::string& bookId) {
    // Links each plan whose rowid is a multiple of 3 to the latest completed operation before it,
    // for half the amount plus one. A plan of 1 000 gets 501 and keeps 499 open. A plan of 1 gets
    // 1 and keeps 0, which the receivables query drops.
    db.run(
        "INSERT INTO planned_transaction_link (id, planned_transaction_id, actual_transaction_id, "
        "amount_minor, created_at, updated_at, hlc, device_id) "
        "SELECT lower(hex(randomblob(16))), p.id, "
        "(SELECT a.id FROM \"transaction\" a WHERE a.book_id = p.book_id AND a.deleted_at IS NULL "
        "AND a.status = 'completed' AND a.occurred_at < p.occurred_at ORDER BY a.occurred_at DESC "
        "LIMIT 1), abs(p.amount_minor) / 2 + 1, 0, 0, 'h', 'd' "
        "FROM \"transaction\" p WHERE p.book_id = ? AND p.status = 'planned' AND p.rowid % 3 = 0",
        {bookId});
    // Not analysed, as a user's book is not.
}

// Cached per size for the process and on disk across runs. The marker is written only after
// generation and linking finish, so a folder without it is wiped and built again. The marker also
// holds the book id that later runs read back.
PlanLedger& planLedger(std::int64_t operations) {
    static std::map<std::int64_t, std::unique_ptr<PlanLedger>> cache;
    auto& slot = cache[operations];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<PlanLedger>();
    slot->dir = std::filesystem::temp_directory_path() /
                ("zorvik-bench-plans-" + std::to_string(operations));
    const auto marker = slot->dir / "generated.txt";
    const bool fresh = !std::filesystem::exists(marker);
    if (fresh) {
        std::filesystem::remove_all(slot->dir);
        std::filesystem::create_directories(slot->dir);
    }
    slot->bridge = makeBridge(slot->dir);
    // The database is loaded for both a fresh and a reused folder; only a fresh one is generated
    // into.
    slot->db = std::make_unique<db::Db>(slot->bridge, slot->bridge->load(db::kDatabaseUrl));
    if (fresh) {
        bench::LedgerShape shape;
        shape.operations = operations;
        // With counterpartyEvery 2, every plan has a counterparty.
        shape.plannedEvery = 10;  // with counterpartyEvery 2, every plan has a counterparty
        shape.counterparties = 1000;
        slot->bookId = bench::generateLedger(*slot->db, shape).bookId;
        addPlanLinks(*slot->db, slot->bookId);
        std::ofstream(marker) << slot->bookId << "\n";
    } else {
        // A reused folder gets its book id from the marker's first line.
        std::ifstream(marker) >> slot->bookId;
    }
    return *slot;
}

// The repository's statement, as text, for the raw run.
constexpr const char* kReceivablesSql =
    "SELECT counterparty_id, "
    "sum(CASE WHEN kind = 'income' THEN remaining ELSE 0 END), "
    "sum(CASE WHEN kind = 'expense' THEN remaining ELSE 0 END) "
    "FROM (SELECT t.counterparty_id, t.kind, abs(t.amount_minor) - "
    "(SELECT coalesce(sum(l.amount_minor), 0) FROM planned_transaction_link l "
    "JOIN \"transaction\" a ON a.id = l.actual_transaction_id AND a.deleted_at IS NULL "
    "WHERE l.planned_transaction_id = t.id AND l.deleted_at IS NULL) AS remaining "
    "FROM \"transaction\" t WHERE t.book_id = ? AND t.status = 'planned' "
    "AND t.deleted_at IS NULL AND t.counterparty_id IS NOT NULL "
    "AND t.kind IN ('income', 'expense')) WHERE remaining > 0 "
    "GROUP BY counterparty_id ORDER BY counterparty_id";

// Runs the receivables statement through raw sqlite3 on a read-only connection, prepared once in
// the constructor and reused by every run. Copying is deleted so that the handles are finalised
// and closed exactly once.
class RawReceivables {
  public:
    explicit RawReceivables(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db_, kReceivablesSql, -1, &stmt_, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("raw sqlite3: ") + sqlite3_errmsg(db_));
        }
    }
    ~RawReceivables() {
        sqlite3_finalize(stmt_);
        sqlite3_close(db_);
    }
    RawReceivables(const RawReceivables&) = delete;
    RawReceivables& operator=(const RawReceivables&) = delete;

    std::vector<ledger::CounterpartyReceivables> run(const std::string& bookId) {
        // Reset before binding, so the statement stepped by the previous run starts over.
        sqlite3_reset(stmt_);
        // SQLITE_TRANSIENT makes SQLite copy the id, so the string need not outlive the call.
        sqlite3_bind_text(stmt_, 1, bookId.c_str(), static_cast<int>(bookId.size()),
                          SQLITE_TRANSIENT);
        std::vector<ledger::CounterpartyReceivables> out;
        // Column 0 is counterparty_id, which the statement's IS NOT NULL condition keeps from
        // being empty.
        while (sqlite3_step(stmt_) == SQLITE_ROW) {
            out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(stmt_, 0)),
                           sqlite3_column_int64(stmt_, 1), sqlite3_column_int64(stmt_, 2)});
        }
        return out;
    }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

void receivablesOurs(benchmark::State& state, std::int64_t operations) {
    PlanLedger& l = planLedger(operations);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ledger::getReceivablesByCounterparty(*l.db, l.bookId).size());
    }
}

void receivablesRaw(benchmark::State& state, std::int64_t operations) {
    PlanLedger& l = planLedger(operations);
    RawReceivables raw(l.dir / "zorvik.sqlite");
    // Before timing, the raw rows and the repository's rows are compared by count only; a mismatch
    // skips the figure with an error.
    if (raw.run(l.bookId).size() != ledger::getReceivablesByCounterparty(*l.db, l.bookId).size()) {
        state.SkipWithError("raw and repository rows differ");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(l.bookId).size());
    }
}

[[maybe_unused]] const bool registered = [] {
    benchmark::RegisterBenchmark("recurring_materialize/10_rules_year_behind/ours",
                                 BM_RecurringMaterialize_ours)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("recurring_materialize/10_rules_year_behind/baseline",
                                 BM_RecurringMaterialize_baseline)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("recurring_materialize/1_rule_750",
                                 BM_RecurringMaterialize_oneRule750)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("planned_series/36_months", BM_PlannedSeries36)
        ->Unit(benchmark::kMillisecond);
    // Both sizes share the receivables/N prefix, so /ours and /baseline pair up in the ratio
    // table.
    for (std::int64_t n : {std::int64_t{10'000}, std::int64_t{1'000'000}}) {
        const std::string size = std::to_string(n);
        benchmark::RegisterBenchmark(("receivables/" + size + "/ours").c_str(), receivablesOurs, n)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("receivables/" + size + "/baseline").c_str(), receivablesRaw,
                                     n)
            ->Unit(benchmark::kMillisecond);
    }
    // Returning true runs these registrations as the initialiser of a namespace constant, before
    // main.
    return true;
}();

}  // namespace
