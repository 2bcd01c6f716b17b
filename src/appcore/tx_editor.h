// The transaction editor without its widgets: what it is opened on (a new operation, an
// operation, a transfer leg with its pair, a leg of a transfer between books, a series
// instance), the values its fields start with, the tab locks, the rate block, the save
// checks in their order with the field each marks, and the call a valid form becomes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "appcore/tx_recurrence.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/cross_book_transfer.h"
#include "ledger/exchange_rate.h"
#include "ledger/recurring_edit.h"
#include "ledger/recurring_rule.h"
#include "ledger/transaction.h"
#include "ledger/transfer.h"

namespace zorvik::appcore::tx {

enum class Kind { Expense, Income, Transfer };
std::string_view kindName(Kind kind);  // "expense", "income", "transfer"
std::optional<Kind> parseKind(std::string_view name);

// The field a failed check marks and moves the focus to.
enum class Field {
    None,
    Amount,
    Date,
    Account,  // expense and income
    SourceAccount,
    TargetAccount,
    TargetBook,
    Rate,  // the rate block as a whole
    Attachments,
};

// What the shell offers the editor for the current book.
struct Catalog {
    ledger::Book book;
    std::vector<ledger::Account> accounts;  // every live account, archived included, in order
    std::vector<ledger::Category> categories;
    std::vector<ledger::Counterparty> counterparties;
    std::vector<ledger::CrossBookTargetBook> crossBookTargets;
    bool offersTransfers = true;
    bool personalBook() const { return book.kind != "business"; }
    bool offersCrossBook() const { return !crossBookTargets.empty(); }
    const ledger::Account* account(const std::string& id) const;
    const ledger::Category* category(const std::optional<std::string>& id) const;
    const ledger::CrossBookTargetBook* targetBook(const std::string& id) const;
};

Catalog loadCatalog(const db::Db& db, const std::string& bookId,
                    const std::optional<std::string>& memberId);

struct TransferContext {
    std::string linkId;
    ledger::Transaction source;
    ledger::Transaction target;
    std::optional<std::string> exchangeRate;
};

struct CrossBookContext {
    std::string linkId;
    ledger::Book sourceBook;
    ledger::Book targetBook;
    ledger::Transaction source;
    ledger::Transaction target;
    ledger::Account sourceAccount;
    ledger::Account targetAccount;
};

struct RecurrenceInstance {
    ledger::RecurringRule rule;
    Json schedule;
    bool active = true;
};

// An empty `op` is a new operation.
struct Mode {
    std::optional<ledger::Transaction> op;
    std::optional<TransferContext> transfer;
    std::optional<CrossBookContext> crossBook;
    std::optional<RecurrenceInstance> recurrence;
    bool isNew() const { return !op.has_value(); }
    // A "transfer" operation whose pair did not load.
    bool transferPairMissing() const;
    // An operation with a transfer category that is not of kind "transfer".
    bool legacyTransferCategory(const Catalog& catalog) const;
};

// The operation with its transfer, cross-book or series context. Throws
// TransactionNotFoundError for an id no live operation has.
Mode loadMode(const db::Db& db, const std::string& transactionId);

// What a new operation starts from: the drawer's arguments and what this run remembers.
struct NewDefaults {
    std::optional<Kind> kind;
    std::optional<std::string> accountId;
    std::optional<std::string> categoryId;
    std::optional<std::string> counterpartyId;
    std::optional<std::string> lastUsedAccountId;
    std::int64_t now = 0;
    // The basis remembered for an ordered currency pair, when the caller keeps one.
    std::function<std::optional<ledger::RateBasis>(std::string_view, std::string_view)>
        rememberedBasis;
};

// What the last successful save of this run remembered (thread-safe).
// Only the account: the date of a new operation is the moment its drawer opens, so a
// drawer opened later in the evening or the next morning never lands on an earlier time.
struct Remembered {
    std::optional<std::string> accountId;
};
Remembered remembered();
void remember(const std::string& accountId);
void forgetRemembered();  // for tests

struct State {
    Kind kind = Kind::Expense;
    std::string amountText;
    std::string sourceAccountId;  // the account of an expense or income too
    std::string targetAccountId;
    bool crossBook = false;
    std::string targetBookId;
    std::string rateText;
    std::string receivedText;
    ledger::FxLastEdited lastEdited = ledger::FxLastEdited::Rate;
    ledger::RateBasis basis = ledger::RateBasis::PerSrc;
    std::optional<std::string> categoryId;
    std::optional<std::string> counterpartyId;
    std::string dateText;  // "дд.мм.гггг чч:мм", local time
    std::string description;
    RecurrenceDraft recurrence;
};

State initialState(const Catalog& catalog, const Mode& mode, const NewDefaults& defaults);

// ---- local date and time to the minute

std::string formatLocalMinutes(std::int64_t epochMs);  // "05.03.2026 14:30"
// The instant to the minute; "Дата некорректна…" for text of another form, "Невалидная
// дата" for a form that names no date (31.02). Both as field errors.
struct DateCheck {
    std::optional<std::int64_t> value;
    std::string error;
};
DateCheck parseLocalMinutes(std::string_view text);
// "Сейчас": minutes brought to the nearest multiple of 5, but never past the day's end.
std::int64_t nowRoundedToFive(std::int64_t nowMs);

// ---- amount

struct AmountCheck {
    std::optional<std::int64_t> value;  // absolute, > 0
    std::string error;
};
// "Введите сумму", "Невалидная сумма", "Сумма не может быть нулевой".
AmountCheck checkAmount(std::string_view text);
// The hint under the amount.
std::string amountHint(const Catalog& catalog, const Mode& mode, const State& state);

// ---- the form by kind

// Accounts the account pickers list: live non-archived ones, plus the chosen archived
// one when editing.
std::vector<ledger::Account> selectableAccounts(const Catalog& catalog, const Mode& mode,
                                                const std::string& chosenId);
// The categories of the current kind plus the system ones (and the operation's own).
std::vector<ledger::Category> offeredCategories(const Catalog& catalog, const Mode& mode,
                                                Kind kind);
// The first category of the kind (the first transfer category for "transfer").
std::optional<std::string> firstCategoryOfKind(const Catalog& catalog, Kind kind);
// The top-level system category with icon "exchange".
std::optional<std::string> crossBookCategory(const Catalog& catalog);
// Switching tabs on a new operation: the kind and the first category of it.
void switchKind(const Catalog& catalog, State& state, Kind kind);
// Choosing a source account that is the current target moves the target.
void chooseSource(const Catalog& catalog, State& state, const std::string& accountId);
// The cross-book switch and its defaults.
void setCrossBook(const Catalog& catalog, State& state, bool on);
// Another target book: its first account becomes the target.
void chooseTargetBook(const Catalog& catalog, State& state, const std::string& bookId);
// The quick-creation counterparty kind for the editor's kind.
std::string quickCounterpartyKind(Kind kind);

struct TabState {
    bool enabled = true;
    std::string tooltip;
};
struct TabLocks {
    TabState expense;
    TabState income;
    TabState transfer;
};
TabLocks tabLocks(const Catalog& catalog, const Mode& mode);

// The warning shown at the top when a transfer cannot be saved; empty when none.
std::string topWarning(const Catalog& catalog, const Mode& mode);

// ---- the rate block

struct RateBlock {
    bool shown = false;
    std::string sourceCode;
    std::string targetCode;
    std::string sourceSymbol;
    std::string targetSymbol;
    std::vector<std::pair<ledger::RateBasis, std::string>> bases;  // "за 1 $"
    std::string footnote;
    bool footnoteIsError = false;
    // What the empty rate field shows: the rate the received amount gives (the same as
    // the footnote's), else "0,0000".
    std::string ratePlaceholder = "0,0000";
};
// The two currencies of the transfer being typed, or nothing when they agree.
std::optional<std::pair<std::string, std::string>> transferCurrencies(const Catalog& catalog,
                                                                      const Mode& mode,
                                                                      const State& state);
RateBlock rateBlock(const Catalog& catalog, const Mode& mode, const State& state);
// Switching the basis: a typed rate is inverted so the conversion stays the same.
void switchBasis(State& state, ledger::RateBasis basis);
// The amount in the Russian number format with the rate block's symbol.
std::string fxMoneyText(std::int64_t minor, std::string_view code);

// ---- save

struct SaveButton {
    bool enabled = true;
    std::string tooltip;
};
SaveButton saveButton(const Catalog& catalog, const Mode& mode, const State& state);

struct FieldError {
    Field field = Field::None;
    std::string message;
};

struct CreateOperation {
    ledger::NewTransaction input;
};
struct CreateRecurring {
    ledger::NewPersonalRecurrence input;
};
struct EditOperation {
    std::string id;
    ledger::TransactionPatch patch;
};
// The edit of a series instance: the scope dialog decides where it goes.
struct EditSeries {
    std::string id;
    ledger::RecurrencePatch patch;
};
struct CreateTransfer {
    ledger::NewTransfer input;
};
struct UpdateTransfer {
    std::string linkId;
    ledger::TransferPatch patch;
};
struct CreateCrossBook {
    ledger::NewCrossBookTransfer input;
};
struct UpdateCrossBook {
    std::string linkId;
    ledger::CrossBookTransferPatch patch;
};
// Nothing changed in the fields of an existing operation: only pending files to store.
struct AttachOnly {
    std::string id;
};
using Plan =
    std::variant<CreateOperation, CreateRecurring, EditOperation, EditSeries, CreateTransfer,
                 UpdateTransfer, CreateCrossBook, UpdateCrossBook, AttachOnly>;

struct SaveCheck {
    std::optional<FieldError> error;
    std::optional<Plan> plan;
    // The banner's action phrase for a failure of the plan.
    std::string action;
};
// The checks in their order; the first failure stops. `hasPendingFiles` lets an
// unchanged existing operation save its files alone.
SaveCheck checkSave(const Catalog& catalog, const Mode& mode, const State& state,
                    bool hasPendingFiles = false);

// ---- delete

// "Это парная операция — удалится и вторая сторона в «{book}»" for a cross-book leg.
std::string deleteWarning(const Mode& mode);

}  // namespace zorvik::appcore::tx
