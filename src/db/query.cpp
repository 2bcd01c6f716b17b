/*
 * Db forwards each statement to the SQL bridge with its stored URL: run executes, all selects, and
 * get takes the first row of all. batch turns the statement list into a bridge batch. When a guard
 * refuses, its refuse callback raises the error type the guard was built with. Free helpers build
 * placeholder lists and quote identifiers.
 */
#include "db/query.h"

#include "base/error.h"

namespace zorvik::db {

Db::Db(std::shared_ptr<host::SqlBridge> bridge, std::string url, NowFn clock,
       std::shared_ptr<IdGenerator> ids)
    : bridge_(std::move(bridge)),
      url_(std::move(url)),
      clock_(std::move(clock)),
      ids_(std::move(ids)) {
    if (!bridge_) {
        throw Error("Db: no SQL bridge");
    }
    // A null clock or id generator is replaced by a default. The id generator is built on the
    // resolved clock, so both share one time source.
    if (!clock_) {
        clock_ = systemClock();
    }
    if (!ids_) {
        ids_ = std::make_shared<IdGenerator>(clock_);
    }
}

host::ExecResult Db::run(const std::string& sql, const host::SqlValues& params) const {
    return bridge_->execute(url_, sql, params);
}

host::ResultSet Db::all(const std::string& sql, const host::SqlValues& params) const {
    return bridge_->select(url_, sql, params);
}

std::optional<host::SqlValues> Db::get(const std::string& sql,
                                       const host::SqlValues& params) const {
    host::ResultSet rs = all(sql, params);
    if (rs.rows.empty()) {
        return std::nullopt;
    }
    return std::move(rs.rows.front());
}

void Db::batch(const StatementList& statements) const {
    if (statements.empty()) {
        return;
    }
    std::vector<host::BatchStatement> batch;
    batch.reserve(statements.size());
    for (const auto& s : statements) {
        // The third field says only whether the statement carries a refuse callback, that is,
        // whether it is a guard.
        batch.push_back({s.sql, s.params, static_cast<bool>(s.refuse)});
    }
    try {
        bridge_->executeBatch(url_, batch);
    } catch (const host::SqlGuardRefusal& refusal) {
        // refusal.index() is the failing statement's position, and at() throws if it is out of
        // range. The guard's callback throws its own error, so the rethrow below runs only without
        // a callback or when the callback returns.
        const auto& guard = statements.at(refusal.index());
        if (guard.refuse) {
            guard.refuse(refusal.what());
        }
        throw;
    }
}

std::string placeholders(std::size_t count) {
    std::string out;
    out.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        // A count of 3 gives "?, ?, ?"; zero gives an empty string.
        out += i == 0 ? "?" : ", ?";
    }
    return out;
}

std::string placeholderRows(std::size_t rows, std::size_t columns) {
    // Two rows of two columns give "(?, ?), (?, ?)".
    std::string row = "(" + placeholders(columns) + ")";
    std::string out;
    out.reserve(rows * (row.size() + 2));
    for (std::size_t i = 0; i < rows; ++i) {
        if (i > 0)
            out += ", ";
        out += row;
    }
    return out;
}

std::string quoteIdent(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        // Each embedded double quote is doubled, so a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace zorvik::db
