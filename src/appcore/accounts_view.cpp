/*
 * Turns ledger accounts, balances and transactions into ready-to-show texts and flags for the
 * accounts screen, one account's page and the account form. loadAccountsView and loadAccountPage
 * read from the database and pass the rows to builders such as buildAccountsView,
 * describeAccountMonth, creditBar and totalsByCurrency, which take no database handle. Amounts
 * stay in minor units until they are formatted, and every visible text goes through the
 * translator, so results follow the language current at the call. checkAccountForm checks the form
 * fields in order and returns the parsed values for the caller to store.
 */
#include "appcore/accounts_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "appcore/screen_data.h"
#include "i18n/count_format.h"
#include "i18n/translator.h"
#include "ledger/category.h"
#include "ledger/currency.h"
#include "ledger/local_month.h"
#include "ledger/money.h"
#include "ledger/transaction_query.h"

namespace zorvik::appcore {

namespace {

// Pattern DD.MM.YYYY with zero padding; the 16-byte buffer holds the ten characters and the
// terminator.
std::string dateText(std::int64_t epochMs) {
    const auto d = ledger::localDateOf(epochMs);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", d.day, d.month, d.year);
    return buffer;
}

// The key is built from the number, so month 3 looks up period.month.nominative.3.
std::string monthName(int month) {
    return i18n::t("period.month.nominative." + std::to_string(month));
}

// Strips only spaces and tabs from both ends; newlines and other whitespace stay, and an all-blank
// string becomes empty.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// The form shows negatives with "−" (U+2212), as amounts are printed; the parser reads "-".
std::string asciiMinus(std::string_view text) {
    std::string out(text);
    // Replaces every occurrence, searching from the start each time; 3 is the byte length of the
    // sign in UTF-8.
    for (std::size_t at; (at = out.find("\u2212")) != std::string::npos;) {
        out.replace(at, 3, "-");
    }
    return out;
}

}  // namespace

// Folds the pairs into one sum per currency code; std::map keeps the codes sorted, which gives the
// order after the book's currency.
std::vector<CurrencyAmount> totalsByCurrency(
    const std::vector<std::pair<std::string, std::int64_t>>& amounts,
    std::string_view bookCurrency) {
    std::map<std::string, std::int64_t> sums;
    for (const auto& [currency, minor] : amounts) {
        auto& sum = sums[currency];
        // Saturate rather than wrap: a figure past the range reads at its limit.
        if (__builtin_add_overflow(sum, minor, &sum)) {
            // A negative addend can only overflow downward, so its sign picks which limit the sum
            // is pinned to.
            sum = minor < 0 ? INT64_MIN : INT64_MAX;
        }
    }
    std::vector<CurrencyAmount> out;
    auto add = [&](const std::string& code, std::int64_t minor) {
        out.push_back({code, minor, ledger::formatMoneyWithSymbol(minor, code), minor < 0});
    };
    const std::string home(bookCurrency);
    // The book's currency goes first and only when non-zero; the loop below skips it, so it never
    // appears twice.
    if (auto it = sums.find(home); it != sums.end() && it->second != 0) {
        add(home, it->second);
    }
    for (const auto& [code, minor] : sums) {
        if (code != home && minor != 0) {
            add(code, minor);
        }
    }
    // With no input or every sum zero, a single zero in the book's currency keeps the total from
    // being empty.
    if (out.empty()) {
        add(home, 0);
    }
    return out;
}

std::optional<CreditBar> creditBar(std::int64_t balanceMinor,
                                   std::optional<std::int64_t> limitMinor,
                                   std::string_view currency) {
    // An empty usage from creditUsage means the card gets no bar.
    const auto usage = ledger::creditUsage(balanceMinor, limitMinor);
    if (!usage) {
        return std::nullopt;
    }
    CreditBar bar;
    bar.state = std::string(ledger::creditStateName(usage->state));
    bar.pct = usage->pct;
    // pct keeps its true value for the text, while the fill is clamped: pct 130 fills 100, and a
    // negative pct fills 0.
    bar.fillPct = static_cast<int>(std::clamp<std::int64_t>(usage->pct, 0, 100));
    const std::string symbol = ledger::currencySymbol(currency);
    if (usage->state == ledger::CreditState::Over) {
        // Over the limit the text names the excess, usedMinor minus limitMinor: 12 000,00 used on
        // a 10 000,00 limit reads 2 000,00.
        bar.text = i18n::t("accountCard.creditUtilization.over",
                           {{"amount", ledger::formatMoney(usage->usedMinor - usage->limitMinor)},
                            {"symbol", symbol},
                            {"pct", usage->pct}});
    } else {
        // A little use is never shown as none: 0,45 % reads "<1".
        const bool little = usage->pct == 0 && usage->usedMinor > 0;
        bar.text = i18n::t("accountCard.creditUtilization.text",
                           {{"pct", little ? std::string("<1") : std::to_string(usage->pct)}});
    }
    bar.detail = i18n::t("accountCard.creditUtilization.detail",
                         {{"used", ledger::formatMoney(usage->usedMinor)},
                          {"limit", ledger::formatMoney(usage->limitMinor)},
                          {"symbol", symbol}});
    return bar;
}

// Walks the groups from accountKindGroups in their order, making one card per account, and
// collects each card's currency and balance so the totals are summed once at the end; activeCount
// counts every card placed.
AccountsView buildAccountsView(const ledger::Book& book,
                               const std::vector<ledger::Account>& accounts,
                               const std::unordered_map<std::string, std::int64_t>& sums) {
    AccountsView view;
    view.bookId = book.id;
    view.all = accounts;
    std::vector<std::pair<std::string, std::int64_t>> balances;
    for (const auto& group : ledger::accountKindGroups(accounts)) {
        AccountKindSection section;
        section.kind = group.kind;
        section.title =
            accountKindLabel(group.kind) + " · " + i18n::formatCount(group.accounts.size());
        for (const auto& account : group.accounts) {
            AccountCard card;
            card.id = account.id;
            card.name = account.name;
            card.kind = account.kind;
            card.kindLabel = accountKindLabel(account.kind);
            card.currency = account.currency;
            // Only RUB goes without a badge; any other code, the book's own included, gets one.
            if (account.currency != "RUB") {
                card.currencyBadge = account.currency;
            }
            card.color = ledger::accountDisplayColor(account);
            card.balanceMinor = ledger::accountBalance(account, sums);
            card.balanceText = ledger::formatMoneyWithSymbol(card.balanceMinor, account.currency);
            card.negative = card.balanceMinor < 0;
            if (account.kind == "credit") {
                card.credit =
                    creditBar(card.balanceMinor, account.creditLimitMinor, account.currency);
            }
            balances.emplace_back(account.currency, card.balanceMinor);
            ++view.activeCount;
            section.cards.push_back(std::move(card));
        }
        view.sections.push_back(std::move(section));
    }
    // Totals put the book's default currency first, which need not be RUB.
    view.totals = totalsByCurrency(balances, book.defaultCurrency);
    view.subtitle = i18n::t("shell.accounts.subtitle", {{"count", view.activeCount}});
    // Archived accounts are found by scanning the full list again; archivedAt is dereferenced, so
    // it must be set whenever isArchived is true.
    for (const auto& account : accounts) {
        if (!account.isArchived()) {
            continue;
        }
        const std::int64_t balance = ledger::accountBalance(account, sums);
        view.archived.push_back(
            {account.id, account.name, accountKindLabel(account.kind),
             i18n::t("accounts.archived.closed", {{"date", dateText(*account.archivedAt)}}),
             ledger::formatMoneyWithSymbol(balance, account.currency), balance < 0});
    }
    view.archivedTitle = i18n::t("accounts.archived.title", {{"count", view.archived.size()}});
    return view;
}

// Reads the book, its accounts and the per-account sums, then builds the view with no further
// database access.
AccountsView loadAccountsView(const db::Db& db, const std::string& bookId) {
    const auto book = ledger::requireBook(db, bookId);
    return buildAccountsView(book, ledger::listAccounts(db, bookId),
                             ledger::sumBalancesByAccount(db, bookId));
}

// A banner is made only when exactly one account changed kind; its name comes from the list before
// the reorder, and an id missing from that list gives no banner.
std::optional<std::string> movedToKindBanner(const std::vector<ledger::Account>& before,
                                             const ledger::ReorderResult& result) {
    if (result.kindChanged.size() != 1) {
        return std::nullopt;
    }
    const auto& moved = result.kindChanged.front();
    for (const auto& account : before) {
        if (account.id == moved.id) {
            return i18n::t("account.movedToKind",
                           {{"name", account.name}, {"kind", accountKindLabel(moved.kind)}});
        }
    }
    return std::nullopt;
}

// The sign of the net picks the month line: zero gives the no-movement text, a gain gets an
// explicit "+", and a loss keeps the minus that formatMoney prints.
void describeAccountMonth(AccountPageView& page, const ledger::AccountPeriodFigures& figures,
                          int month) {
    const std::string name = monthName(month);
    const std::string symbol = ledger::currencySymbol(page.account.currency);
    const std::int64_t net = figures.netMinor();
    if (net == 0) {
        page.monthLine = i18n::t("accountPage.month.still", {{"month", name}});
    } else {
        // formatMoney puts "−" before a negative amount; a gain gets its "+".
        const std::string amount = (net > 0 ? "+" : "") + ledger::formatMoney(net);
        page.monthLine = i18n::t("accountPage.month.net",
                                 {{"amount", amount}, {"symbol", symbol}, {"month", name}});
    }
    // Zero and losses both leave monthPositive false, so only a gain is marked.
    page.monthPositive = net > 0;
    page.incomeLabel = i18n::t("accountPage.tile.income", {{"month", name}});
    page.expenseLabel = i18n::t("accountPage.tile.expense", {{"month", name}});
    // A zero in the same form as its neighbour ("0,00 ₽" beside "7 954,00 ₽").
    page.incomeText = ledger::formatMoneyWithSymbol(figures.incomeMinor, page.account.currency);
    page.expenseText = ledger::formatMoneyWithSymbol(figures.expenseMinor, page.account.currency);
    page.countText = i18n::formatCount(figures.operationCount);
}

// Builds the page in three steps: the header and balance from the account, then the figures of the
// local month containing now, then at most latestCount latest operations, titled from the book's
// categories.
AccountPageView loadAccountPage(const db::Db& db, const std::string& accountId, std::int64_t now,
                                std::int64_t latestCount) {
    AccountPageView page;
    page.account = ledger::requireAccount(db, accountId);
    const auto& account = page.account;
    page.subtitle = accountKindLabel(account.kind);
    if (account.currency != "RUB") {
        page.subtitle += " · " + account.currency;
    }
    page.subtitle += " · " + i18n::t("accountPage.opened", {{"date", dateText(account.createdAt)}});
    // The balance comes from getAccountBalance, not from the sums map used by the accounts screen.
    const std::int64_t balance = ledger::getAccountBalance(db, accountId);
    page.balanceText = ledger::formatMoneyWithSymbol(balance, account.currency);
    page.negative = balance < 0;
    if (account.kind == "credit") {
        page.credit = creditBar(balance, account.creditLimitMinor, account.currency);
    }
    const auto month = ledger::localMonthOf(now);
    const auto range = ledger::localMonthRange(month);
    // fromAt and toAt are dereferenced, so localMonthRange must fill both for a calendar month.
    describeAccountMonth(
        page, ledger::accountPeriodFigures(db, accountId, *range.fromAt, *range.toAt), month.month);

    ledger::TransactionFilter filter;
    filter.bookId = account.bookId;
    filter.accountId = accountId;
    filter.limit = latestCount;
    const auto operations = ledger::listTransactions(db, filter);
    std::unordered_map<std::string, std::string> categoryNames;
    // Category names are loaded once into a map, so each row's lookup needs no query.
    for (const auto& category : ledger::listCategories(db, account.bookId)) {
        categoryNames.emplace(category.id, category.name);
    }
    for (const auto& op : operations) {
        AccountOperationRow row;
        row.id = op.id;
        row.dateText = dateText(op.occurredAt);
        // Title order: a description that is not blank after trimming (kept untrimmed), else the
        // category name when its id resolves, else the translated operation kind.
        if (op.description && !trimmed(*op.description).empty()) {
            row.title = *op.description;
        } else if (auto it =
                       op.categoryId ? categoryNames.find(*op.categoryId) : categoryNames.end();
                   it != categoryNames.end()) {
            row.title = it->second;
        } else {
            row.title = i18n::t("accountPage.kind." + op.kind);
        }
        row.amountText = ledger::formatMoneyWithSymbol(op.amountMinor, op.currency);
        row.negative = op.amountMinor < 0;
        page.latest.push_back(std::move(row));
    }
    return page;
}

// A rate is asked for only when editing (storedCurrency set) and the chosen currency differs; a
// new account never needs one.
bool needsConversionRate(const AccountFormInput& input) {
    return input.storedCurrency && *input.storedCurrency != input.currency;
}

// Only the first comma becomes a point: "1,5" parses as 1.5, while "1,2,3" becomes "1.2,3", which
// from_chars does not consume fully, so it is rejected.
std::optional<double> parseConversionRate(std::string_view text) {
    std::string s(trimmed(text));
    if (auto comma = s.find(','); comma != std::string::npos) {
        s[comma] = '.';
    }
    if (s.empty()) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Rejects partial parses such as "1.5x", as well as infinities, NaN, zero and negatives.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value) || value <= 0) {
        return std::nullopt;
    }
    return value;
}

