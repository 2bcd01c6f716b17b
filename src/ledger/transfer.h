// Transfers between two accounts of one book: a negative leg on the sending account, a
// positive leg on the receiving one and the `transfer_link` that joins them, always
// written, edited and deleted together in one atomic batch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "db/query.h"
#include "db/write_context.h"
#include "ledger/account.h"
#include "ledger/transaction.h"

namespace zorvik::ledger {

// Input a transfer refuses; the message is the text the screens show.
ZORVIK_DEFINE_ERROR(TransferValidationError, Error);
// "Перевод не найден или удалён: {linkId}".
ZORVIK_DEFINE_ERROR(TransferNotFoundError, Error);

struct TransferLink {
    std::string id;
    std::string bookId;
    std::string sourceTransactionId;
    std::string targetTransactionId;
    std::optional<std::string> exchangeRate;  // text rate, or null
    std::int64_t feeMinor = 0;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> deletedAt;
    std::string hlc;
    std::string deviceId;
    std::optional<std::string> actorMemberId;
};

struct Transfer {
    TransferLink link;
    Transaction source;  // the negative leg
    Transaction target;  // the positive leg
};

// The link under the database column names.
Json transferLinkToJson(const TransferLink& link);
// {"link": …, "source": …, "target": …}.
Json transferToJson(const Transfer& transfer);

struct NewTransfer {
    std::string bookId;
    std::string sourceAccountId;
    std::string targetAccountId;
    std::int64_t amountSourceMinor = 0;             // sign ignored
    std::optional<std::int64_t> amountTargetMinor;  // sign ignored; required across currencies
    std::optional<std::string> exchangeRate;        // stored as given (a valid rate)
    std::optional<std::int64_t> feeMinor;           // 0 when absent
    std::optional<std::string> categoryId;          // a live category of the book
    std::optional<std::string> description;
    std::int64_t occurredAt = 0;
    std::optional<std::string> importBatchId;
};

// Checks (same account, live accounts, both of the book, non-zero amounts, a received
// amount when the currencies differ and none other than the amount when they agree, the
// book's totals in range), then writes the link and both legs with their
// insert events in one atomic batch.
Transfer createTransfer(const db::Db& db, const db::WriteContext& ctx, const NewTransfer& input);

// The statements of createTransfer for a caller's batch (an import), with the accounts
// given rather than read, so accounts created in the same batch may take part. Every
// check of createTransfer but the reads (the accounts' book and liveness, the category,
// the book's totals) is made; `out` receives the transfer as it will be stored.
db::StatementList transferInsertStatements(const db::Db& db, const db::WriteContext& ctx,
                                           const Account& source, const Account& target,
                                           const NewTransfer& input, Transfer* out = nullptr);

// The live link with both live legs, or nothing when any of the three is missing.
std::optional<Transfer> loadTransfer(const db::Db& db, const std::string& linkId);

// The live in-book transfer an operation is a leg of, or nothing.
std::optional<Transfer> loadTransferByTransactionId(const db::Db& db,
                                                    const std::string& transactionId);

struct TransferPatch {
    std::optional<std::string> sourceAccountId;
    std::optional<std::string> targetAccountId;
    std::optional<std::int64_t> amountSourceMinor;
    std::optional<std::int64_t> amountTargetMinor;
    std::optional<std::optional<std::string>> exchangeRate;
    std::optional<std::int64_t> feeMinor;
    std::optional<std::optional<std::string>> categoryId;
    std::optional<std::int64_t> occurredAt;
    std::optional<std::optional<std::string>> description;
};

// Rewrites each leg with only the fields that differ from its stored values (account,
// currency, amount, date, description, category), and the link's rate and fee only when
// given and different, all in one batch; returns the reloaded transfer.
Transfer updateTransfer(const db::Db& db, const db::WriteContext& ctx, const std::string& linkId,
                        const TransferPatch& patch);

// The statements that soft-delete the live legs (but `handledLegId`, which the caller
// deletes itself) and the link when it is live, each with a delete event. Empty when no
// link row has the id.
db::StatementList transferDeleteStatements(const db::Db& db, const db::WriteContext& ctx,
                                           const std::string& linkId,
                                           const std::string& handledLegId = {});

// Soft-deletes the live legs and the link, each with a delete event, in one batch. False
// when no link row has the id.
bool deleteTransfer(const db::Db& db, const db::WriteContext& ctx, const std::string& linkId);

// Refusal of a received amount that differs from the amount between accounts of one
// currency.
inline constexpr std::string_view kSameCurrencyReceivedText =
    "Счета в одной валюте: сумма поступления должна совпадать с суммой перевода";

// Messages the editor shows for a transfer leg it cannot open as a transfer.
inline constexpr std::string_view kTransferWithoutLinkText =
    "Этот перевод создан без парной ссылки (вероятно, импорт). Откройте drawer в режиме "
    "просмотра — редактирование как перевод недоступно.";
inline constexpr std::string_view kTransferPairMissingText =
    "Парная сторона перевода не найдена в БД (возможно, повреждение данных). Откройте drawer в "
    "режиме просмотра.";

}  // namespace zorvik::ledger
