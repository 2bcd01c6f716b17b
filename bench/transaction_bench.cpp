// Operations: createTransaction (row, event and field clocks in one batch) against plain
// inserts of the same rows; and every read the screens make — the first list page, the
// count, with and without a search text, and the aggregates — on generated books.
//
// The read cases run at 10 000 and 1 000 000 operations. The 1M book is generated once
// into the temp folder (zorvik-bench-tx-1000000/, several minutes the first time) and
// reused by later runs; delete the folder after changing the generator. To run only the
// small cases: zorvik-bench --benchmark_filter='BM_Tx.*/10000$'; only the operations
// benches at 1M: --benchmark_filter='BM_Tx.*/1000000$'.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "bench/ledger_generator.h"
#include "db/hlc.h"
#include "db/migrations.h"
#include "db/query.h"
#include "db/write_context.h"
#include "host/sql_bridge.h"
#include "ledger/account.h"
#include "ledger/currency.h"
#include "ledger/transaction.h"
#include "ledger/transaction_aggregates.h"
#include "ledger/transaction_query.h"

namespace {

using namespace zorvik;
using bench::ScratchDir;

constexpr const char* kDeviceId = "018bcfe5-6800-7abc-9def-0123456789ab";
constexpr std::int64_t kMonthMs = 30LL * 86'400'000;

std::shared_ptr<host::SqlBridge> makeBridge(const std::filesystem::path& dir) {
    auto bridge = std::make_shared<host::SqlBridge>(dir);
    bridge->registerMigrations(db::kDatabaseUrl, db::zorvikMigrations());
    return bridge;
}

// ---- writes

struct WriteLedger {
    ScratchDir dir;
    std::shared_ptr<host::SqlBridge> bridge = makeBridge(dir.path());
    db::Db db{bridge, bridge->load(db::kDatabaseUrl)};
    db::HybridLogicalClock clock{kDeviceId};
    std::string bookId;
    std::string accountId;

    WriteLedger() {
        auto ctx0 = ctx();
        ledger::ensureSeedCurrencies(db, ctx0);
        bookId = db.newId();
        db.run(
            "INSERT INTO book (id, name, kind, default_currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, 'Личная', 'personal', 'RUB', ?, ?, ?, ?)",
            {bookId, ctx0.now, ctx0.now, ctx0.hlc, std::string(kDeviceId)});
        accountId = ledger::createAccount(db, ctx(), {bookId, "Карта", "card", "RUB"}).id;
    }

    db::WriteContext ctx() {
        return db::makeWriteContext(kDeviceId, std::nullopt, db.clock(), clock);
    }

