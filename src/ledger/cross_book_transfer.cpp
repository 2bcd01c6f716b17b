/*
 * Keeps a transfer between two books as two ordinary transactions, an expense leg in the source
 * book and an income leg in the target book, joined by a cross_book_transfer_link row. Creation
 * validates the accounts, books, amounts and category, resolves a matching category in the target
 * book, then writes both legs, the link, a link event in each book's log and the gross guards as
 * one batch. Updates read the current pair, change only the columns that differ and rerun on
 * conflict. Deletion removes both legs and the link. A hook installed at static initialisation
 * lets the deletion of either leg elsewhere take the whole transfer with it.
 */
#include "ledger/cross_book_transfer.h"
#include "ledger/record_fields.h"
#include "ledger/row_values.h"

#include <cstdint>

#include "db/change_log.h"
#include "host/sql_value.h"
#include "ledger/amount_limits.h"
#include "ledger/category.h"
#include "ledger/transfer.h"

namespace zorvik::ledger {
namespace {

// Magnitude of a signed amount, so callers may pass either sign: -1500 and 1500 both give 1500.
// INT64_MIN has no positive counterpart in int64_t, and negating it would overflow, so it is
// refused as out of range.
std::int64_t absAmount(std::int64_t v) {
    if (v == INT64_MIN) {
        throw CrossBookTransferValidationError("Сумма перевода вне допустимого диапазона");
    }
    return v < 0 ? -v : v;
}

// Maps each link column to its member, followed by the shared stamp fields. The static_assert
// below stops the build when the table gains a column these fields do not cover. kLinkColumns
// lists the same fields in the same order, which is what lets readRecord read a row by position.
constexpr auto kLinkFields =
    joinFields(std::array<RecordField<CrossBookLink>, 5>{{
                   field<&CrossBookLink::id>("id"),
                   field<&CrossBookLink::sourceBookId>("source_book_id"),
                   field<&CrossBookLink::sourceTransactionId>("source_transaction_id"),
                   field<&CrossBookLink::targetBookId>("target_book_id"),
                   field<&CrossBookLink::targetTransactionId>("target_transaction_id"),
               }},
               stampFields<CrossBookLink>());
static_assert(fieldsCoverTable(kLinkFields, db::kCrossBookTransferLinkColumns));
constexpr const char* kLinkColumns = columnList<kLinkFields>();

CrossBookLink linkFromRow(const host::SqlValues& r) {
    return readRecord(kLinkFields, r);
}

// Only a link that is not soft-deleted counts here; deleted links read as absent.
std::optional<CrossBookLink> findLiveLink(const db::Db& db, const std::string& id) {
    static const std::string sql = std::string("SELECT ") + kLinkColumns +
                                   " FROM cross_book_transfer_link WHERE id = ? AND "
                                   "deleted_at IS NULL";
    auto row = db.get(sql, {id});
    if (!row) {
        return std::nullopt;
    }
    return linkFromRow(*row);
}

// The link's payload, the same in both books' logs.
Json linkPayload(const CrossBookLink& l) {
    // The id is dropped because each sync event already names the row through link.id.
    Json j = crossBookLinkToJson(l);
    j.erase("id");
    return j;
}

// Sets only the columns whose new value differs from the leg as read, so an untouched leg yields
// no changes. The amount is signed: the caller passes -a for the source leg and t for the target
// leg.
TransactionColumnChanges legChanges(const Transaction& leg, std::int64_t amount,
                                    std::int64_t occurredAt,
                                    const std::optional<std::string>& description,
                                    const std::optional<std::string>& categoryId) {
    TransactionColumnChanges c;
    if (leg.occurredAt != occurredAt)
        c.occurredAt = occurredAt;
    if (leg.description != description)
        c.description = description;
    if (leg.categoryId != categoryId)
        c.categoryId = categoryId;
    if (leg.amountMinor != amount)
        c.amountMinor = amount;
    return c;
}

// Builds the statements that soft-delete every leg except handledLegId, which the caller deletes
// itself. A leg that getTransaction does not return is skipped. The statements then soft-delete
// the link and add a Delete event with an empty payload to both books' logs.
db::StatementList deleteStatements(const db::Db& db, const db::WriteContext& ctx,
                                   const CrossBookLink& link, const std::string& handledLegId) {
    db::StatementList statements;
    for (const std::string* legId : {&link.sourceTransactionId, &link.targetTransactionId}) {
        if (*legId == handledLegId) {
            continue;
        }
        // The leg's own book decides whose log hears of it.
        if (auto leg = getTransaction(db, *legId)) {
            append(statements, transactionSoftDeleteStatements(db, ctx, leg->bookId, leg->id));
        }
    }
    statements.push_back(
        {"UPDATE cross_book_transfer_link SET deleted_at = ?, updated_at = ?, "
         "hlc = ?, device_id = ?, actor_member_id = ? WHERE id = ?",
         {ctx.now, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), link.id}});
    for (const std::string* book : {&link.sourceBookId, &link.targetBookId}) {
        append(statements,
               db::syncEventStatements(
                   db, {*book, "cross_book_transfer_link", link.id, db::SyncOp::Delete, {}}, ctx));
    }
    return statements;
}

// Registers the cascade hook once, while this file's statics are initialised, before any caller
// can delete a transaction.
const bool kCascadeInstalled = [] {
    installCrossBookCascade();
    return true;
}();

}  // namespace

