// The query handle every repository writes through: statements with positional `?`
// parameters sent to the host's SQL bridge, plus the atomic batch executor, the
// clock and the id generator of the store.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "db/clock.h"
#include "db/ids.h"
#include "host/sql_bridge.h"
#include "host/sql_value.h"

namespace zorvik::db {

// One statement of an all-or-nothing group.
struct SqlStatement {
    std::string sql;
    host::SqlValues params;
    // Set on a guard only (see guardStatement): raises the error its refusal stands for.
    std::function<void(const std::string&)> refuse;
};
using StatementList = std::vector<SqlStatement>;

// The rows a write was built from changed before its batch took the write lock (another
// program wrote the same rows): nothing was written; retryOnConflict builds it again.
ZORVIK_DEFINE_ERROR(WriteConflictError, Error);

// A check run inside the batch, under its write lock: `sql` is a query that gives one row
// holding the refusal's text when the batch must not be written, and no row otherwise.
// The batch is then rolled back and the text raised as E.
template <class E>
SqlStatement guardStatement(std::string sql, host::SqlValues params) {
    return {std::move(sql), std::move(params), [](const std::string& why) { throw E(why); }};
}

// A guard that the rows read before the batch are still as read: `sql` gives a row when
// they are not. The refusal is a WriteConflictError.
inline SqlStatement unchangedGuard(std::string sql, host::SqlValues params) {
    return guardStatement<WriteConflictError>(std::move(sql), std::move(params));
}

// Runs `attempt` (reads, checks, one batch) and runs it again from fresh reads while its
// batch is refused as a conflict; a few rounds, since every refusal means another write
// has committed. The last conflict is raised with a text for the user.
template <class F>
auto retryOnConflict(F&& attempt) -> decltype(attempt()) {
    constexpr int kRounds = 5;
    for (int round = 1;; ++round) {
        try {
            return attempt();
        } catch (const WriteConflictError&) {
            if (round == kRounds) {
                throw WriteConflictError(
                    "Данные изменились во время записи: в эту книгу одновременно пишет другая "
                    "программа. Ничего не сохранено, повторите действие.");
            }
        }
    }
}

class Db {
  public:
    Db(std::shared_ptr<host::SqlBridge> bridge, std::string url, NowFn clock = systemClock(),
       std::shared_ptr<IdGenerator> ids = nullptr);

    // A writing statement without RETURNING (bridge `execute`); each commits on its own.
    host::ExecResult run(const std::string& sql, const host::SqlValues& params = {}) const;
    // Any statement that returns rows, INSERT … RETURNING included (bridge `select`).
    host::ResultSet all(const std::string& sql, const host::SqlValues& params = {}) const;
    // The first row, or nothing.
    std::optional<host::SqlValues> get(const std::string& sql,
                                       const host::SqlValues& params = {}) const;
    // Runs the list as one atomic bridge batch, in order; a failure leaves the database
    // unchanged and is raised. An empty list makes no bridge call at all.
    void batch(const StatementList& statements) const;

    std::int64_t now() const { return clock_(); }
    std::string newId() const { return ids_->next(); }

    const NowFn& clock() const { return clock_; }
    IdGenerator& ids() const { return *ids_; }
    const std::shared_ptr<IdGenerator>& idsPtr() const { return ids_; }
    host::SqlBridge& bridge() const { return *bridge_; }
    const std::shared_ptr<host::SqlBridge>& bridgePtr() const { return bridge_; }
    const std::string& url() const { return url_; }

  private:
    std::shared_ptr<host::SqlBridge> bridge_;
    std::string url_;
    NowFn clock_;
    std::shared_ptr<IdGenerator> ids_;
};

// "?, ?, ?" for `count` parameters.
std::string placeholders(std::size_t count);
// "(?, ?), (?, ?)" for `rows` rows of `columns` parameters.
std::string placeholderRows(std::size_t rows, std::size_t columns);
// A table or column name quoted for SQL ("transaction" must always be quoted).
std::string quoteIdent(std::string_view name);

}  // namespace zorvik::db
