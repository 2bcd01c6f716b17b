// Categories suggested from the book's own history for operations that have none yet:
// an imported statement row, or an operation being typed in the editor. Offline and
// explainable: each suggestion says how many operations of the book it follows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/query.h"
#include "i18n/translator.h"

namespace zorvik::io {

struct CategorySuggestionQuery {
    std::optional<std::string> counterpartyId;
    std::optional<std::string> description;
    std::string kind;      // "expense" or "income"; any other kind gets no suggestion
    std::string currency;  // breaks ties towards the categories used in this currency
};

enum class SuggestionBasis { Counterparty, Description };

struct CategorySuggestion {
    std::string categoryId;
    std::string categoryName;
    SuggestionBasis basis = SuggestionBasis::Counterparty;
    std::int64_t count = 0;  // the operations behind it
    // The counterparty's name, or the description as the query gave it.
    std::string basisText;
};

// How many of the newest operations with the same counterparty (or description) are
// looked at: the suggestion follows the person's recent habit and costs the same in a
// book of any size.
inline constexpr int kSuggestionWindow = 20;

// For each query: of the newest kSuggestionWindow completed operations of the book with
// the same counterparty, else with the same description (compared in its normal search
// form, ё read as е), the category most often used by those of the query's kind; only
// live categories of that kind count. Ties go to the category used more often in the
// query's currency, then to the one used last, then to the smaller id. Nothing when the
// book has no such operation. Two aggregate reads for all queries together.
std::vector<std::optional<CategorySuggestion>> suggestCategories(
    const db::Db& db, const std::string& bookId,
    const std::vector<CategorySuggestionQuery>& queries);

// "как у 14 операций «Пятёрочка»" / "like 14 operations with “Pyaterochka”".
std::string categorySuggestionText(const CategorySuggestion& suggestion, i18n::Language lang);
std::string categorySuggestionText(const CategorySuggestion& suggestion);

}  // namespace zorvik::io