Json crossBookLinkToJson(const CrossBookLink& l) {
    return recordToJson(kLinkFields, l);
}

Json crossBookTransferToJson(const CrossBookTransfer& t) {
    Json j = Json::object();
    j["link"] = crossBookLinkToJson(t.link);
    j["source"] = transactionToJson(t.source);
    j["target"] = transactionToJson(t.target);
    return j;
}

// Returns the category the target leg should carry, or null when no id is given or no live
// category has it. ORDER BY book_id = ? sorts the target's own row last. So if id c1 is live in
// both the source and the target book, the source book's row is read. A live target category with
// the same kind and name wins, even when its id differs. Failing that, a copy is ensured in the
// target book under the same id.
std::optional<std::string> resolveTargetCategoryId(const db::Db& db, const db::WriteContext& ctx,
                                                   const std::optional<std::string>& categoryId,
                                                   const std::string& targetBookId) {
    if (!categoryId) {
        return std::nullopt;
    }
    // The id may live in several books (the composite key); another book's row is the
    // one the caller means, the target's own only when nothing else has it.
    const auto row = db.get(
        "SELECT book_id FROM category WHERE id = ? AND deleted_at IS NULL "
        "ORDER BY book_id = ?, created_at LIMIT 1",
        {*categoryId, targetBookId});
    if (!row) {
        return std::nullopt;
    }
    const Category source = getCategory(db, host::asText(row->at(0)), *categoryId);
    const auto same = db.get(
        "SELECT id FROM category WHERE book_id = ? AND kind = ? AND name = ? AND "
        "deleted_at IS NULL ORDER BY created_at, id LIMIT 1",
        {targetBookId, std::string(categoryKindName(source.kind)), source.name});
    if (same) {
        return host::asText(same->at(0));
    }
    ensureCategoryWithId(db, ctx,
                         {targetBookId, source.id, source.name, source.kind, source.icon,
                          source.color, source.sortOrder});
    return source.id;
}