// Checks stop at the first failure, which sets field and message and returns the partly filled
// check; an empty field means the form passed.
AccountFormCheck checkAccountForm(const AccountFormInput& input) {
    AccountFormCheck check;
    auto fail = [&](const char* field, const char* key) {
        check.field = field;
        check.message = i18n::t(key);
        return check;
    };
    if (trimmed(input.name).empty()) {
        return fail("name", "accountForm.error.name");
    }
    // A blank balance is allowed and leaves initialBalanceMinor at 0; any exception from
    // parseMoney counts as an invalid balance.
    if (!ledger::trimMoneyWhitespace(input.balanceText).empty()) {
        try {
            check.initialBalanceMinor = ledger::parseMoney(asciiMinus(input.balanceText));
        } catch (const std::exception&) {
            return fail("balance", "accountForm.error.balance");
        }
    }
    // The limit is read only for kind credit; a limit that parses to zero or less is not an error
    // but leaves creditLimitMinor empty.
    if (input.kind == "credit" && !ledger::trimMoneyWhitespace(input.limitText).empty()) {
        try {
            const std::int64_t limit = ledger::parseMoney(asciiMinus(input.limitText));
            if (limit > 0) {
                check.creditLimitMinor = limit;
            }
        } catch (const std::exception&) {
            return fail("limit", "accountForm.error.limit");
        }
    }
    if (needsConversionRate(input)) {
        if (trimmed(input.rateText).empty()) {
            return fail("rate", "accountForm.error.rateEmpty");
        }
        if (!parseConversionRate(input.rateText)) {
            return fail("rate", "accountForm.error.rateInvalid");
        }
        // The rate is stored as the trimmed text, comma included, not as the parsed double.
        check.rate = std::string(trimmed(input.rateText));
    }
    return check;
}

// The base message counts the operations to rewrite; a second paragraph is added only when
// belowOneMinor is positive, giving the stored and exact amounts in the target currency.
std::string conversionConfirmText(const ledger::ConversionPreview& preview, std::string_view from,
                                  std::string_view to, std::string_view rate) {
    std::string text = i18n::t("accountForm.convert.confirm", {{"count", preview.operations},
                                                               {"from", std::string(from)},
                                                               {"to", std::string(to)},
                                                               {"rate", std::string(rate)}});
    if (preview.belowOneMinor > 0) {
        text +=
            "\n\n" +
            i18n::t(
                "accountForm.convert.belowOne",
                {{"count", preview.belowOneMinor},
                 {"stored", ledger::formatMoneyWithSymbol(preview.storedMinor, std::string(to))},
                 {"exact", ledger::formatMoneyWithSymbol(preview.exactMinor, std::string(to))}});
    }
    return text;
}

}  // namespace zorvik::appcore
