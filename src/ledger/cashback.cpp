/*
 * Stores per-book cashback rules. Validation helpers check the percentage, target, period, limit
 * and account before any write. Create, update and delete each build the row statement plus its
 * sync-event statements and run them together in one db.batch. kRuleFields maps columns both to
 * CashbackRule and to JSON, and every read goes through kSelectColumns and ruleFromRow. Get and
 * list hide soft-deleted rows, and deleting an absent or deleted rule does nothing.
 */
#include "ledger/cashback.h"

#include <charconv>
#include <cmath>

#include "db/change_log.h"
#include "db/write_context.h"
#include "host/sql_value.h"
#include "ledger/account.h"
#include "ledger/counterparty.h"
#include "ledger/record_fields.h"
#include "ledger/row_values.h"
#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

using host::asInt;
using host::asOptInt;
using host::asOptText;
using host::asText;

// Also used as the entity name in every sync event of this file.
constexpr const char* kTable = "cashback_rule";

// The rule row: its columns, reader and JSON names. The table's check keeps exactly one
// of `category` and `counterparty_id` set, and `category` is read first.
constexpr auto kRuleFields = joinFields(
    std::array<RecordField<CashbackRule>, 9>{{
        field<&CashbackRule::id>("id"),
        field<&CashbackRule::bookId>("book_id"),
        field<&CashbackRule::accountId>("account_id"),
        {"category",
         [](CashbackRule& r, const host::SqlValue& v) {
             // A null category marks the target as a counterparty with an empty id, which the
             // counterparty_id reader then fills. That reader depends on this one running first.
             auto category = asOptText(v);
             r.target = category ? CashbackTarget::forCategory(*category)
                                 : CashbackTarget::forCounterparty("");
         },
         [](const CashbackRule& r) {
             // Together with the counterparty_id writer, this ensures exactly one of the two JSON
             // values is non-null.
             return r.target.kind == CashbackTarget::Kind::Category ? Json(r.target.category)
                                                                    : Json(nullptr);
         }},
        {"counterparty_id",
         [](CashbackRule& r, const host::SqlValue& v) {
             // If the category column was set, any counterparty_id value is ignored.
             if (r.target.kind == CashbackTarget::Kind::Counterparty) {
                 r.target.counterpartyId = asOptText(v).value_or("");
             }
         },
         [](const CashbackRule& r) {
             return r.target.kind == CashbackTarget::Kind::Category ? Json(nullptr)
                                                                    : Json(r.target.counterpartyId);
         }},
        field<&CashbackRule::pct>("pct"),
        {"period_kind",
         [](CashbackRule& r, const host::SqlValue& v) {
             // An unrecognised stored kind is read as Month rather than failing the read.
             r.periodKind = parseCashbackPeriodKind(asText(v)).value_or(CashbackPeriodKind::Month);
         },
         [](const CashbackRule& r) {
             return Json(std::string(cashbackPeriodKindName(r.periodKind)));
         }},
        field<&CashbackRule::periodUntil>("period_until"),
        field<&CashbackRule::monthlyLimitMinor>("monthly_limit_minor"),
    }},
    stampFields<CashbackRule>());
static_assert(fieldsCoverTable(kRuleFields, db::kCashbackRuleColumns));
// Ends with a space so that callers can append "WHERE …" directly.
const std::string kSelectColumns =
    std::string("SELECT ") + columnList<kRuleFields>() + " FROM cashback_rule ";

CashbackRule ruleFromRow(const host::SqlValues& row) {
    return readRecord(kRuleFields, row);
}

// Returns soft-deleted rows as well; each caller decides what deletedAt means for it.
std::optional<CashbackRule> findRule(const db::Db& db, const std::string& id) {
    auto row = db.get(std::string(kSelectColumns) + "WHERE id = ?", {id});
    if (!row) {
        return std::nullopt;
    }
    return ruleFromRow(*row);
}