// Checks run before any read. Amounts are taken as magnitudes, and the received amount defaults to
// the sent one. For example, amountMinor -1000 with no target amount between two RUB accounts
// gives a = t = 1000. The source leg is then -1000 and the target leg +1000.
CrossBookTransfer createCrossBookTransfer(const db::Db& db, const db::WriteContext& ctx,
                                          const NewCrossBookTransfer& input) {
    if (input.sourceBookId == input.targetBookId) {
        throw CrossBookTransferValidationError("Cross-book перевод требует разные книги");
    }
    if (input.sourceAccountId == input.targetAccountId) {
        throw CrossBookTransferValidationError("Перевод на тот же счёт не имеет смысла");
    }
    const std::int64_t a = absAmount(input.amountMinor);
    const std::int64_t t = input.amountTargetMinor ? absAmount(*input.amountTargetMinor) : a;
    if (a == 0 || t == 0) {
        throw CrossBookTransferValidationError("Сумма перевода должна быть отлична от нуля");
    }
    const auto source = getAccount(db, input.sourceAccountId);
    if (!source) {
        throw CrossBookTransferValidationError("Счёт-источник не найден: " + input.sourceAccountId);
    }
    const auto target = getAccount(db, input.targetAccountId);
    if (!target) {
        throw CrossBookTransferValidationError("Счёт-получатель не найден: " +
                                               input.targetAccountId);
    }
    if (source->bookId != input.sourceBookId) {
        throw CrossBookTransferValidationError("Счёт-источник принадлежит другой книге");
    }
    if (target->bookId != input.targetBookId) {
        throw CrossBookTransferValidationError("Счёт-получатель принадлежит другой книге");
    }
    // A rate is known only through the two amounts, so accounts in different currencies need the
    // received amount stated.
    if (source->currency != target->currency && !input.amountTargetMinor) {
        throw CrossBookTransferValidationError(
            "У счетов разная валюта — укажите сумму поступления (курс конвертации)");
    }
    // Money that leaves one book arrives whole in the other.
    if (source->currency == target->currency && a != t) {
        throw CrossBookTransferValidationError(std::string(kSameCurrencyReceivedText));
    }
    requireBook(db, input.sourceBookId);
    requireBook(db, input.targetBookId);
    // The given category must be live in the source book. The target book's category is derived
    // from it below.
    if (input.categoryId) {
        const auto c = findCategory(db, input.sourceBookId, *input.categoryId);
        if (!c || c->deletedAt) {
            throw CrossBookTransferValidationError("Категория не найдена: " + *input.categoryId);
        }
    }

    // May insert the category into the target book on its own; that write is idempotent
    // and harmless should the batch below fail.
    const auto targetCategoryId =
        resolveTargetCategoryId(db, ctx, input.categoryId, input.targetBookId);

    CrossBookTransfer out;
    auto leg = [&](const Account& account, const std::string& kind, std::int64_t amount,
                   const std::optional<std::string>& categoryId) {
        Transaction row = newTransactionRow(db, ctx);
        row.bookId = account.bookId;
        row.accountId = account.id;
        row.categoryId = categoryId;
        row.kind = kind;
        row.amountMinor = amount;
        row.currency = account.currency;
        row.occurredAt = input.occurredAt;
        row.description = input.description;
        return row;
    };
    // Both legs share the date and description. Only the category may differ, because the target
    // book may hold its own matching category.
    out.source = leg(*source, "expense", -a, input.categoryId);
    out.target = leg(*target, "income", t, targetCategoryId);

    CrossBookLink& link = out.link;
    link.id = db.newId();
    link.sourceBookId = input.sourceBookId;
    link.sourceTransactionId = out.source.id;
    link.targetBookId = input.targetBookId;
    link.targetTransactionId = out.target.id;
    link.createdAt = ctx.now;
    link.updatedAt = ctx.now;
    link.hlc = ctx.hlc;
    link.deviceId = ctx.deviceId;
    link.actorMemberId = ctx.actorMemberId;

    // Both leg inserts, the link insert, both books' events and both gross guards go in one batch,
    // so a failure anywhere writes none of them.
    db::StatementList statements;
    append(statements,
           transactionInsertStatements(db, ctx, out.source, TransactionInsertPayload::TransferLeg));
    append(statements,
           transactionInsertStatements(db, ctx, out.target, TransactionInsertPayload::TransferLeg));
    statements.push_back(
        {"INSERT INTO cross_book_transfer_link (id, source_book_id, source_transaction_id, "
         "target_book_id, target_transaction_id, created_at, updated_at, deleted_at, hlc, "
         "device_id, actor_member_id) VALUES (?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?)",
         {link.id, link.sourceBookId, link.sourceTransactionId, link.targetBookId,
          link.targetTransactionId, link.createdAt, link.updatedAt, link.hlc, link.deviceId,
          optText(link.actorMemberId)}});
    // Each book is synchronised with its own people: both logs carry the pairing.
    for (const std::string* book : {&link.sourceBookId, &link.targetBookId}) {
        append(statements, db::syncEventStatements(db,
                                                   {*book, "cross_book_transfer_link", link.id,
                                                    db::SyncOp::Insert, linkPayload(link)},
                                                   ctx));
    }
    // Each book's guard is given the magnitude its leg adds: a for the source book and t for the
    // target book.
    guardBookGross(statements, db, input.sourceBookId, a);
    guardBookGross(statements, db, input.targetBookId, t);
    db.batch(statements);
    return out;
}