    ledger::NewTransaction input(std::int64_t i) const {
        ledger::NewTransaction in;
        in.bookId = bookId;
        in.accountId = accountId;
        in.kind = "expense";
        in.amountMinor = 15'000 + i;
        in.occurredAt = 1'700'000'000'000 + i * 60'000;
        in.description = "Кофе с собой";
        return in;
    }
};

void BM_TxCreate_ours(benchmark::State& state) {
    WriteLedger l;
    std::int64_t i = 0;
    for (auto _ : state) {
        ledger::createTransaction(l.db, l.ctx(), l.input(i++));
    }
    state.SetItemsProcessed(state.iterations());
}

// The same row as one plain INSERT: no validation, no event, no field clocks.
void BM_TxCreate_baseline(benchmark::State& state) {
    WriteLedger l;
    std::int64_t i = 0;
    for (auto _ : state) {
        auto ctx = l.ctx();
        auto in = l.input(i++);
        ledger::Transaction row = ledger::newTransactionRow(l.db, ctx);
        row.bookId = in.bookId;
        row.accountId = in.accountId;
        row.kind = in.kind;
        row.amountMinor = -in.amountMinor;
        row.currency = "RUB";
        row.occurredAt = in.occurredAt;
        row.description = in.description;
        auto statements = ledger::transactionInsertStatements(l.db, ctx, row);
        l.db.run(statements.front().sql, statements.front().params);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TxCreate_ours);
BENCHMARK(BM_TxCreate_baseline);

// ---- reads on a generated book

struct ReadLedger {
    std::shared_ptr<host::SqlBridge> bridge;
    std::unique_ptr<db::Db> db;
    bench::GeneratedLedger gen;
    std::int64_t lastOccurredAt = 0;
};

// One generated book per size, kept in the temp folder between runs (the marker file
// holds the book id and is written only after generation finished).
ReadLedger& readLedger(std::int64_t operations) {
    static std::map<std::int64_t, std::unique_ptr<ReadLedger>> cache;
    auto& slot = cache[operations];
    if (slot) {
        return *slot;
    }
    slot = std::make_unique<ReadLedger>();
    auto dir =
        std::filesystem::temp_directory_path() / ("zorvik-bench-tx-" + std::to_string(operations));
    auto marker = dir / "generated.txt";
    bench::LedgerShape shape;
    shape.operations = operations;
    if (!std::filesystem::exists(marker)) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        slot->bridge = makeBridge(dir);
        slot->db = std::make_unique<db::Db>(slot->bridge, slot->bridge->load(db::kDatabaseUrl));
        slot->gen = bench::generateLedger(*slot->db, shape);
        std::ofstream out(marker);
        out << slot->gen.bookId << "\n";
        for (const auto& id : slot->gen.categoryIds) {
            out << id << "\n";
        }
    } else {
        slot->bridge = makeBridge(dir);
        slot->db = std::make_unique<db::Db>(slot->bridge, slot->bridge->load(db::kDatabaseUrl));
        std::ifstream in(marker);
        std::getline(in, slot->gen.bookId);
        std::string line;
        while (std::getline(in, line)) {
            slot->gen.categoryIds.push_back(line);
        }
        slot->gen.operations = operations;
    }
    slot->lastOccurredAt = shape.firstOccurredAt + shape.stepMs * operations;
    return *slot;
}

ledger::TransactionFilter firstPage(const ReadLedger& l) {
    ledger::TransactionFilter f;
    f.bookId = l.gen.bookId;
    f.limit = ledger::kTransactionPageSize;
    return f;
}

// A word the generator puts into some descriptions, and one that matches nothing (the
// worst case: every row is looked at).
constexpr const char* kSearchCommon = "кофе";
constexpr const char* kSearchNone = "несуществующее";

template <typename F>
void runRead(benchmark::State& state, F&& f) {
    ReadLedger& l = readLedger(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(l));
    }
}

