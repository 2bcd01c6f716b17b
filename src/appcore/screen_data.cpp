/*
 * Builds the shell's screen model for one book from ledger reads. Accounts are grouped by kind
 * into sections, and each row carries its balance and formatted text, while the running total and
 * the active-account count accumulate in the same pass. After that loop, the book card's currency
 * is chosen from every row's currency. The switcher list is filled last, with figures read
 * separately for each active book.
 */
#include "appcore/screen_data.h"

#include "i18n/count_format.h"
#include "i18n/translator.h"
#include "ledger/account.h"
#include "ledger/currency.h"
#include "ledger/money.h"

namespace zorvik::appcore {

std::string bookCardHint(std::int64_t activeAccounts, std::string_view currencyCode) {
    return i18n::t("shell.bookCard.accounts",
                   {{"count", activeAccounts}, {"currency", ledger::currencySymbol(currencyCode)}});
}

std::string accountKindLabel(std::string_view kind) {
    // The key is built from the raw kind. A kind with an entry in neither the current language nor
    // Russian is shown as its stored code, so a kind "crypto" with no key is labelled "crypto".
    const std::string key = "shell.accountKind." + std::string(kind);
    if (i18n::hasKey(i18n::currentLanguage(), key) || i18n::hasKey(i18n::Language::Ru, key)) {
        return i18n::t(key);
    }
    return std::string(kind);
}

ScreenData loadScreenData(const db::Db& db, const std::string& bookId) {
    ScreenData data;
    data.book = ledger::requireBook(db, bookId);
    const auto accounts = ledger::listAccounts(db, bookId);
    const auto sums = ledger::sumBalancesByAccount(db, bookId);
    // Sections follow the order accountKindGroups returns. Every account in them counts toward
    // activeAccountCount and the total, whatever its currency.
    for (const auto& group : ledger::accountKindGroups(accounts)) {
        AccountSection section;
        section.title =
            accountKindLabel(group.kind) + " · " + i18n::formatCount(group.accounts.size());
        for (const auto& account : group.accounts) {
            AccountRow row;
            row.id = account.id;
            row.name = account.name;
            row.kind = account.kind;
            row.kindLabel = accountKindLabel(account.kind);
            row.currency = account.currency;
            row.balanceMinor = ledger::accountBalance(account, sums);
            row.balanceText = ledger::formatMoneyWithSymbol(row.balanceMinor, account.currency);
            row.negative = row.balanceMinor < 0;
            data.totalBalanceMinor += row.balanceMinor;
            ++data.activeAccountCount;
            section.accounts.push_back(std::move(row));
        }
        data.sections.push_back(std::move(section));
    }
    data.totalBalanceText =
        ledger::formatMoneyWithSymbol(data.totalBalanceMinor, data.book.defaultCurrency);
    data.totalNegative = data.totalBalanceMinor < 0;
    // The card names the currency its accounts share, as the summary does: a book whose
    // only account became dollars says "$", not the book's old default.
    std::vector<std::string> codes;
    for (const auto& section : data.sections) {
        for (const auto& row : section.accounts) {
            codes.push_back(row.currency);
        }
    }
    data.bookCardHint = bookCardHint(data.activeAccountCount,
                                     ledger::commonCurrency(codes, data.book.defaultCurrency));
    // Each book's total is formatted in that book's own default currency, not the open book's, and
    // its figures come from a separate bookFigures read.
    for (const auto& book : ledger::listActiveBooks(db)) {
        const auto figures = ledger::bookFigures(db, book.id);
        data.books.push_back(
            {book.id, book.name, ledger::bookKindOf(book.kind), figures.accountCount,
             figures.totalBalanceMinor,
             ledger::formatMoneyWithSymbol(figures.totalBalanceMinor, book.defaultCurrency),
             book.isPlaceholder()});
    }
    return data;
}

}  // namespace zorvik::appcore