// Orders by created_at and id so that, should several live links name the transaction, the same
// one is always returned.
std::optional<CrossBookLink> findCrossBookLinkByTransactionId(const db::Db& db,
                                                              const std::string& transactionId) {
    static const std::string sql = std::string("SELECT ") + kLinkColumns +
                                   " FROM cross_book_transfer_link WHERE deleted_at IS NULL AND "
                                   "(source_transaction_id = ? OR target_transaction_id = ?) "
                                   "ORDER BY created_at, id LIMIT 1";
    auto row = db.get(sql, {transactionId, transactionId});
    if (!row) {
        return std::nullopt;
    }
    return linkFromRow(*row);
}

// Null when the link is not live, or when getTransaction returns no row for either leg.
std::optional<CrossBookTransfer> loadCrossBookTransferByLinkId(const db::Db& db,
                                                               const std::string& linkId) {
    auto link = findLiveLink(db, linkId);
    if (!link) {
        return std::nullopt;
    }
    auto source = getTransaction(db, link->sourceTransactionId);
    auto target = getTransaction(db, link->targetTransactionId);
    if (!source || !target) {
        return std::nullopt;
    }
    return CrossBookTransfer{std::move(*link), std::move(*source), std::move(*target)};
}

namespace {

// Amount rules: a patched target amount wins. With no patched target amount, a patched source
// amount in the same currency carries over to the target. Otherwise the target keeps its own
// magnitude. For example, EUR to RUB with only amountMinor -2000 patched gives a = 2000, while t
// keeps the stored target amount. The same-currency equality check runs only when an amount is
// patched.
CrossBookTransfer updateOnce(const db::Db& db, const db::WriteContext& ctx,
                             const std::string& linkId, const CrossBookTransferPatch& patch) {
    const auto current = loadCrossBookTransferByLinkId(db, linkId);
    if (!current) {
        throw CrossBookTransferNotFoundError("Cross-book перевод не найден или удалён: " + linkId);
    }
    const Transaction& src = current->source;
    const Transaction& dst = current->target;

    const std::int64_t a =
        patch.amountMinor ? absAmount(*patch.amountMinor) : absAmount(src.amountMinor);
    std::int64_t t = 0;
    if (patch.amountTargetMinor) {
        t = absAmount(*patch.amountTargetMinor);
    } else if (patch.amountMinor && src.currency == dst.currency) {
        t = a;
    } else {
        t = absAmount(dst.amountMinor);
    }
    if (a == 0 || t == 0) {
        throw CrossBookTransferValidationError("Сумма перевода должна быть отлична от нуля");
    }
    if ((patch.amountMinor || patch.amountTargetMinor) && src.currency == dst.currency && a != t) {
        throw CrossBookTransferValidationError(std::string(kSameCurrencyReceivedText));
    }
    // patch.categoryId is doubly optional: absent keeps both legs' categories, and an inner null
    // clears them. Only a given id is checked, and it is checked in the source book.
    if (patch.categoryId && *patch.categoryId) {
        const auto c = findCategory(db, current->link.sourceBookId, **patch.categoryId);
        if (!c || c->deletedAt) {
            throw CrossBookTransferValidationError("Категория не найдена: " + **patch.categoryId);
        }
    }

    const std::int64_t occurredAt = patch.occurredAt.value_or(src.occurredAt);
    const std::optional<std::string> description =
        patch.description ? *patch.description : src.description;
    const std::optional<std::string> sourceCategory =
        patch.categoryId ? *patch.categoryId : src.categoryId;
    // The target category is re-resolved only when the category is patched.
    // resolveTargetCategoryId turns a cleared category into null for the target too.
    const std::optional<std::string> targetCategory =
        patch.categoryId
            ? resolveTargetCategoryId(db, ctx, *patch.categoryId, current->link.targetBookId)
            : dst.categoryId;

    // The batch opens with legsAsReadGuard over both legs as read, and updateCrossBookTransfer
    // reruns this whole read and write through retryOnConflict.
    db::StatementList statements{legsAsReadGuard(src, dst)};
    append(statements, transactionUpdateStatements(
                           db, ctx, src.bookId, src.id,
                           legChanges(src, -a, occurredAt, description, sourceCategory)));
    append(statements, transactionUpdateStatements(
                           db, ctx, dst.bookId, dst.id,
                           legChanges(dst, t, occurredAt, description, targetCategory)));
    // Each guard gets the change in magnitude, computed in __int128 so that the difference of two
    // int64 values cannot overflow. For example, 1000 raised to 1500 passes +500.
    guardBookGross(statements, db, src.bookId,
                   static_cast<__int128>(a) - magnitude(src.amountMinor));
    guardBookGross(statements, db, dst.bookId,
                   static_cast<__int128>(t) - magnitude(dst.amountMinor));
    db.batch(statements);

    // Reloads so the caller sees the rows as stored after the batch.
    auto reloaded = loadCrossBookTransferByLinkId(db, linkId);
    if (!reloaded) {
        throw CrossBookTransferNotFoundError(
            "Cross-book перевод исчез после апдейта (внутренняя ошибка)");
    }
    return *reloaded;
}

}  // namespace