void requirePct(double pct) {
    // NaN fails the isfinite test. Both bounds are inclusive: 0 and 100 pass, 100.5 is refused,
    // and the message prints the value as it was given, for example "NaN".
    if (!std::isfinite(pct) || pct < 0 || pct > 100) {
        throw InvalidCashbackPctError("Процент кешбэка должен быть в диапазоне 0–100 (получено " +
                                      formatCashbackPctNumber(pct) + ").");
    }
}

// A category is trimmed but keeps its case, so " Food " is stored as "Food". A counterparty must
// exist, be live and belong to this book; otherwise it is reported as not found.
CashbackTarget requireTarget(const db::Db& db, const std::string& bookId,
                             const CashbackTarget& target) {
    if (target.kind == CashbackTarget::Kind::Category) {
        std::string name(trimText(target.category));
        if (name.empty()) {
            throw InvalidCashbackCategoryError("Категория кешбэка не может быть пустой.");
        }
        return CashbackTarget::forCategory(std::move(name));
    }
    if (target.counterpartyId.empty()) {
        throw InvalidCashbackCounterpartyError("Контрагент для кешбэка обязателен.");
    }
    // An id the book does not hold live would be refused by the store's key or kept
    // pointing at nothing.
    auto cp = findCounterparty(db, target.counterpartyId);
    if (!cp || cp->deletedAt || cp->bookId != bookId) {
        throw CounterpartyNotFoundError("Контрагент " + target.counterpartyId + " не найден.");
    }
    return target;
}

// An account in another book gets the same not-found error as a missing one.
void requireAccountInBook(const db::Db& db, const std::string& bookId,
                          const std::string& accountId) {
    auto account = getAccount(db, accountId);
    if (!account || account->bookId != bookId) {
        throw AccountNotFoundError("Счёт " + accountId + " не найден.");
    }
}

[[noreturn]] void throwMissingUntil() {
    throw InvalidCashbackPeriodError("periodUntil обязателен при periodKind === \"until\".");
}

// An absent limit passes; 0 or a negative value is refused.
void requireLimit(const std::optional<std::int64_t>& limit) {
    if (limit && *limit <= 0) {
        throw InvalidCashbackLimitError("Месячный лимит должен быть > 0 (получено " +
                                        std::to_string(*limit) + ").");
    }
}

// This helper and counterpartyValue fill exactly one of the two columns and leave the other null,
// matching the table's check.
host::SqlValue categoryValue(const CashbackTarget& t) {
    return t.kind == CashbackTarget::Kind::Category ? host::SqlValue(t.category)
                                                    : host::SqlValue(host::SqlNull{});
}

host::SqlValue counterpartyValue(const CashbackTarget& t) {
    return t.kind == CashbackTarget::Kind::Counterparty ? host::SqlValue(t.counterpartyId)
                                                        : host::SqlValue(host::SqlNull{});
}

}  // namespace

std::string_view cashbackPeriodKindName(CashbackPeriodKind kind) {
    switch (kind) {
        case CashbackPeriodKind::Month:
            return "month";
        case CashbackPeriodKind::Until:
            return "until";
        case CashbackPeriodKind::Permanent:
            return "permanent";
    }
    // Reached only for a value outside the three enumerators.
    return "month";
}

// Only the exact lower-case names are accepted, so "Month" gives nothing.
std::optional<CashbackPeriodKind> parseCashbackPeriodKind(std::string_view name) {
    if (name == "month") {
        return CashbackPeriodKind::Month;
    }
    if (name == "until") {
        return CashbackPeriodKind::Until;
    }
    if (name == "permanent") {
        return CashbackPeriodKind::Permanent;
    }
    return std::nullopt;
}

// to_chars without a format gives the shortest text that reads back as the same double: 1.5 prints
// as "1.5" and 100.0 as "100". to_string is a fallback if that conversion fails.
std::string formatCashbackPctNumber(double pct) {
    if (std::isnan(pct)) {
        return "NaN";
    }
    if (std::isinf(pct)) {
        return pct > 0 ? "Infinity" : "-Infinity";
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, pct);
    return ec == std::errc() ? std::string(buf, end) : std::to_string(pct);
}

