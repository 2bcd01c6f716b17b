// The category trees every book created on this device starts with: a household set and
// a small-business set, in Russian and in English, and writing one into a new book.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/query.h"
#include "ledger/category.h"

namespace zorvik::db {
struct WriteContext;
}  // namespace zorvik::db

namespace zorvik::ledger {

// A sub-category takes its parent's kind and is stored without a colour of its own, so
// it always shows the parent's.
struct DefaultSubcategory {
    std::string_view name;
    std::string_view icon;
    int sortOrder = 0;
};

struct DefaultCategory {
    std::string_view name;
    CategoryKind kind = CategoryKind::Expense;
    std::string_view icon;
    std::string_view color;
    int sortOrder = 0;
    std::span<const DefaultSubcategory> children;
};

using DefaultCategorySet = std::span<const DefaultCategory>;

// The four sets.
DefaultCategorySet personalCategoriesRu();
DefaultCategorySet businessCategoriesRu();
DefaultCategorySet personalCategoriesEn();
DefaultCategorySet businessCategoriesEn();

// The set for a book of this kind ("business" gets the business set, any other kind the
// personal one) in this interface language ("en" English, anything else Russian).
DefaultCategorySet defaultCategorySet(std::string_view bookKind, std::string_view language);

// The other texts of a language pack, used when a book or its first account is made.
struct DefaultBookTexts {
    std::string_view personalBookName;    // "Личная книга" / "Personal book"
    std::string_view businessBookName;    // "Бизнес-книга" / "Business book"
    std::string_view defaultAccountName;  // "Карта" / "Card"
};
DefaultBookTexts defaultBookTexts(std::string_view language);

// The statements that write `set` into the book: each top-level entry in list order,
// each followed by its children, every category with a new id and its own insert event.
// For a caller that writes the book row in the same batch. `created`, when given,
// receives the rows in write order.
db::StatementList defaultCategoryStatements(const db::Db& db, const db::WriteContext& ctx,
                                            const std::string& bookId, DefaultCategorySet set,
                                            std::vector<Category>* created = nullptr);

// Writes `set` into an existing (new) book in one atomic batch and returns the rows in
// write order. Nothing is merged with categories the book already has.
std::vector<Category> writeDefaultCategories(const db::Db& db, const db::WriteContext& ctx,
                                             const std::string& bookId, DefaultCategorySet set);

}  // namespace zorvik::ledger
