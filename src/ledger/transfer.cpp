/*
 * Creates, loads, edits and soft-deletes transfers, each made of one transfer_link row and two
 * transaction legs: the source leg booked negative and the target leg positive. Creation and
 * editing first validate accounts, amounts, rate, fee and category. They then collect every write
 * into one statement list: link row and its sync event, each leg's insert or update statements,
 * and the book-total guard. A single db.batch runs that list, so a refused check writes nothing.
 * kLinkFields is the one column mapping used for reading link rows, the column list and JSON;
 * edits go through retryOnConflict and rerun from a fresh load.
 */
#include "ledger/transfer.h"
#include "ledger/record_fields.h"
#include "ledger/row_values.h"

#include <cstdlib>

#include "db/change_log.h"
#include "host/sql_value.h"
#include "ledger/account.h"
#include "ledger/amount_limits.h"
#include "ledger/category.h"
#include "ledger/exchange_rate.h"

namespace zorvik::ledger {
namespace {

// Magnitude of a signed amount, so -500 and 500 both give 500. INT64_MIN is refused because its
// negation does not fit in int64_t and would otherwise wrap back to a negative value.
std::int64_t absAmount(std::int64_t v) {
    if (v == INT64_MIN) {
        throw TransferValidationError("Сумма перевода вне допустимого диапазона");
    }
    return v < 0 ? -v : v;
}

// The six own columns plus the shared stamp fields; readRecord, recordToJson and columnList all
// derive from this list, so a column's name and position are set only here.
constexpr auto kLinkFields =
    joinFields(std::array<RecordField<TransferLink>, 6>{{
                   field<&TransferLink::id>("id"),
                   field<&TransferLink::bookId>("book_id"),
                   field<&TransferLink::sourceTransactionId>("source_transaction_id"),
                   field<&TransferLink::targetTransactionId>("target_transaction_id"),
                   field<&TransferLink::exchangeRate>("exchange_rate"),
                   field<&TransferLink::feeMinor>("fee_minor"),
               }},
               stampFields<TransferLink>());
// Build-time check through fieldsCoverTable that this field list and db::kTransferLinkColumns
// agree.
static_assert(fieldsCoverTable(kLinkFields, db::kTransferLinkColumns));
constexpr const char* kLinkColumns = columnList<kLinkFields>();

TransferLink linkFromRow(const host::SqlValues& r) {
    return readRecord(kLinkFields, r);
}

// Returns the row whatever its deleted_at; loadTransfer checks liveness itself, while
// transferDeleteStatements and deleteTransfer also act on deleted rows. The SQL text is built once
// and reused.
std::optional<TransferLink> findLinkRow(const db::Db& db, const std::string& id) {
    static const std::string sql =
        std::string("SELECT ") + kLinkColumns + " FROM transfer_link WHERE id = ?";
    auto row = db.get(sql, {id});
    if (!row) {
        return std::nullopt;
    }
    return linkFromRow(*row);
}

const std::string kDifferentCurrencyText =
    "У счетов разная валюта — укажите сумму поступления (курс конвертации)";

// Kept apart from requireTargetAccount so the message says which side of the transfer is missing.
Account requireSourceAccount(const db::Db& db, const std::string& id) {
    auto a = getAccount(db, id);
    if (!a) {
        throw TransferValidationError("Счёт-источник не найден: " + id);
    }
    return *a;
}

Account requireTargetAccount(const db::Db& db, const std::string& id) {
    auto a = getAccount(db, id);
    if (!a) {
        throw TransferValidationError("Счёт-получатель не найден: " + id);
    }
    return *a;
}

// Between accounts of one currency a different received amount would create or destroy
// money; the fee is the link's own figure.
void requireSameAmountInOneCurrency(const Account& source, const Account& target, std::int64_t s,
                                    std::int64_t t) {
    // Only both amounts are compared, already made positive: RUB to RUB with s = 1000 and t = 990
    // throws, while s = t = 1000 passes.
    if (source.currency == target.currency && s != t) {
        throw TransferValidationError(std::string(kSameCurrencyReceivedText));
    }
}

// Both sides are checked because a received amount of zero is refused even when the sent amount is
// not.
void requireNonZero(std::int64_t s, std::int64_t t) {
    if (s == 0 || t == 0) {
        throw TransferValidationError("Сумма перевода должна быть отлична от нуля");
    }
}

// An absent rate passes; a given one must parse, but it is stored as the caller wrote it, not in
// parseRate's form.
void requireRate(const std::optional<std::string>& rate) {
    if (rate && !parseRate(*rate)) {
        throw TransferValidationError("Некорректный курс конвертации: " + *rate);
    }
}

// Zero is allowed and is what an absent fee becomes.
void requireFee(std::int64_t fee) {
    if (fee < 0) {
        throw TransferValidationError("Комиссия перевода не может быть отрицательной");
    }
}

// An absent category passes; one that exists but carries deleted_at counts as not found.
void requireCategory(const db::Db& db, const std::string& bookId,
                     const std::optional<std::string>& categoryId) {
    if (!categoryId) {
        return;
    }
    auto c = findCategory(db, bookId, *categoryId);
    if (!c || c->deletedAt) {
        throw TransferValidationError("Категория не найдена: " + *categoryId);
    }
}

// The columns of `leg` that differ from the wanted values.
TransactionColumnChanges legChanges(const Transaction& leg, const Account& account,
                                    std::int64_t amount, std::int64_t occurredAt,
                                    const std::optional<std::string>& description,
                                    const std::optional<std::string>& categoryId) {
    // Each column is compared on its own so the update names only changed columns; a leg already
    // matching every wanted value yields no changes at all.
    TransactionColumnChanges c;
    if (leg.accountId != account.id)
        c.accountId = account.id;
    if (leg.currency != account.currency)
        c.currency = account.currency;
    if (leg.amountMinor != amount)
        c.amountMinor = amount;
    if (leg.occurredAt != occurredAt)
        c.occurredAt = occurredAt;
    if (leg.description != description)
        c.description = description;
    if (leg.categoryId != categoryId)
        c.categoryId = categoryId;
    return c;
}

}  // namespace

Json transferLinkToJson(const TransferLink& l) {
    return recordToJson(kLinkFields, l);
}

Json transferToJson(const Transfer& t) {
    Json j = Json::object();
    j["link"] = transferLinkToJson(t.link);
    j["source"] = transactionToJson(t.source);
    j["target"] = transactionToJson(t.target);
    return j;
}

Transfer createTransfer(const db::Db& db, const db::WriteContext& ctx, const NewTransfer& input) {
    // Checked on the ids before any read, so a same-account request never touches the database.
    if (input.sourceAccountId == input.targetAccountId) {
        throw TransferValidationError("Перевод на тот же счёт не имеет смысла");
    }
    const Account source = requireSourceAccount(db, input.sourceAccountId);
    const Account target = requireTargetAccount(db, input.targetAccountId);
    // Both accounts must sit in the requested book; transfers across books are refused here.
    if (source.bookId != input.bookId || target.bookId != input.bookId) {
        throw TransferValidationError(
            "Cross-book перевод требует createCrossBookTransfer (ADR-0026), а не createTransfer");
    }
    Transfer out;
    // The statements are only collected here; the category check and total guard that follow can
    // still throw, and nothing is written until batch runs them all.
    db::StatementList statements = transferInsertStatements(db, ctx, source, target, input, &out);
    requireCategory(db, input.bookId, input.categoryId);
    // The gross added to the book is both magnitudes summed in __int128, so two amounts near
    // INT64_MAX cannot overflow; sending 1000 and receiving 950 adds 1950.
    guardBookGross(statements, db, input.bookId,
                   static_cast<__int128>(magnitude(out.source.amountMinor)) +
                       magnitude(out.target.amountMinor));
    db.batch(statements);
    return out;
}

db::StatementList transferInsertStatements(const db::Db& db, const db::WriteContext& ctx,
                                           const Account& source, const Account& target,
                                           const NewTransfer& input, Transfer* result) {
    // Repeated here because callers of this function pass accounts directly and skip
    // createTransfer's id check.
    if (source.id == target.id) {
        throw TransferValidationError("Перевод на тот же счёт не имеет смысла");
    }
    const std::int64_t s = absAmount(input.amountSourceMinor);
    // Without a target amount the received amount defaults to the sent one: s = 1000 gives t =
    // 1000, which the currency checks below accept only when both accounts share a currency.
    const std::int64_t t = input.amountTargetMinor ? absAmount(*input.amountTargetMinor) : s;
    requireNonZero(s, t);
    // Kopecks booked as cents would silently change the money; the received amount is
    // the conversion and has to be said.
    if (source.currency != target.currency && !input.amountTargetMinor) {
        throw TransferValidationError(kDifferentCurrencyText);
    }
    requireSameAmountInOneCurrency(source, target, s, t);
    requireRate(input.exchangeRate);
    // An absent fee is validated and stored as 0.
    requireFee(input.feeMinor.value_or(0));

    Transfer out;
    TransferLink& link = out.link;
    // The link id is fixed before the legs so each leg's transfer_link_id can point to it.
    link.id = db.newId();
    link.bookId = input.bookId;
    link.exchangeRate = input.exchangeRate;
    link.feeMinor = input.feeMinor.value_or(0);
    link.createdAt = ctx.now;
    link.updatedAt = ctx.now;
    link.hlc = ctx.hlc;
    link.deviceId = ctx.deviceId;
    link.actorMemberId = ctx.actorMemberId;

    // Both legs share book, category, kind, date, description, import batch and link; only
    // account, amount and the account's currency differ.
    auto leg = [&](const Account& account, std::int64_t amount) {
        Transaction row = newTransactionRow(db, ctx);
        row.bookId = input.bookId;
        row.accountId = account.id;
        row.categoryId = input.categoryId;
        row.kind = "transfer";
        row.amountMinor = amount;
        row.currency = account.currency;
        row.occurredAt = input.occurredAt;
        row.description = input.description;
        row.transferLinkId = link.id;
        row.importBatchId = input.importBatchId;
        return row;
    };
    // The source leg is stored negative and the target positive: s = 1000, t = 950 gives -1000 and
    // +950.
    out.source = leg(source, -s);
    out.target = leg(target, t);
    link.sourceTransactionId = out.source.id;
    link.targetTransactionId = out.target.id;

    // The link first: the legs' transfer_link_id refers to it.
    db::StatementList statements;
    // deleted_at is written as a literal NULL since a new link is live; optional texts go through
    // optText.
    statements.push_back(
        {"INSERT INTO transfer_link (id, book_id, source_transaction_id, target_transaction_id, "
         "exchange_rate, fee_minor, created_at, updated_at, deleted_at, hlc, device_id, "
         "actor_member_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?)",
         {link.id, link.bookId, link.sourceTransactionId, link.targetTransactionId,
          optText(link.exchangeRate), link.feeMinor, link.createdAt, link.updatedAt, link.hlc,
          link.deviceId, optText(link.actorMemberId)}});
    // The event carries every link column but id, which travels as the event's own row id.
    Json fields = transferLinkToJson(link);
    fields.erase("id");
    append(statements,
           db::syncEventStatements(
               db, {link.bookId, "transfer_link", link.id, db::SyncOp::Insert, std::move(fields)},
               ctx));
    append(statements,
           transactionInsertStatements(db, ctx, out.source, TransactionInsertPayload::TransferLeg));
    append(statements,
           transactionInsertStatements(db, ctx, out.target, TransactionInsertPayload::TransferLeg));
    // out is moved into result, so the transfer is only returned when the caller asks for it.
    if (result != nullptr) {
        *result = std::move(out);
    }
    return statements;
}

// A deleted link returns nothing; so does a link whose leg getTransaction cannot find.
std::optional<Transfer> loadTransfer(const db::Db& db, const std::string& linkId) {
    auto link = findLinkRow(db, linkId);
    if (!link || link->deletedAt) {
        return std::nullopt;
    }
    auto source = getTransaction(db, link->sourceTransactionId);
    auto target = getTransaction(db, link->targetTransactionId);
    if (!source || !target) {
        return std::nullopt;
    }
    return Transfer{std::move(*link), std::move(*source), std::move(*target)};
}

// Follows the leg's transfer_link_id; an operation without one is not treated as a transfer.
std::optional<Transfer> loadTransferByTransactionId(const db::Db& db,
                                                    const std::string& transactionId) {
    auto tx = getTransaction(db, transactionId);
    if (!tx || !tx->transferLinkId) {
        return std::nullopt;
    }
    return loadTransfer(db, *tx->transferLinkId);
}

namespace {

Transfer updateTransferOnce(const db::Db& db, const db::WriteContext& ctx,
                            const std::string& linkId, const TransferPatch& patch) {
    const auto current = loadTransfer(db, linkId);
    if (!current) {
        throw TransferNotFoundError("Перевод не найден или удалён: " + linkId);
    }
    const Transaction& src = current->source;
    const Transaction& dst = current->target;
    const std::string bookId = current->link.bookId;

    // Accounts left out of the patch stay those of the stored legs.
    const std::string sourceId = patch.sourceAccountId.value_or(src.accountId);
    const std::string targetId = patch.targetAccountId.value_or(dst.accountId);
    if (sourceId == targetId) {
        throw TransferValidationError("Перевод на тот же счёт не имеет смысла");
    }
    const Account source = requireSourceAccount(db, sourceId);
    const Account target = requireTargetAccount(db, targetId);
    // Both accounts must stay in the link's book; moving a transfer to another book is refused.
    if (source.bookId != bookId || target.bookId != bookId) {
        throw TransferValidationError("Перевод между разными книгами не поддерживается");
    }

    // The stored source amount is in the old account's currency; carrying it over to an
    // account of another currency would book kopecks as cents.
    if (source.currency != src.currency && !patch.amountSourceMinor) {
        throw TransferValidationError("Укажите сумму списания в валюте нового счёта");
    }
    // The sent amount comes from the patch, or else is the stored source leg's magnitude.
    const std::int64_t s =
        patch.amountSourceMinor ? absAmount(*patch.amountSourceMinor) : absAmount(src.amountMinor);
    std::int64_t t = 0;
    // The received amount is chosen in order: the patch's value, else the sent amount when
    // currencies agree, else a refusal when the target account changed, else the stored target
    // magnitude. Example: RUB to USD, only the date patched, keeps the stored USD amount.
    if (patch.amountTargetMinor) {
        t = absAmount(*patch.amountTargetMinor);
    } else if (source.currency == target.currency) {
        t = s;
    } else if (target.id != dst.accountId) {
        throw TransferValidationError("Укажите фактическую сумму поступления для другой валюты");
    } else {
        t = absAmount(dst.amountMinor);
    }
    requireNonZero(s, t);
    requireSameAmountInOneCurrency(source, target, s, t);
    // Checked only when the patch sets a rate; a patch clearing it to null holds no text, so
    // requireRate lets it pass.
    if (patch.exchangeRate) {
        requireRate(*patch.exchangeRate);
    }
    if (patch.feeMinor) {
        requireFee(*patch.feeMinor);
    }

    const std::int64_t occurredAt = patch.occurredAt.value_or(src.occurredAt);
    // The outer optional says whether the patch sets a description; the inner may be null to clear
    // it.
    const std::optional<std::string> description =
        patch.description ? *patch.description : src.description;
    const std::optional<std::string> categoryId =
        patch.categoryId ? *patch.categoryId : src.categoryId;
    // The category is checked only when patched, so an unchanged category is not checked again.
    if (patch.categoryId) {
        requireCategory(db, bookId, categoryId);
    }

    // The list opens with the statements legsAsReadGuard builds from the legs as loaded, ahead of
    // both leg updates.
    db::StatementList statements{legsAsReadGuard(src, dst)};
    // The same date, description and category go to both legs, with -s on the source and t on the
    // target.
    append(statements, transactionUpdateStatements(
                           db, ctx, bookId, src.id,
                           legChanges(src, source, -s, occurredAt, description, categoryId)));
    append(statements, transactionUpdateStatements(
                           db, ctx, bookId, dst.id,
                           legChanges(dst, target, t, occurredAt, description, categoryId)));

    Json linkFields = Json::object();
    // A link column is rewritten only when the patch sets it to something other than the stored
    // value.
    if (patch.exchangeRate && *patch.exchangeRate != current->link.exchangeRate) {
        linkFields["exchange_rate"] = optJson(*patch.exchangeRate);
    }
    if (patch.feeMinor && *patch.feeMinor != current->link.feeMinor) {
        linkFields["fee_minor"] = *patch.feeMinor;
    }
    if (!linkFields.empty()) {
        const bool rate = linkFields.contains("exchange_rate");
        const bool fee = linkFields.contains("fee_minor");
        // Constant texts per combination keep the statement cache small.
        const char* sql = rate && fee
                              ? "UPDATE transfer_link SET exchange_rate = ?, fee_minor = ?, "
                                "updated_at = ?, hlc = ?, device_id = ?, actor_member_id = ? "
                                "WHERE id = ?"
                          : rate ? "UPDATE transfer_link SET exchange_rate = ?, updated_at = ?, "
                                   "hlc = ?, device_id = ?, actor_member_id = ? WHERE id = ?"
                                 : "UPDATE transfer_link SET fee_minor = ?, updated_at = ?, "
                                   "hlc = ?, device_id = ?, actor_member_id = ? WHERE id = ?";
        host::SqlValues params;
        if (rate)
            params.push_back(optText(*patch.exchangeRate));
        if (fee)
            params.push_back(*patch.feeMinor);
        for (host::SqlValue v :
             {host::SqlValue(ctx.now), host::SqlValue(ctx.hlc), host::SqlValue(ctx.deviceId),
              optText(ctx.actorMemberId), host::SqlValue(linkId)}) {
            params.push_back(std::move(v));
        }
        statements.push_back({sql, std::move(params)});
        // The update event carries only the link columns that changed.
        append(statements,
               db::syncEventStatements(
                   db, {bookId, "transfer_link", linkId, db::SyncOp::Update, std::move(linkFields)},
                   ctx));
    }
    // The guard gets the change in gross, new magnitudes minus old: 1000/1000 edited to 1200/1200
    // adds 400, while shrinking passes a negative amount.
    guardBookGross(
        statements, db, bookId,
        static_cast<__int128>(s) + t - magnitude(src.amountMinor) - magnitude(dst.amountMinor));
    db.batch(statements);

    // Reloaded after the batch so the caller sees the rows as now stored.
    auto reloaded = loadTransfer(db, linkId);
    if (!reloaded) {
        throw TransferNotFoundError("Перевод исчез после апдейта (внутренняя ошибка)");
    }
    return *reloaded;
}

}  // namespace

Transfer updateTransfer(const db::Db& db, const db::WriteContext& ctx, const std::string& linkId,
                        const TransferPatch& patch) {
    // A conflict reruns the whole attempt, including the load and every check, against the current
    // rows.
    return db::retryOnConflict([&] { return updateTransferOnce(db, ctx, linkId, patch); });
}

db::StatementList transferDeleteStatements(const db::Db& db, const db::WriteContext& ctx,
                                           const std::string& linkId,
                                           const std::string& handledLegId) {
    const auto link = findLinkRow(db, linkId);
    // Only a missing row gives an empty list; a link already deleted still has its remaining found
    // legs deleted.
    if (!link) {
        return {};
    }
    db::StatementList statements;
    // A leg is skipped when it is handledLegId or when getTransaction finds no row for it.
    for (const std::string& legId : {link->sourceTransactionId, link->targetTransactionId}) {
        if (legId != handledLegId && getTransaction(db, legId)) {
            append(statements, transactionSoftDeleteStatements(db, ctx, link->bookId, legId));
        }
    }
    // An already deleted link is not stamped again and gets no second delete event.
    if (!link->deletedAt) {
        statements.push_back(
            {"UPDATE transfer_link SET deleted_at = ?, updated_at = ?, hlc = ?, "
             "device_id = ?, actor_member_id = ? WHERE id = ?",
             {ctx.now, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), linkId}});
        append(statements,
               db::syncEventStatements(
                   db, {link->bookId, "transfer_link", linkId, db::SyncOp::Delete, std::nullopt},
                   ctx));
    }
    return statements;
}

bool deleteTransfer(const db::Db& db, const db::WriteContext& ctx, const std::string& linkId) {
    // False only when no row exists; a link already deleted still returns true after its batch
    // runs.
    if (!findLinkRow(db, linkId)) {
        return false;
    }
    db.batch(transferDeleteStatements(db, ctx, linkId));
    return true;
}

}  // namespace zorvik::ledger
