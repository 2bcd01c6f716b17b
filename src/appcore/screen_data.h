// What the shell's screens show for the open book, read in one go off the window's
// thread: the book, its accounts with balances and the texts drawn for them, the book
// card and the list of books for the switcher.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/query.h"
#include "ledger/book.h"

namespace zorvik::appcore {

struct AccountRow {
    std::string id;
    std::string name;
    std::string kind;
    std::string kindLabel;
    std::string currency;
    std::int64_t balanceMinor = 0;
    std::string balanceText;  // "−1 234,50 ₽"
    bool negative = false;
};

struct AccountSection {
    std::string title;  // "Дебетовая карта · 2"
    std::vector<AccountRow> accounts;
};

struct BookListItem {
    std::string id;
    std::string name;
    std::string kind;
    std::int64_t accountCount = 0;
    std::int64_t totalBalanceMinor = 0;
    std::string totalBalanceText;
    bool stillFetching = false;  // the placeholder name of a book being pulled
};

struct ScreenData {
    ledger::Book book;
    std::vector<AccountSection> sections;  // active accounts by kind, in screen order
    std::int64_t activeAccountCount = 0;
    std::int64_t totalBalanceMinor = 0;  // balances added unconverted
    std::string totalBalanceText;        // in the book's currency
    bool totalNegative = false;
    std::string bookCardHint;         // "3 счёта · ₽"
    std::vector<BookListItem> books;  // every active book
};

// "{n} {account word} · {symbol}" in the current language.
std::string bookCardHint(std::int64_t activeAccounts, std::string_view currencyCode);

// The account kind's name in the current language ("Дебетовая карта" / "Debit card").
std::string accountKindLabel(std::string_view kind);

// Reads everything above for the book. Throws what the reads throw.
ScreenData loadScreenData(const db::Db& db, const std::string& bookId);

}  // namespace zorvik::appcore
