// What the books screen and the book drawers show: the active books with their figures
// (a total per currency), the archived ones, the delete confirmation and the checks of
// the passport fields as they are typed. Texts are in the current language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "appcore/accounts_view.h"
#include "db/query.h"
#include "ledger/book.h"

namespace zorvik::appcore {

struct BookTile {
    std::string id;
    std::string name;
    std::string kind;       // "personal" / "business"
    std::string kindLabel;  // "Личная книга" / "Бизнес-книга"
    std::string currency;
    std::string taxLabel;  // "УСН 6%" for a business book with a regime
    std::int64_t accountCount = 0;
    std::int64_t operationCount = 0;
    std::vector<CurrencyAmount> totals;
    std::string accountsText;    // "3 счёта"
    std::string operationsText;  // "120 операций"
    bool current = false;
    std::string archivedText;          // "В архиве с 12.03.2026" (archived books)
    std::int64_t allAccountCount = 0;  // archived accounts too (what a delete removes)
};

struct BooksView {
    std::vector<BookTile> active;
    std::vector<BookTile> archived;
    std::string archivedTitle;  // "Архив · 2"
};

BooksView loadBooksView(const db::Db& db, const std::optional<std::string>& currentBookId);
BookTile describeBook(const db::Db& db, const ledger::Book& book);

// "Удалить книгу «{name}» вместе с её {n} счетами, {m} операциями, категориями, …?"
std::string deleteBookConfirmText(const BookTile& book);

// The first passport field failing its check, in the order the ledger checks them, with
// its message; nothing when the typed values pass. Empty fields pass.
struct PassportFieldCheck {
    std::string field;  // "inn", "ogrn", "kpp"
    std::string message;
};
std::optional<PassportFieldCheck> checkPassportFields(const std::string& inn,
                                                      const std::string& ogrn,
                                                      const std::string& kpp);

// The catalogue key of a book's name check ("Введите название книги"), for an empty name.
std::optional<std::string> checkBookName(const std::string& name);

}  // namespace zorvik::appcore