void BM_TxListFirstPage(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) { return ledger::listTransactions(*l.db, firstPage(l)).size(); });
}
void BM_TxListFirstPageSearch(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) {
        auto f = firstPage(l);
        f.search = kSearchCommon;
        return ledger::listTransactions(*l.db, f).size();
    });
}
void BM_TxListFirstPageSearchNoMatch(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) {
        auto f = firstPage(l);
        f.search = kSearchNone;
        return ledger::listTransactions(*l.db, f).size();
    });
}
void BM_TxListFirstPageCategory(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) {
        auto f = firstPage(l);
        f.categoryIds = ledger::categoryFilterIds(*l.db, l.gen.bookId, l.gen.categoryIds.front());
        return ledger::listTransactions(*l.db, f).size();
    });
}
void BM_TxListSecondPage(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) {
        auto f = firstPage(l);
        static std::optional<ledger::TransactionCursor> cursor;
        if (!cursor) {
            cursor = ledger::cursorAfter(ledger::listTransactions(*l.db, f));
        }
        f.cursor = cursor;
        return ledger::listTransactions(*l.db, f).size();
    });
}
void BM_TxCount(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) { return ledger::countTransactions(*l.db, firstPage(l)); });
}
void BM_TxCountMonth(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) {
        auto f = firstPage(l);
        f.fromAt = l.lastOccurredAt - kMonthMs;
        f.toAt = l.lastOccurredAt;
        return ledger::countTransactions(*l.db, f);
    });
}
void BM_TxCountSearch(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) {
        auto f = firstPage(l);
        f.search = kSearchCommon;
        return ledger::countTransactions(*l.db, f);
    });
}
void BM_TxCountSearchMonth(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) {
        auto f = firstPage(l);
        f.search = kSearchCommon;
        f.fromAt = l.lastOccurredAt - kMonthMs;
        f.toAt = l.lastOccurredAt;
        return ledger::countTransactions(*l.db, f);
    });
}
void BM_TxSumBalancesByAccount(benchmark::State& s) {
    runRead(s,
            [](ReadLedger& l) { return ledger::sumBalancesByAccount(*l.db, l.gen.bookId).size(); });
}
void BM_TxCountCompleted(benchmark::State& s) {
    runRead(s,
            [](ReadLedger& l) { return ledger::countCompletedTransactions(*l.db, l.gen.bookId); });
}
void BM_TxSumByCategoryMonth(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) {
        return ledger::sumByCategory(*l.db, l.gen.bookId,
                                     {l.lastOccurredAt - kMonthMs, l.lastOccurredAt})
            .size();
    });
}
void BM_TxSumByCategoryAll(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) { return ledger::sumByCategory(*l.db, l.gen.bookId).size(); });
}
void BM_TxLastUsedByCategory(benchmark::State& s) {
    runRead(s,
            [](ReadLedger& l) { return ledger::lastUsedByCategory(*l.db, l.gen.bookId).size(); });
}
void BM_TxLastUsedByCounterparty(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) {
        return ledger::lastUsedByCounterparty(*l.db, l.gen.bookId).size();
    });
}
void BM_TxSumByCounterpartyAll(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) { return ledger::sumByCounterparty(*l.db, l.gen.bookId).size(); });
}
void BM_TxTotalsMonth(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) {
        return ledger::totalsExcludingTransfers(*l.db, l.gen.bookId,
                                                {l.lastOccurredAt - kMonthMs, l.lastOccurredAt})
            .count;
    });
}
void BM_TxLastMonthsTotals12(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) {
        return ledger::lastMonthsTotals(*l.db, l.gen.bookId, 12, l.lastOccurredAt).size();
    });
}
void BM_TxBucketDaysMonth(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) {
        return ledger::bucketTotals(*l.db, l.gen.bookId, ledger::BucketUnit::Day,
                                    l.lastOccurredAt - kMonthMs, l.lastOccurredAt)
            .size();
    });
}
void BM_TxExpenseByWeekdayMonth(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) {
        return ledger::expenseByWeekday(*l.db, l.gen.bookId,
                                        {l.lastOccurredAt - kMonthMs, l.lastOccurredAt})[0]
            .sumAbsMinor;
    });
}
void BM_TxCountByActorAll(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) { return ledger::countByActor(*l.db, l.gen.bookId).size(); });
}
void BM_TxOperationYears(benchmark::State& s) {
    runRead(s, [](ReadLedger& l) { return ledger::operationYears(*l.db, l.gen.bookId).size(); });
}

#define TX_READ(fn) BENCHMARK(fn)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)
TX_READ(BM_TxListFirstPage);
TX_READ(BM_TxListSecondPage);
TX_READ(BM_TxListFirstPageSearch);
TX_READ(BM_TxListFirstPageSearchNoMatch);
TX_READ(BM_TxListFirstPageCategory);
TX_READ(BM_TxCount);
TX_READ(BM_TxCountMonth);
TX_READ(BM_TxCountSearch);
TX_READ(BM_TxCountSearchMonth);
TX_READ(BM_TxSumBalancesByAccount);
TX_READ(BM_TxCountCompleted);
TX_READ(BM_TxSumByCategoryMonth);
TX_READ(BM_TxSumByCategoryAll);
TX_READ(BM_TxLastUsedByCategory);
TX_READ(BM_TxLastUsedByCounterparty);
TX_READ(BM_TxSumByCounterpartyAll);
TX_READ(BM_TxTotalsMonth);
TX_READ(BM_TxLastMonthsTotals12);
TX_READ(BM_TxBucketDaysMonth);
TX_READ(BM_TxExpenseByWeekdayMonth);
TX_READ(BM_TxCountByActorAll);
TX_READ(BM_TxOperationYears);

}  // namespace
