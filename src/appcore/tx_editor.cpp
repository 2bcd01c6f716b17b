/*
 * Holds the transaction editor's logic without any widgets. loadCatalog and loadMode read what the
 * form needs, and initialState fills the form State from them. The other functions either answer
 * what the drawer shows (hints, tabs, the rate block, the save button) or change State in response
 * to a choice. checkSave is the final step: it parses amount and date, validates accounts and
 * turns the State into one Plan variant with its action text, which executePlan then writes. A
 * process-wide remembered slot, guarded by a mutex, carries the last used account between editor
 * runs.
 */
#include "appcore/tx_editor.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <limits>
#include <mutex>

#include "i18n/translator.h"
#include "ledger/currency.h"
#include "ledger/money.h"
#include "ledger/recurrence.h"
#include "ledger/search_text.h"

namespace zorvik::appcore::tx {

namespace {

// One minute in milliseconds, the unit to which the form's dates are floored.
constexpr std::int64_t kMinuteMs = 60'000;

std::string tr(std::string_view key, const i18n::Args& args = {}) {
    return i18n::t(key, args);
}

// Maps a tab to the category kind it offers. The trailing nullopt is reached only for a value
// outside the enum.
std::optional<ledger::CategoryKind> categoryKindFor(Kind kind) {
    switch (kind) {
        case Kind::Expense:
            return ledger::CategoryKind::Expense;
        case Kind::Income:
            return ledger::CategoryKind::Income;
        case Kind::Transfer:
            return ledger::CategoryKind::Transfer;
    }
    return std::nullopt;
}

// Replaces the decimal point from toDecimalString with a comma, so "1234.50" becomes "1234,50";
// callers pass a magnitude.
std::string commaDecimal(std::int64_t absMinor) {
    std::string text = ledger::toDecimalString(absMinor);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// An absolute value that cannot overflow: INT64_MIN, whose negation does not fit, maps to
// INT64_MAX.
std::int64_t absMinor(std::int64_t v) {
    return v == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                         : (v < 0 ? -v : v);
}

// Whitespace-only text counts as no description; otherwise the trimmed text is kept.
std::optional<std::string> trimmedOrNull(const std::string& text) {
    const std::string_view t = ledger::trimText(text);
    if (t.empty()) {
        return std::nullopt;
    }
    return std::string(t);
}

// Returns the first non-archived account other than notId, in catalog order, used to keep source
// and target apart; nullptr when no other live account exists.
const ledger::Account* firstOtherAccount(const Catalog& catalog, const std::string& notId) {
    for (const auto& a : catalog.accounts) {
        if (a.id != notId && !a.isArchived()) {
            return &a;
        }
    }
    return nullptr;
}

std::tm localParts(std::int64_t ms) {
    // Floors to whole seconds so negative instants round down. -1500 ms gives -1 from the
    // division, then the negative remainder lowers it to -2.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

std::int64_t floorMinute(std::int64_t ms) {
    // Floors to the start of the minute, also before the epoch. -30000 ms gives m = 0, the
    // negative remainder lowers it to -1, and the result is -60000.
    std::int64_t m = ms / kMinuteMs;
    if (ms % kMinuteMs < 0) {
        --m;
    }
    return m * kMinuteMs;
}

// The stored instant when the text still shows it, so an untouched date keeps its
// seconds; else the typed minute.
std::optional<std::int64_t> dateOf(const DateCheck& check, const std::string& text,
                                   std::optional<std::int64_t> stored) {
    // An untouched date stays exact: a stored 12:34:56 shows as "…12:34". While the text is
    // unchanged, the stored instant is returned instead of reparsed as 12:34:00.
    if (stored && text == formatLocalMinutes(*stored)) {
        return stored;
    }
    // Once the text differs, the parsed minute is used; it is empty only when parsing failed.
    return check.value;
}

std::string accountCurrency(const Catalog& catalog, const Mode& mode, const State& state,
                            bool target) {
    // An existing cross-book pair takes both currencies from the accounts loaded with it.
    if (mode.crossBook) {
        return target ? mode.crossBook->targetAccount.currency
                      : mode.crossBook->sourceAccount.currency;
    }
    // A new cross-book target lives in another book, so it is looked up in that book's account
    // list. An unknown book or account gives an empty code, which makes transferCurrencies report
    // no pair.
    if (target && state.crossBook) {
        if (const auto* book = catalog.targetBook(state.targetBookId)) {
            for (const auto& a : book->accounts) {
                if (a.id == state.targetAccountId) {
                    return a.currency;
                }
            }
        }
        return {};
    }
    // Otherwise both accounts belong to the open book; an unknown id gives an empty code.
    const auto* a = catalog.account(target ? state.targetAccountId : state.sourceAccountId);
    return a ? a->currency : std::string();
}

bool targetBookReadOnly(const Catalog& catalog, const Mode& mode, const State& state) {
    // Only a new cross-book transfer being set up is checked; an existing pair or a non-transfer
    // form is never read-only here.
    if (state.kind != Kind::Transfer || mode.crossBook || !state.crossBook) {
        return false;
    }
    const auto* book = catalog.targetBook(state.targetBookId);
    // An unknown target book is not read-only; checkSave rejects it instead as a missing target
    // account.
    return book != nullptr && !book->selectable;
}

}  // namespace

// The stored text of each kind, which checkSave writes into operations and patches and parseKind
// reads back.
std::string_view kindName(Kind kind) {
    switch (kind) {
        case Kind::Expense:
            return "expense";
        case Kind::Income:
            return "income";
        case Kind::Transfer:
            return "transfer";
    }
    return "expense";
}

// The inverse of kindName. Any other text, "adjustment" included, gives nullopt.
std::optional<Kind> parseKind(std::string_view name) {
    if (name == "expense") {
        return Kind::Expense;
    }
    if (name == "income") {
        return Kind::Income;
    }
    if (name == "transfer") {
        return Kind::Transfer;
    }
    return std::nullopt;
}

// ---- catalog and mode

const ledger::Account* Catalog::account(const std::string& id) const {
    // A linear search by id that includes archived accounts; nullptr when absent.
    for (const auto& a : accounts) {
        if (a.id == id) {
            return &a;
        }
    }
    return nullptr;
}

// Both a missing id and an id no category carries give nullptr.
const ledger::Category* Catalog::category(const std::optional<std::string>& id) const {
    if (!id) {
        return nullptr;
    }
    for (const auto& c : categories) {
        if (c.id == *id) {
            return &c;
        }
    }
    return nullptr;
}

// Matches on the target's book id; nullptr when no offered target has it.
const ledger::CrossBookTargetBook* Catalog::targetBook(const std::string& id) const {
    for (const auto& b : crossBookTargets) {
        if (b.book.id == id) {
            return &b;
        }
    }
    return nullptr;
}

Catalog loadCatalog(const db::Db& db, const std::string& bookId,
                    const std::optional<std::string>& memberId) {
    // Each list is its own read for bookId. The cross-book targets also depend on memberId.
    Catalog c;
    c.book = ledger::requireBook(db, bookId);
    c.accounts = ledger::listAccounts(db, bookId);
    c.categories = ledger::listCategories(db, bookId);
    c.counterparties = ledger::listCounterparties(db, bookId);
    c.crossBookTargets = ledger::listCrossBookTargetBooks(db, bookId, memberId);
    return c;
}

// True for a transfer-kind operation whose same-book link loadMode could not load.
bool Mode::transferPairMissing() const {
    return op && op->kind == "transfer" && !transfer;
}

// An ordinary operation filed under a Transfer-kind category. initialState opens such an operation
// on the Transfer tab, and tabLocks locks the other tabs for it.
bool Mode::legacyTransferCategory(const Catalog& catalog) const {
    if (!op || op->kind == "transfer" || crossBook) {
        return false;
    }
    const auto* category = catalog.category(op->categoryId);
    return category && category->kind == ledger::CategoryKind::Transfer;
}

Mode loadMode(const db::Db& db, const std::string& transactionId) {
    Mode mode;
    // A missing id throws TransactionNotFoundError rather than returning a Mode without an
    // operation.
    mode.op = ledger::getTransaction(db, transactionId);
    if (!mode.op) {
        throw ledger::TransactionNotFoundError("Операция не найдена: " + transactionId);
    }
    // Transfer-kind operations look for their same-book link. Any other kind may be one leg of a
    // cross-book pair, whose books and accounts are all read so both sides can be shown.
    if (mode.op->kind == "transfer") {
        if (auto pair = ledger::loadTransferByTransactionId(db, transactionId)) {
            mode.transfer =
                TransferContext{pair->link.id, pair->source, pair->target, pair->link.exchangeRate};
        }
    } else if (auto pair = ledger::crossBookTransferForTransaction(db, transactionId)) {
        CrossBookContext cb;
        cb.linkId = pair->link.id;
        cb.source = pair->source;
        cb.target = pair->target;
        cb.sourceBook = ledger::requireBook(db, pair->link.sourceBookId);
        cb.targetBook = ledger::requireBook(db, pair->link.targetBookId);
        cb.sourceAccount = ledger::requireAccount(db, pair->source.accountId);
        cb.targetAccount = ledger::requireAccount(db, pair->target.accountId);
        mode.crossBook = std::move(cb);
    }
    // Series context is attached only while the rule exists and is not deleted. A schedule text
    // that does not parse becomes an empty JSON object rather than failing the load.
    if (mode.op->recurringSourceId) {
        if (auto rule = ledger::findRecurringRule(db, *mode.op->recurringSourceId);
            rule && !rule->deletedAt) {
            RecurrenceInstance instance;
            instance.schedule = ledger::parseRuleJson(rule->scheduleText).value_or(Json::object());
            instance.active = rule->active;
            // The rule is moved only after its active flag has been copied, since the move leaves
            // the optional's contents unspecified.
            instance.rule = std::move(*rule);
            mode.recurrence = std::move(instance);
        }
    }
    return mode;
}

// ---- remembered values of this run

namespace {
// Function-local statics give one remembered slot per process, created on first use. Every access
// takes this mutex, so readers never see a half-written value.
std::mutex& rememberedMutex() {
    static std::mutex m;
    return m;
}
Remembered& rememberedSlot() {
    static Remembered r;
    return r;
}
}  // namespace

// Returns a copy made under the lock, so callers never hold a reference into the shared slot.
Remembered remembered() {
    std::lock_guard lock(rememberedMutex());
    return rememberedSlot();
}

void remember(const std::string& accountId) {
    std::lock_guard lock(rememberedMutex());
    // Overwrites the whole slot under the lock.
    rememberedSlot() = {accountId};
}

void forgetRemembered() {
    std::lock_guard lock(rememberedMutex());
    rememberedSlot() = {};
}

// ---- initial values

State initialState(const Catalog& catalog, const Mode& mode, const NewDefaults& defaults) {
    State s;
    // A new operation starts from the defaults. The Transfer tab is honoured only when the catalog
    // offers transfers; otherwise the form opens on Expense.
    if (mode.isNew()) {
        s.kind = defaults.kind.value_or(Kind::Expense);
        if (s.kind == Kind::Transfer && !catalog.offersTransfers) {
            s.kind = Kind::Expense;
        }
        // defaultAccountForNewOperation is given, in this order, the caller's account, the last
        // used one and the catalog's first account. An empty catalog supplies no fallback, and no
        // result leaves the id empty.
        const std::string fallback = catalog.accounts.empty() ? "" : catalog.accounts.front().id;
        s.sourceAccountId =
            ledger::defaultAccountForNewOperation(
                catalog.accounts,
                {defaults.accountId, defaults.lastUsedAccountId,
                 fallback.empty() ? std::nullopt : std::optional<std::string>(fallback)})
                .value_or("");
        // The target is prefilled with another live account, so switching to Transfer does not
        // start with source equal to target.
        if (const auto* other = firstOtherAccount(catalog, s.sourceAccountId)) {
            s.targetAccountId = other->id;
        }
        // The category starts as the tab's first and is replaced by the default only when that id
        // exists in the catalog, so a stale default is ignored.
        s.categoryId = firstCategoryOfKind(catalog, s.kind);
        if (defaults.categoryId && catalog.category(defaults.categoryId)) {
            s.categoryId = defaults.categoryId;
        }
        s.counterpartyId = defaults.counterpartyId;
        // The default date is now, to the minute: never rounded, so a late evening never
        // becomes tomorrow.
        s.dateText = formatLocalMinutes(floorMinute(defaults.now));
    } else {
        const ledger::Transaction& op = *mode.op;
        // For a transfer or cross-book pair, amount and date come from the source leg, even when
        // the editor was opened on the target leg.
        const ledger::Transaction& lead =
            mode.transfer ? mode.transfer->source : (mode.crossBook ? mode.crossBook->source : op);
        // Any transfer link, stored transfer kind or legacy transfer category opens the Transfer
        // tab. An adjustment counts as income when its amount is zero or more, and as expense
        // otherwise.
        if (mode.transfer || mode.crossBook || op.kind == "transfer" ||
            mode.legacyTransferCategory(catalog)) {
            s.kind = Kind::Transfer;
        } else if (op.kind == "income" || (op.kind == "adjustment" && op.amountMinor >= 0)) {
            s.kind = Kind::Income;
        } else {
            s.kind = Kind::Expense;
        }
        // The form always shows the magnitude; the direction is carried by the kind.
        s.amountText = commaDecimal(absMinor(lead.amountMinor));
        s.categoryId = op.categoryId;
        s.counterpartyId = op.counterpartyId;
        s.description = op.description.value_or("");
        s.dateText = formatLocalMinutes(lead.occurredAt);
        if (mode.transfer) {
            s.sourceAccountId = mode.transfer->source.accountId;
            s.targetAccountId = mode.transfer->target.accountId;
            // A same-book transfer takes its category from the source leg, replacing the one read
            // from op, which may be the target leg.
            s.categoryId = mode.transfer->source.categoryId;
        } else if (mode.crossBook) {
            s.crossBook = true;
            s.sourceAccountId = mode.crossBook->sourceAccount.id;
            s.targetAccountId = mode.crossBook->targetAccount.id;
            s.targetBookId = mode.crossBook->targetBook.id;
        } else {
            s.sourceAccountId = op.accountId;
        }
        // The received amount and basis are prefilled only for a linked pair whose two currencies
        // differ.
        const ledger::Transaction* targetLeg =
            mode.transfer ? &mode.transfer->target
                          : (mode.crossBook ? &mode.crossBook->target : nullptr);
        if (targetLeg) {
            if (auto pair = transferCurrencies(catalog, mode, s)) {
                s.receivedText = commaDecimal(absMinor(targetLeg->amountMinor));
                // Marking the received amount as last edited makes the rate derive from it rather
                // than from the empty rate text.
                s.lastEdited = ledger::FxLastEdited::Target;
                std::optional<ledger::RateBasis> remembered;
                if (defaults.rememberedBasis) {
                    remembered = defaults.rememberedBasis(pair->first, pair->second);
                }
                // The basis is chosen from the rate the stored minor amounts imply and from the
                // basis remembered for this currency pair, when the caller supplies a lookup.
                s.basis =
                    ledger::defaultRateBasis(pair->first, pair->second,
                                             ledger::Rate::derived(absMinor(targetLeg->amountMinor),
                                                                   absMinor(lead.amountMinor)),
                                             remembered);
            }
        }
    }
    // A new two-currency form gets its basis without a derived rate, since nothing has been typed.
    // Edits skip this because the form is not new.
    if (auto pair = transferCurrencies(catalog, mode, s); pair && mode.isNew()) {
        std::optional<ledger::RateBasis> rememberedBasis;
        if (defaults.rememberedBasis) {
            rememberedBasis = defaults.rememberedBasis(pair->first, pair->second);
        }
        s.basis =
            ledger::defaultRateBasis(pair->first, pair->second, std::nullopt, rememberedBasis);
    }
    return s;
}

// ---- dates

std::string formatLocalMinutes(std::int64_t epochMs) {
    // Formats as dd.mm.yyyy hh:mm in local time, the shape parseLocalMinutes reads back; seconds
    // are dropped.
    const std::tm p = localParts(epochMs);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", p.tm_mday, p.tm_mon + 1,
                  p.tm_year + 1900, p.tm_hour, p.tm_min);
    return text;
}

// Reads day, month, year, hour and minute separated by '.', '.', a space and ':'. Every failure
// sets only error, never value.
DateCheck parseLocalMinutes(std::string_view text) {
    const std::string_view t = ledger::trimText(text);
    DateCheck out;
    int parts[5] = {};
    const char separators[4] = {'.', '.', ' ', ':'};
    std::size_t pos = 0;
    for (int i = 0; i < 5; ++i) {
        const std::size_t start = pos;
        // Digits are consumed per part, stopping after a fifth one, so an overlong part fails the
        // length test below without overflowing.
        while (pos < t.size() && std::isdigit(static_cast<unsigned char>(t[pos]))) {
            parts[i] = parts[i] * 10 + (t[pos] - '0');
            ++pos;
            if (pos - start > 4) {
                break;
            }
        }
        const std::size_t len = pos - start;
        // The year needs exactly four digits and every other part one or two, so "5.3.yyyy 9:07"
        // passes while a two-digit year fails.
        const bool ok = i == 2 ? len == 4 : (len == 1 || len == 2);
        if (!ok) {
            out.error = tr("tx-drawer.error.date-format");
            return out;
        }
        if (i < 4) {
            if (pos >= t.size() || t[pos] != separators[i]) {
                out.error = tr("tx-drawer.error.date-format");
                return out;
            }
            ++pos;
            // Extra spaces are accepted only between the date and the time.
            while (i == 2 && pos < t.size() && t[pos] == ' ') {
                ++pos;
            }
        }
    }
    // Any character left after the minutes makes the whole text invalid.
    if (pos != t.size()) {
        out.error = tr("tx-drawer.error.date-format");
        return out;
    }
    std::tm tm{};
    tm.tm_mday = parts[0];
    tm.tm_mon = parts[1] - 1;
    tm.tm_year = parts[2] - 1900;
    tm.tm_hour = parts[3];
    tm.tm_min = parts[4];
    // -1 lets mktime decide whether daylight saving applies at that local time.
    tm.tm_isdst = -1;
    // These are coarse bounds; the day's upper limit and the month length are left to mktime
    // below.
    const bool inRange = parts[1] >= 1 && parts[1] <= 12 && parts[0] >= 1 && parts[3] <= 23 &&
                         parts[4] <= 59 && parts[2] >= 1900;
    std::tm probe = tm;
    const std::time_t at = inRange ? std::mktime(&probe) : static_cast<std::time_t>(-1);
    // mktime normalises overflowing days, so day 31 of month 4 comes back as day 1 of month 5. The
    // changed day or month exposes such input as invalid.
    if (!inRange || at == static_cast<std::time_t>(-1) || probe.tm_mday != parts[0] ||
        probe.tm_mon != parts[1] - 1) {
        out.error = tr("tx-drawer.error.date-invalid");
        return out;
    }
    // The value is whole seconds times 1000, so a parsed date never carries seconds.
    out.value = static_cast<std::int64_t>(at) * 1000;
    return out;
}

// Rounds the local minute to a multiple of five, going up from a remainder of 3: 14:32 gives
// 14:30, 14:33 gives 14:35.
std::int64_t nowRoundedToFive(std::int64_t nowMs) {
    const std::int64_t minute = floorMinute(nowMs);
    const int m = localParts(minute).tm_min;
    const int rest = m % 5;
    const std::int64_t down = minute - rest * kMinuteMs;
    if (rest < 3) {
        return down;
    }
    const std::int64_t up = down + 5 * kMinuteMs;
    // 23:58 would become tomorrow's 00:00: an operation typed tonight stays tonight.
    return localParts(up).tm_mday == localParts(minute).tm_mday ? up : down;
}

// ---- amount

AmountCheck checkAmount(std::string_view text) {
    AmountCheck out;
    // Empty or whitespace-only text gets its own message before parsing, so it reads as missing
    // rather than malformed.
    if (ledger::trimMoneyWhitespace(text).empty()) {
        out.error = tr("tx-drawer.error.amount-required");
        return out;
    }
    std::int64_t value = 0;
    try {
        value = ledger::parseMoney(text);
    } catch (const std::exception&) {
        out.error = tr("tx-drawer.error.amount-invalid");
        return out;
    }
    if (value == 0) {
        out.error = tr("tx-drawer.error.amount-zero");
        return out;
    }
    // INT64_MIN is refused because negating it below would overflow.
    if (value == std::numeric_limits<std::int64_t>::min()) {
        out.error = tr("tx-drawer.error.amount-invalid");
        return out;
    }
    // A typed minus sign is accepted and dropped; the tab gives the direction.
    out.value = value < 0 ? -value : value;
    return out;
}

std::string amountHint(const Catalog& catalog, const Mode& mode, const State& state) {
    std::int64_t typed = 0;
    try {
        typed = ledger::trimMoneyWhitespace(state.amountText).empty()
                    ? 0
                    : ledger::parseMoney(state.amountText);
    } catch (const std::exception&) {
        // Unparseable text counts as typed, so the kind's hint still shows instead of the
        // empty-field hint.
        typed = 1;
    }
    if (typed == 0) {
        return tr("tx-drawer.hint.empty");
    }
    switch (state.kind) {
        case Kind::Expense:
            return tr("tx-drawer.hint.expense");
        case Kind::Income:
            return tr("tx-drawer.hint.income");
        case Kind::Transfer:
            break;
    }
    // Same-book transfers share one hint. Cross-book hints name both books when both names are
    // known.
    if (!state.crossBook) {
        return tr("tx-drawer.hint.transfer");
    }
    // A new pair's source is the open book. An existing pair uses its loaded books, so the names
    // stay right when the editor is opened from the target book.
    std::string source = catalog.book.name;
    std::string target;
    if (mode.crossBook) {
        source = mode.crossBook->sourceBook.name;
        target = mode.crossBook->targetBook.name;
    } else if (const auto* book = catalog.targetBook(state.targetBookId)) {
        target = book->book.name;
    }
    if (source.empty() || target.empty()) {
        return tr("tx-drawer.hint.cross-book");
    }
    return tr("tx-drawer.hint.cross-book-named", {{"source", source}, {"target", target}});
}

// ---- the form by kind

std::vector<ledger::Account> selectableAccounts(const Catalog& catalog, const Mode& mode,
                                                const std::string& chosenId) {
    // Archived accounts are hidden, except when editing and the account is the one already chosen,
    // so an old operation keeps showing its account.
    std::vector<ledger::Account> out;
    for (const auto& a : catalog.accounts) {
        if (!a.isArchived() || (!mode.isNew() && a.id == chosenId)) {
            out.push_back(a);
        }
    }
    return out;
}

std::vector<ledger::Category> offeredCategories(const Catalog& catalog, const Mode& mode,
                                                Kind kind) {
    // Offers the tab's own kind, every System category, and the operation's current category
    // whatever its kind, so an edit keeps its stored choice in the list.
    const auto wanted = categoryKindFor(kind);
    std::vector<ledger::Category> out;
    for (const auto& c : catalog.categories) {
        const bool own = mode.op && mode.op->categoryId == c.id;
        if (c.kind == wanted || c.kind == ledger::CategoryKind::System || own) {
            out.push_back(c);
        }
    }
    return out;
}

// Catalog order decides the default; nullopt when the book has no category of that kind.
std::optional<std::string> firstCategoryOfKind(const Catalog& catalog, Kind kind) {
    const auto wanted = categoryKindFor(kind);
    for (const auto& c : catalog.categories) {
        if (c.kind == wanted) {
            return c.id;
        }
    }
    return std::nullopt;
}

// The cross-book category is recognised as a top-level System category whose icon is "exchange";
// nullopt when none exists.
std::optional<std::string> crossBookCategory(const Catalog& catalog) {
    for (const auto& c : catalog.categories) {
        if (c.kind == ledger::CategoryKind::System && !c.parentId && c.icon == "exchange") {
            return c.id;
        }
    }
    return std::nullopt;
}

void switchKind(const Catalog& catalog, State& state, Kind kind) {
    state.kind = kind;
    // Every tab switch resets the category: to the cross-book one for a cross-book transfer,
    // otherwise to the tab's first.
    state.categoryId = kind == Kind::Transfer && state.crossBook
                           ? crossBookCategory(catalog)
                           : firstCategoryOfKind(catalog, kind);
}

void chooseSource(const Catalog& catalog, State& state, const std::string& accountId) {
    // Picking the current same-book target as source first moves the target to another live
    // account, so the two never end up equal. Cross-book targets are left alone.
    if (!state.crossBook && accountId == state.targetAccountId) {
        const auto* other = firstOtherAccount(catalog, accountId);
        state.targetAccountId = other ? other->id : std::string();
    }
    state.sourceAccountId = accountId;
}

void setCrossBook(const Catalog& catalog, State& state, bool on) {
    // Turning cross-book on takes the first selectable target book, or the first listed one when
    // none is selectable so the read-only message can show. That book's first account becomes the
    // target.
    state.crossBook = on;
    if (on) {
        state.categoryId = crossBookCategory(catalog);
        const ledger::CrossBookTargetBook* chosen = nullptr;
        for (const auto& b : catalog.crossBookTargets) {
            if (b.selectable) {
                chosen = &b;
                break;
            }
        }
        if (!chosen && !catalog.crossBookTargets.empty()) {
            chosen = &catalog.crossBookTargets.front();
        }
        state.targetBookId = chosen ? chosen->book.id : std::string();
        state.targetAccountId =
            chosen && !chosen->accounts.empty() ? chosen->accounts.front().id : std::string();
    } else {
        // Turning it off restores the plain transfer category and a same-book target other than
        // the source.
        state.categoryId = firstCategoryOfKind(catalog, Kind::Transfer);
        state.targetBookId.clear();
        const auto* other = firstOtherAccount(catalog, state.sourceAccountId);
        state.targetAccountId = other ? other->id : std::string();
    }
}

void chooseTargetBook(const Catalog& catalog, State& state, const std::string& bookId) {
    // A new book always resets the target account to that book's first account, or to empty when
    // it has none or is unknown.
    state.targetBookId = bookId;
    const auto* book = catalog.targetBook(bookId);
    state.targetAccountId =
        book && !book->accounts.empty() ? book->accounts.front().id : std::string();
}

// A quickly created counterparty is a supplier on an expense and a client on an income; transfers
// use "other".
std::string quickCounterpartyKind(Kind kind) {
    switch (kind) {
        case Kind::Expense:
            return "supplier";
        case Kind::Income:
            return "client";
        case Kind::Transfer:
            break;
    }
    return "other";
}

TabLocks tabLocks(const Catalog& catalog, const Mode& mode) {
    TabLocks locks;
    // An existing operation counts as a transfer when its stored kind is transfer or when it is a
    // leg of a cross-book pair.
    const bool editingTransfer =
        !mode.isNew() && (mode.op->kind == "transfer" || mode.crossBook.has_value());
    // Transfers and legacy transfer-category operations cannot move to Expense or Income, and both
    // tabs carry the same tooltip.
    if (editingTransfer || mode.legacyTransferCategory(catalog)) {
        const std::string tip = tr("tx-drawer.tab.locked-transfer");
        locks.expense = {false, tip};
        locks.income = {false, tip};
    }
    // Transfer is open to new operations when the catalog offers transfers, and to existing
    // transfers. Otherwise its tooltip depends on whether the form is new.
    if ((mode.isNew() && catalog.offersTransfers) || editingTransfer) {
        locks.transfer = {true, {}};
    } else {
        locks.transfer = {false, mode.isNew() ? tr("tx-drawer.tab.transfer-new-only")
                                              : tr("tx-drawer.tab.transfer-locked")};
    }
    return locks;
}

std::string topWarning(const Catalog& catalog, const Mode& mode) {
    // A missing pair takes precedence over the legacy-category warning, so at most one warning
    // shows.
    if (mode.transferPairMissing()) {
        return tr("tx-drawer.warning.pair-missing");
    }
    if (mode.legacyTransferCategory(catalog)) {
        return tr("tx-drawer.warning.legacy-transfer");
    }
    return {};
}

// ---- rate block

std::optional<std::pair<std::string, std::string>> transferCurrencies(const Catalog& catalog,
                                                                      const Mode& mode,
                                                                      const State& state) {
    // Gives both codes only for a transfer whose two accounts are known and differ. This one test
    // decides whether the rate block shows, whether save needs a rate and whether checkSave
    // converts.
    if (state.kind != Kind::Transfer) {
        return std::nullopt;
    }
    const std::string src = accountCurrency(catalog, mode, state, false);
    const std::string dst = accountCurrency(catalog, mode, state, true);
    if (src.empty() || dst.empty() || src == dst) {
        return std::nullopt;
    }
    return std::make_pair(src, dst);
}

std::string fxMoneyText(std::int64_t minor, std::string_view code) {
    return ledger::formatMoney(minor) + " " + ledger::rateCurrencySymbol(code);
}

namespace {

// A translation equal to the key is treated as absent, and "1 " plus the currency symbol is used
// instead.
std::string currencyUnitName(std::string_view code) {
    const std::string key = "tx-drawer.fx.cur." + std::string(code);
    const std::string name = tr(key);
    return name == key ? "1 " + ledger::rateCurrencySymbol(code) : name;
}

}  // namespace

// Builds the rate panel from the raw text fields without throwing: parse failures leave values
// empty, and conversion errors become the footnote.
RateBlock rateBlock(const Catalog& catalog, const Mode& mode, const State& state) {
    RateBlock block;
    const auto pair = transferCurrencies(catalog, mode, state);
    if (!pair) {
        return block;
    }
    block.shown = true;
    block.sourceCode = pair->first;
    block.targetCode = pair->second;
    block.sourceSymbol = ledger::rateCurrencySymbol(pair->first);
    block.targetSymbol = ledger::rateCurrencySymbol(pair->second);
    block.bases = {
        {ledger::RateBasis::PerSrc, tr("tx-drawer.fx.per", {{"sym", block.sourceSymbol}})},
        {ledger::RateBasis::PerDst, tr("tx-drawer.fx.per", {{"sym", block.targetSymbol}})}};

    // source follows checkAmount's rules: the magnitude, left unset for empty, zero, INT64_MIN or
    // unparseable text.
    std::optional<std::int64_t> source;
    try {
        if (!ledger::trimMoneyWhitespace(state.amountText).empty()) {
            const std::int64_t v = ledger::parseMoney(state.amountText);
            if (v != 0 && v != std::numeric_limits<std::int64_t>::min()) {
                source = v < 0 ? -v : v;
            }
        }
    } catch (const std::exception&) {
    }
    // Whichever field was edited last drives the conversion. When it is blank, the footnote
    // prompts for input before any error shows.
    const std::string& lastText =
        state.lastEdited == ledger::FxLastEdited::Target ? state.receivedText : state.rateText;
    // The rate as typed in the chosen basis: typed, or derived from the received amount.
    std::optional<ledger::Rate> shownRate;
    std::optional<std::int64_t> target;
    std::string errorKey;
    // With the rate typed, the shown rate is the parsed text, and the received amount is computed
    // only once a source amount exists. Without one, a non-blank rate that fails to parse reports
    // kFxPositive.
    if (state.lastEdited == ledger::FxLastEdited::Rate) {
        shownRate = ledger::parseRate(state.rateText);
        if (source) {
            const auto conv = ledger::convertTransferAmount(
                state.lastEdited, state.rateText, state.receivedText, state.basis, *source);
            if (conv.ok()) {
                target = conv.targetMinor;
            } else {
                errorKey = conv.errorKey;
            }
        } else if (!ledger::trimText(state.rateText).empty() && !shownRate) {
            errorKey = std::string(ledger::kFxPositive);
        }
    } else if (source) {
        // With the received amount typed, the rate is derived per source unit from the two minor
        // amounts, then flipped when the per-target basis is chosen.
        const auto conv = ledger::convertTransferAmount(state.lastEdited, state.rateText,
                                                        state.receivedText, state.basis, *source);
        if (conv.ok()) {
            target = conv.targetMinor;
            if (auto perSrc = ledger::Rate::derived(conv.targetMinor, *source)) {
                shownRate =
                    state.basis == ledger::RateBasis::PerSrc ? *perSrc : perSrc->reciprocal();
            }
        } else {
            errorKey = conv.errorKey;
        }
    }
    // Footnote order: a prompt for a blank driving field, then the error, then a prompt when no
    // rate could be shown.
    if (ledger::trimText(lastText).empty()) {
        block.footnote = tr("tx-drawer.fx.result.prompt");
        return block;
    }
    if (!errorKey.empty()) {
        block.footnote = tr(errorKey);
        block.footnoteIsError = true;
        return block;
    }
    if (!shownRate) {
        block.footnote = tr("tx-drawer.fx.result.prompt");
        return block;
    }
    // When the received amount drives, the derived rate is offered as the rate field's
    // placeholder.
    if (state.lastEdited == ledger::FxLastEdited::Target) {
        block.ratePlaceholder = ledger::formatRate(*shownRate);
    }
    // Per source unit counts the target currency per one source unit; per target unit counts the
    // reverse.
    const bool perSrc = state.basis == ledger::RateBasis::PerSrc;
    const std::string& counted = perSrc ? pair->second : pair->first;
    const std::string& unit = perSrc ? pair->first : pair->second;
    const std::string ratePart = tr("tx-drawer.fx.result.atRate") + " " +
                                 ledger::formatRate(*shownRate) + " " +
                                 ledger::rateCurrencySymbol(counted) + " " +
                                 tr("tx-drawer.fx.result.per") + " " + currencyUnitName(unit);
    // With both amounts known, the footnote shows the conversion before the rate; otherwise it
    // shows just the rate.
    if (source && target) {
        block.footnote = fxMoneyText(*source, pair->first) + " " +
                         tr("tx-drawer.fx.result.become") + " " +
                         fxMoneyText(*target, pair->second) + " · " + ratePart;
    } else {
        block.footnote = ratePart;
    }
    return block;
}

// A typed rate is inverted so it means the same conversion under the new basis. A received amount
// needs nothing, because the rate is derived from it.
void switchBasis(State& state, ledger::RateBasis basis) {
    if (basis == state.basis) {
        return;
    }
    if (state.lastEdited == ledger::FxLastEdited::Rate) {
        state.rateText = ledger::invertRateText(state.rateText);
    }
    state.basis = basis;
}

// ---- save

SaveButton saveButton(const Catalog& catalog, const Mode& mode, const State& state) {
    // The first failing check disables saving with its reason, in this order: missing pair,
    // read-only target book, blank driving field of a two-currency transfer. Otherwise the default
    // SaveButton is returned.
    if (mode.transferPairMissing()) {
        return {false, tr("tx-drawer.save.pair-missing")};
    }
    if (targetBookReadOnly(catalog, mode, state)) {
        return {false, tr("tx-drawer.error.target-book-readonly")};
    }
    if (transferCurrencies(catalog, mode, state)) {
        const std::string& last =
            state.lastEdited == ledger::FxLastEdited::Target ? state.receivedText : state.rateText;
        if (ledger::trimText(last).empty()) {
            return {false, tr("tx-drawer.save.fx-required")};
        }
    }
    return {};
}

namespace {

// Result of a two-currency conversion: either an error tied to the Rate field, or the target
// amount and rate text to store. All members are empty for one currency.
struct Conversion {
    std::optional<FieldError> error;
    std::optional<std::int64_t> targetMinor;
    std::optional<std::string> rateText;
};

Conversion convertIfNeeded(const Catalog& catalog, const Mode& mode, const State& state,
                           std::int64_t amount) {
    Conversion out;
    // Same-currency transfers return an empty result, so callers fall back to the source amount.
    if (!transferCurrencies(catalog, mode, state)) {
        return out;
    }
    const auto conv = ledger::convertTransferAmount(state.lastEdited, state.rateText,
                                                    state.receivedText, state.basis, amount);
    if (!conv.ok()) {
        out.error = FieldError{Field::Rate, tr(conv.errorKey)};
        return out;
    }
    out.targetMinor = conv.targetMinor;
    out.rateText = conv.rateText;
    return out;
}

SaveCheck fail(Field field, std::string message) {
    SaveCheck c;
    c.error = FieldError{field, std::move(message)};
    return c;
}

SaveCheck planned(Plan plan, std::string_view actionKey) {
    SaveCheck c;
    c.plan = std::move(plan);
    c.action = tr(actionKey);
    return c;
}

}  // namespace

// Validates in a fixed order and returns at the first problem (amount, date, then the per-kind
// checks), so only one field error shows at a time.
SaveCheck checkSave(const Catalog& catalog, const Mode& mode, const State& state,
                    bool hasPendingFiles) {
    const AmountCheck amount = checkAmount(state.amountText);
    if (!amount.value) {
        return fail(Field::Amount, amount.error);
    }
    const DateCheck date = parseLocalMinutes(state.dateText);
    if (!date.value) {
        return fail(Field::Date, date.error);
    }
    const std::optional<std::string> description = trimmedOrNull(state.description);

    // An existing cross-book pair is edited through its link alone. Accounts and books are not in
    // the patch, only the amounts, category, description and date.
    if (state.kind == Kind::Transfer && mode.crossBook) {
        const CrossBookContext& cb = *mode.crossBook;
        const Conversion conv = convertIfNeeded(catalog, mode, state, *amount.value);
        if (conv.error) {
            return fail(conv.error->field, conv.error->message);
        }
        ledger::CrossBookTransferPatch patch;
        patch.amountMinor = *amount.value;
        if (conv.targetMinor) {
            patch.amountTargetMinor = conv.targetMinor;
        }
        // The category belongs to the source book: from the target book it stays.
        if (catalog.book.id == cb.sourceBook.id) {
            patch.categoryId = state.categoryId;
        }
        patch.description = description;
        // dateOf always has a value here because date.value was checked above. It keeps the source
        // leg's stored instant while the text is untouched.
        patch.occurredAt = *dateOf(date, state.dateText, cb.source.occurredAt);
        return planned(UpdateCrossBook{cb.linkId, patch}, "tx-drawer.action.update-cross-book");
    }

    if (state.kind == Kind::Transfer) {
        const auto* source = catalog.account(state.sourceAccountId);
        if (!source) {
            return fail(Field::SourceAccount, tr("tx-drawer.error.account-required"));
        }
        // A cross-book target is searched in the chosen target book's accounts; a same-book target
        // comes from the open book.
        const ledger::CrossBookTargetBook* targetBook =
            state.crossBook ? catalog.targetBook(state.targetBookId) : nullptr;
        const ledger::Account* target = nullptr;
        if (state.crossBook) {
            if (targetBook) {
                for (const auto& a : targetBook->accounts) {
                    if (a.id == state.targetAccountId) {
                        target = &a;
                    }
                }
            }
        } else {
            target = catalog.account(state.targetAccountId);
        }
        if (!target) {
            return fail(Field::TargetAccount, tr("tx-drawer.error.account-required"));
        }
        // Archived accounts are refused only for new operations, so editing an old one on an
        // archived account still saves. A cross-book target's archived state is not checked.
        if (mode.isNew()) {
            if (source->isArchived()) {
                return fail(Field::SourceAccount, tr("tx-drawer.error.account-archived"));
            }
            if (!state.crossBook && target->isArchived()) {
                return fail(Field::TargetAccount, tr("tx-drawer.error.account-archived"));
            }
        }
        // Equal source and target matter only inside one book.
        if (!state.crossBook && source->id == target->id) {
            return fail(Field::TargetAccount, tr("tx-drawer.error.same-account"));
        }
        const Conversion conv = convertIfNeeded(catalog, mode, state, *amount.value);
        if (conv.error) {
            return fail(conv.error->field, conv.error->message);
        }
        // The read-only target check comes after conversion, so a bad rate is reported first.
        if (targetBookReadOnly(catalog, mode, state)) {
            return fail(Field::TargetBook, tr("tx-drawer.error.target-book-readonly"));
        }
        // A new cross-book transfer also needs the catalog to offer cross-book transfers and the
        // target book to exist.
        if (mode.isNew() && state.crossBook) {
            if (!catalog.offersCrossBook() || !targetBook) {
                return fail(Field::None, tr("tx-drawer.error.cross-book-unavailable"));
            }
            ledger::NewCrossBookTransfer in;
            in.sourceBookId = catalog.book.id;
            in.targetBookId = targetBook->book.id;
            in.sourceAccountId = source->id;
            in.targetAccountId = target->id;
            in.amountMinor = *amount.value;
            in.amountTargetMinor = conv.targetMinor;
            in.occurredAt = *date.value;
            in.description = description;
            in.categoryId = state.categoryId;
            return planned(CreateCrossBook{in}, "tx-drawer.action.create-cross-book");
        }
        // An existing same-book transfer is patched in full. Without conversion, the target amount
        // equals the source amount.
        if (mode.transfer) {
            ledger::TransferPatch patch;
            patch.sourceAccountId = source->id;
            patch.targetAccountId = target->id;
            patch.amountSourceMinor = *amount.value;
            patch.amountTargetMinor = conv.targetMinor.value_or(*amount.value);
            patch.exchangeRate = conv.rateText;
            patch.categoryId = state.categoryId;
            patch.occurredAt = *dateOf(date, state.dateText, mode.transfer->source.occurredAt);
            patch.description = description;
            return planned(UpdateTransfer{mode.transfer->linkId, patch},
                           "tx-drawer.action.update-transfer");
        }
        // A new same-book transfer; amountTargetMinor stays empty when both currencies match.
        if (mode.isNew()) {
            ledger::NewTransfer in;
            in.bookId = catalog.book.id;
            in.sourceAccountId = source->id;
            in.targetAccountId = target->id;
            in.amountSourceMinor = *amount.value;
            in.amountTargetMinor = conv.targetMinor;
            in.exchangeRate = conv.rateText;
            in.categoryId = state.categoryId;
            in.description = description;
            in.occurredAt = *date.value;
            return planned(CreateTransfer{in}, "tx-drawer.action.create-transfer");
        }
        // Reached when editing a Transfer-tab form with no loaded link, such as a legacy-category
        // operation or one whose pair is missing.
        return fail(Field::None, tr("tx-drawer.error.transfer-unavailable"));
    }

    // Income and expense use the source account field as their only account.
    const auto* account = catalog.account(state.sourceAccountId);
    if (!account) {
        return fail(Field::Account, tr("tx-drawer.error.account-required"));
    }
    if (mode.isNew() && account->isArchived()) {
        return fail(Field::Account, tr("tx-drawer.error.account-archived"));
    }
    const std::string kind(kindName(state.kind));

    // Editing an operation in a series produces a series patch carrying every field, applied by
    // the scope passed to executePlan.
    if (!mode.isNew()) {
        const ledger::Transaction& op = *mode.op;
        if (mode.recurrence) {
            ledger::RecurrencePatch patch;
            patch.kind = kind;
            patch.amountMinor = *amount.value;
            patch.accountId = account->id;
            patch.categoryId = state.categoryId;
            patch.counterpartyId = state.counterpartyId;
            patch.description = description;
            // When nothing differs from the stored operation and files are pending, only the files
            // are attached and the series is left untouched.
            const bool unchanged =
                kind == op.kind && *amount.value == absMinor(op.amountMinor) &&
                account->id == op.accountId && state.categoryId == op.categoryId &&
                state.counterpartyId == op.counterpartyId && description == op.description &&
                state.dateText == formatLocalMinutes(op.occurredAt);
            if (unchanged && hasPendingFiles) {
                return planned(AttachOnly{op.id}, "tx-drawer.action.update");
            }
            return planned(EditSeries{op.id, patch}, "tx-drawer.action.update-series");
        }
        ledger::TransactionPatch patch;
        // A plain edit sends only changed fields, but kind and amount always travel together, and
        // a move to another account sends them too.
        if (kind != op.kind || *amount.value != absMinor(op.amountMinor)) {
            patch.kind = kind;
            patch.amountMinor = *amount.value;
        }
        if (account->id != op.accountId) {
            patch.accountId = account->id;
            patch.kind = kind;
            patch.amountMinor = *amount.value;
        }
        if (state.categoryId != op.categoryId) {
            patch.categoryId = state.categoryId;
        }
        if (state.counterpartyId != op.counterpartyId) {
            patch.counterpartyId = state.counterpartyId;
        }
        if (description != op.description) {
            patch.description = description;
        }
        // The date counts as changed only once the text no longer shows the stored minute, because
        // dateOf returns the stored instant otherwise.
        if (const auto at = *dateOf(date, state.dateText, op.occurredAt); at != op.occurredAt) {
            patch.occurredAt = at;
        }
        // An empty patch with pending files becomes AttachOnly. An empty patch without files is
        // still planned as an edit.
        const bool empty = !patch.kind && !patch.amountMinor && !patch.accountId &&
                           !patch.categoryId && !patch.counterpartyId && !patch.description &&
                           !patch.occurredAt;
        if (empty && hasPendingFiles) {
            return planned(AttachOnly{op.id}, "tx-drawer.action.update");
        }
        return planned(EditOperation{op.id, patch}, "tx-drawer.action.update");
    }

    // A repeating schedule creates a series only in a personal book. Elsewhere the same form saves
    // one operation and the repetition is ignored.
    if (state.recurrence.repeats() && catalog.personalBook()) {
        ledger::NewPersonalRecurrence in;
        in.bookId = catalog.book.id;
        // The template holds the operation's fields as JSON, optional ones only when set, plus the
        // account's currency.
        Json templ = Json::object();
        templ["kind"] = kind;
        templ["amountMinor"] = *amount.value;
        templ["accountId"] = account->id;
        templ["currency"] = account->currency;
        if (state.categoryId) {
            templ["categoryId"] = *state.categoryId;
        }
        if (state.counterpartyId) {
            templ["counterpartyId"] = *state.counterpartyId;
        }
        if (description) {
            templ["description"] = *description;
        }
        in.templ = std::move(templ);
        // The schedule is built from the repetition settings, anchored at the parsed date.
        in.schedule = scheduleJson(state.recurrence, *date.value);
        return planned(CreateRecurring{in}, "tx-drawer.action.create");
    }
    // Otherwise a single new operation is created in the account's currency.
    ledger::NewTransaction in;
    in.bookId = catalog.book.id;
    in.accountId = account->id;
    in.kind = kind;
    in.amountMinor = *amount.value;
    in.currency = account->currency;
    in.occurredAt = *date.value;
    in.categoryId = state.categoryId;
    in.counterpartyId = state.counterpartyId;
    in.description = description;
    return planned(CreateOperation{in}, "tx-drawer.action.create");
}

// Only cross-book legs warn. The message names the other book: the target book when deleting from
// the source leg, the source book otherwise.
std::string deleteWarning(const Mode& mode) {
    if (!mode.crossBook || !mode.op) {
        return {};
    }
    const bool isSource = mode.op->id == mode.crossBook->source.id;
    const std::string& other =
        isSource ? mode.crossBook->targetBook.name : mode.crossBook->sourceBook.name;
    return tr("tx-drawer.delete.cross-book", {{"book", other}});
}

}  // namespace zorvik::appcore::tx