// " Food " and "food" give the same key, "food".
std::string cashbackCategoryKey(std::string_view name) {
    return lowerCaseText(trimText(name));
}

Json cashbackRuleToJson(const CashbackRule& r) {
    return recordToJson(kRuleFields, r);
}

// Checks run in the order percentage, target, date, limit, account. The first failure throws
// before an id is taken or anything is written.
CashbackRule createCashbackRule(const db::Db& db, const db::WriteContext& ctx,
                                const NewCashbackRule& input) {
    CashbackRule r;
    requirePct(input.pct);
    r.target = requireTarget(db, input.bookId, input.target);
    if (input.periodKind == CashbackPeriodKind::Until && !input.periodUntil) {
        throwMissingUntil();
    }
    requireLimit(input.monthlyLimitMinor);
    requireAccountInBook(db, input.bookId, input.accountId);

    r.id = db.newId();
    r.bookId = input.bookId;
    r.accountId = input.accountId;
    r.pct = input.pct;
    r.periodKind = input.periodKind;
    // A date given with Month or Permanent is dropped rather than stored.
    if (input.periodKind == CashbackPeriodKind::Until) {
        r.periodUntil = input.periodUntil;
    }
    r.monthlyLimitMinor = input.monthlyLimitMinor;
    r.createdAt = ctx.now;
    r.updatedAt = ctx.now;
    r.hlc = ctx.hlc;
    r.deviceId = ctx.deviceId;
    r.actorMemberId = ctx.actorMemberId;

    db::StatementList statements;
    statements.push_back(
        {"INSERT INTO cashback_rule (id, book_id, account_id, category, counterparty_id, pct, "
         "period_kind, period_until, monthly_limit_minor, created_at, updated_at, deleted_at, "
         "hlc, device_id, actor_member_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?)",
         {r.id, r.bookId, r.accountId, categoryValue(r.target), counterpartyValue(r.target), r.pct,
          std::string(cashbackPeriodKindName(r.periodKind)), optInt(r.periodUntil),
          optInt(r.monthlyLimitMinor), r.createdAt, r.updatedAt, r.hlc, r.deviceId,
          optText(r.actorMemberId)}});
    // The event sends the record as JSON without "id", because the id travels as the event's
    // entity id.
    Json fields = cashbackRuleToJson(r);
    fields.erase("id");
    append(statements,
           db::syncEventStatements(
               db, {r.bookId, kTable, r.id, db::SyncOp::Insert, std::move(fields)}, ctx));
    db.batch(statements);
    return r;
}

