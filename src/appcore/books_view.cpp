/*
 * Builds what the books screen shows from the ledger. describeBook reads one book's accounts,
 * balance sums and operation count and turns them into display texts. loadBooksView calls it for
 * each active book, then for each archived one, and marks only an active tile as current. The
 * delete confirmation reuses a tile's counts, and the two form checks return the catalogue message
 * of the first field that fails, or nothing.
 */
#include "appcore/books_view.h"

#include <cstdio>

#include "i18n/translator.h"
#include "ledger/account.h"
#include "ledger/business_passport.h"
#include "ledger/legal_ids.h"
#include "ledger/local_month.h"

namespace zorvik::appcore {

namespace {

// Formats an instant as its local calendar date, day first, so 12 March 2026 gives "12.03.2026".
std::string dateText(std::int64_t epochMs) {
    const auto d = ledger::localDateOf(epochMs);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", d.day, d.month, d.year);
    return buffer;
}

// True for an empty string or one made only of spaces and tabs; a newline or any other character
// counts as content.
bool blank(const std::string& s) {
    return s.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

BookTile describeBook(const db::Db& db, const ledger::Book& book) {
    BookTile tile;
    tile.id = book.id;
    tile.name = book.name;
    tile.kind = ledger::bookKindOf(book.kind);
    tile.kindLabel = i18n::t("books.kind." + tile.kind);
    tile.currency = book.defaultCurrency;
    // A tax label is set only for a business book that has a regime; a personal book never gets
    // one.
    if (tile.kind == "business" && book.taxRegime) {
        tile.taxLabel = std::string(ledger::taxRegimeLabel(*book.taxRegime));
    }
    const auto accounts = ledger::listAccounts(db, book.id);
    const auto sums = ledger::sumBalancesByAccount(db, book.id);
    std::vector<std::pair<std::string, std::int64_t>> balances;
    for (const auto& account : accounts) {
        // Every account counts toward allAccountCount, what a delete removes, but archived ones
        // are left out of the shown count and the per-currency totals.
        ++tile.allAccountCount;
        if (account.isArchived()) {
            continue;
        }
        ++tile.accountCount;
        balances.emplace_back(account.currency, ledger::accountBalance(account, sums));
    }
    tile.totals = totalsByCurrency(balances, book.defaultCurrency);
    tile.operationCount = ledger::bookFigures(db, book.id).operationCount;
    tile.accountsText = i18n::t("books.figure.accounts", {{"count", tile.accountCount}});
    tile.operationsText = i18n::t("books.figure.operations", {{"count", tile.operationCount}});
    if (book.archivedAt) {
        tile.archivedText = i18n::t("books.archived.since", {{"date", dateText(*book.archivedAt)}});
    }
    return tile;
}

BooksView loadBooksView(const db::Db& db, const std::optional<std::string>& currentBookId) {
    BooksView view;
    for (const auto& book : ledger::listActiveBooks(db)) {
        BookTile tile = describeBook(db, book);
        // Only active tiles can be current; archived tiles never get the flag.
        tile.current = currentBookId && *currentBookId == book.id;
        view.active.push_back(std::move(tile));
    }
    for (const auto& book : ledger::listArchivedBooks(db)) {
        view.archived.push_back(describeBook(db, book));
    }
    view.archivedTitle = i18n::t("books.archived.title", {{"count", view.archived.size()}});
    return view;
}

std::string deleteBookConfirmText(const BookTile& book) {
    return i18n::t(
        "books.delete.confirm",
        {{"name", book.name},
         {"accounts", i18n::t("books.delete.accounts", {{"count", book.allAccountCount}})},
         {"operations", i18n::t("books.delete.operations", {{"count", book.operationCount}})}});
}

std::optional<PassportFieldCheck> checkPassportFields(const std::string& inn,
                                                      const std::string& ogrn,
                                                      const std::string& kpp) {
    using ledger::IdCheck;
    // Fields are checked in the order INN, OGRN, KPP and the first failure is returned; INN and
    // OGRN go through ledger::digitsOnly before their validators.
    if (!blank(inn) && ledger::validateInn(ledger::digitsOnly(inn)) != IdCheck::Valid) {
        return PassportFieldCheck{"inn", i18n::t("bookForm.error.inn")};
    }
    if (!blank(ogrn) && ledger::validateOgrn(ledger::digitsOnly(ogrn)) != IdCheck::Valid) {
        return PassportFieldCheck{"ogrn", i18n::t("bookForm.error.ogrn")};
    }
    if (!blank(kpp)) {
        // The KPP only has spaces and tabs removed before validateKpp, unlike the other two
        // fields, so any other character is left for the validator to judge.
        std::string k;
        for (char c : kpp) {
            if (c != ' ' && c != '\t') {
                k += c;
            }
        }
        if (ledger::validateKpp(k) != IdCheck::Valid) {
            return PassportFieldCheck{"kpp", i18n::t("bookForm.error.kppFormat")};
        }
        // A valid KPP beside an INN of twelve digits still fails, with the sole-trader message; a
        // blank KPP skips this rule whatever the INN.
        if (ledger::digitsOnly(inn).size() == 12) {
            return PassportFieldCheck{"kpp", i18n::t("bookForm.error.kppSoleTrader")};
        }
    }
    return std::nullopt;
}

std::optional<std::string> checkBookName(const std::string& name) {
    if (blank(name)) {
        return i18n::t("bookForm.error.name");
    }
    return std::nullopt;
}

}  // namespace zorvik::appcore