CrossBookTransfer updateCrossBookTransfer(const db::Db& db, const db::WriteContext& ctx,
                                          const std::string& linkId,
                                          const CrossBookTransferPatch& patch) {
    return db::retryOnConflict([&] { return updateOnce(db, ctx, linkId, patch); });
}

// A missing or already deleted link is left alone. Otherwise both legs, the link and both books'
// events are written in one batch.
void softDeleteCrossBookTransfer(const db::Db& db, const db::WriteContext& ctx,
                                 const std::string& linkId) {
    const auto link = findLiveLink(db, linkId);
    if (!link) {
        return;
    }
    db.batch(deleteStatements(db, ctx, *link, {}));
}

// For a caller already deleting the leg handledLegId in its own batch. Returns the remaining
// statements, or none when the link is not live.
db::StatementList crossBookTransferDeleteStatements(const db::Db& db, const db::WriteContext& ctx,
                                                    const std::string& linkId,
                                                    const std::string& handledLegId) {
    const auto link = findLiveLink(db, linkId);
    if (!link) {
        return {};
    }
    return deleteStatements(db, ctx, *link, handledLegId);
}

// Lists every active book except the current one. The role defaults to editor when no member is
// given or no live membership exists. Viewers are listed but not selectable, and archived accounts
// are left out.
std::vector<CrossBookTargetBook> listCrossBookTargetBooks(
    const db::Db& db, const std::string& currentBookId,
    const std::optional<std::string>& currentMemberId) {
    std::vector<CrossBookTargetBook> out;
    for (auto& book : listActiveBooks(db)) {
        if (book.id == currentBookId) {
            continue;
        }
        CrossBookTargetBook entry;
        entry.role = "editor";
        if (currentMemberId) {
            auto role = db.get(
                "SELECT role FROM book_membership WHERE book_id = ? AND member_id = ? AND "
                "deleted_at IS NULL ORDER BY created_at, id LIMIT 1",
                {book.id, *currentMemberId});
            if (role) {
                entry.role = host::asText(role->at(0));
            }
        }
        entry.selectable = entry.role != "viewer";
        for (auto& account : listAccounts(db, book.id)) {
            if (!account.isArchived()) {
                entry.accounts.push_back(std::move(account));
            }
        }
        entry.book = std::move(book);
        out.push_back(std::move(entry));
    }
    return out;
}

// Null for transfer-kind transactions, which never carry a link. Also null unless the link, both
// legs, both books and both accounts are still returned.
std::optional<CrossBookTransfer> crossBookTransferForTransaction(const db::Db& db,
                                                                 const std::string& transactionId) {
    const auto tx = getTransaction(db, transactionId);
    if (!tx || tx->kind == "transfer") {
        return std::nullopt;
    }
    const auto link = findCrossBookLinkByTransactionId(db, transactionId);
    if (!link) {
        return std::nullopt;
    }
    auto transfer = loadCrossBookTransferByLinkId(db, link->id);
    if (!transfer || !getBook(db, link->sourceBookId) || !getBook(db, link->targetBookId) ||
        !getAccount(db, transfer->source.accountId) ||
        !getAccount(db, transfer->target.accountId)) {
        return std::nullopt;
    }
    return transfer;
}

// When any transaction is deleted, the live link naming it, if there is one, takes the whole
// cross-book transfer with it.
void installCrossBookCascade() {
    setCrossBookCascadeHook(
        [](const db::Db& db, const db::WriteContext& ctx, const Transaction& deleted) {
            if (auto link = findCrossBookLinkByTransactionId(db, deleted.id)) {
                softDeleteCrossBookTransfer(db, ctx, link->id);
            }
        });
}

}  // namespace zorvik::ledger