CashbackRule updateCashbackRule(const db::Db& db, const db::WriteContext& ctx,
                                const std::string& id, const CashbackRulePatch& patch) {
    // Throws when the rule is missing or already deleted.
    CashbackRule r = getCashbackRule(db, id);
    if (patch.pct) {
        requirePct(*patch.pct);
        r.pct = *patch.pct;
    }
    if (patch.target) {
        r.target = requireTarget(db, r.bookId, *patch.target);
    }
    // A patch with kind Month over a stored Until date clears that date. A patch with kind Until
    // and no date keeps the stored date. Because a row not of kind Until holds no date, that
    // second case throws unless the rule was already Until.
    if (patch.periodKind) {
        const auto stored = r.periodUntil;
        r.periodKind = *patch.periodKind;
        r.periodUntil = patch.periodUntil ? patch.periodUntil : stored;
    } else if (patch.periodUntil) {
        r.periodUntil = patch.periodUntil;
    }
    if (r.periodKind == CashbackPeriodKind::Until) {
        // The store's check would refuse the row; say what is missing instead.
        if (!r.periodUntil) {
            throwMissingUntil();
        }
    } else {
        r.periodUntil.reset();
    }
    if (patch.monthlyLimitMinor) {
        requireLimit(*patch.monthlyLimitMinor);
        r.monthlyLimitMinor = *patch.monthlyLimitMinor;
    }
    // Naming the current account again is not a move: nothing is checked and no account_id goes
    // into the event.
    const bool moves = patch.accountId && *patch.accountId != r.accountId;
    if (moves) {
        requireAccountInBook(db, r.bookId, *patch.accountId);
        r.accountId = *patch.accountId;
    }

    // The event always restates the target, percentage, period and limit, even when they are
    // unchanged.
    Json fields = Json::object();
    if (moves) {
        fields["account_id"] = r.accountId;
    }
    const bool isCategory = r.target.kind == CashbackTarget::Kind::Category;
    fields["category"] = isCategory ? Json(r.target.category) : Json(nullptr);
    fields["counterparty_id"] = isCategory ? Json(nullptr) : Json(r.target.counterpartyId);
    fields["pct"] = r.pct;
    fields["period_kind"] = std::string(cashbackPeriodKindName(r.periodKind));
    fields["period_until"] = optJson(r.periodUntil);
    fields["monthly_limit_minor"] = optJson(r.monthlyLimitMinor);
    fields.update(writeContextFields(ctx));

    db::StatementList statements;
    // account_id is always written, with its unchanged value when the rule does not move.
    statements.push_back(
        {"UPDATE cashback_rule SET account_id = ?, category = ?, counterparty_id = ?, pct = ?, "
         "period_kind = ?, period_until = ?, monthly_limit_minor = ?, updated_at = ?, hlc = ?, "
         "device_id = ?, actor_member_id = ? WHERE id = ? AND deleted_at IS NULL",
         {r.accountId, categoryValue(r.target), counterpartyValue(r.target), r.pct,
          std::string(cashbackPeriodKindName(r.periodKind)), optInt(r.periodUntil),
          optInt(r.monthlyLimitMinor), ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId),
          id}});
    append(statements, db::syncEventStatements(
                           db, {r.bookId, kTable, id, db::SyncOp::Update, std::move(fields)}, ctx));
    db.batch(statements);
    // The stamps are applied to the returned copy only after the batch succeeds; createdAt keeps
    // its stored value.
    r.updatedAt = ctx.now;
    r.hlc = ctx.hlc;
    r.deviceId = ctx.deviceId;
    r.actorMemberId = ctx.actorMemberId;
    return r;
}

// A missing or already deleted rule returns quietly, so a repeated delete emits no second event.
void deleteCashbackRule(const db::Db& db, const db::WriteContext& ctx, const std::string& id) {
    auto r = findRule(db, id);
    if (!r || r->deletedAt) {
        return;
    }
    db::StatementList statements;
    statements.push_back(
        {"UPDATE cashback_rule SET deleted_at = ?, updated_at = ?, hlc = ?, device_id = ?, "
         "actor_member_id = ? WHERE id = ? AND deleted_at IS NULL",
         {ctx.now, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), id}});
    // A delete event carries no fields; the entity id alone identifies the row.
    append(statements, db::syncEventStatements(
                           db, {r->bookId, kTable, id, db::SyncOp::Delete, std::nullopt}, ctx));
    db.batch(statements);
}

CashbackRule getCashbackRule(const db::Db& db, const std::string& id) {
    auto r = findRule(db, id);
    if (!r || r->deletedAt) {
        throw CashbackRuleNotFoundError("Кэшбек " + id + " не найден.");
    }
    return *r;
}

std::vector<CashbackRule> listCashbackRules(const db::Db& db, const std::string& bookId,
                                            const CashbackRuleFilter& filter) {
    std::string sql = std::string(kSelectColumns) + "WHERE book_id = ? AND deleted_at IS NULL";
    host::SqlValues params{bookId};
    if (filter.accountId) {
        sql += " AND account_id = ?";
        params.emplace_back(*filter.accountId);
    }
    // id breaks ties between rules created at the same moment, which keeps the order stable from
    // one call to the next.
    sql += " ORDER BY account_id, pct DESC, created_at, id";
    std::vector<CashbackRule> out;
    for (const auto& row : db.all(sql, params).rows) {
        out.push_back(ruleFromRow(row));
    }
    return out;
}

}  // namespace zorvik::ledger
