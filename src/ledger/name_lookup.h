// What a person typed for a category or a counterparty on the command line: an id of
// the book, else the name as the pickers compare it (trimmed, ignoring case), else the
// whole name typed on the other keyboard layout, else the pickers' layout-tolerant
// match anywhere in a name. Several equally good candidates are never guessed between.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/category.h"
#include "ledger/counterparty.h"

namespace zorvik::ledger {

struct NameCandidate {
    std::string id;
    std::string name;
};

struct NameLookup {
    std::optional<std::string> id;          // set when exactly one candidate was found
    std::vector<NameCandidate> candidates;  // the tied candidates when it is ambiguous
    bool ambiguous() const { return !id && candidates.size() > 1; }
};

// Among equally good name matches, categories of `kind` win over the others.
NameLookup lookupCategory(const std::vector<Category>& categories, std::optional<CategoryKind> kind,
                          std::string_view text);
NameLookup lookupCounterparty(const std::vector<Counterparty>& counterparties,
                              std::string_view text);

enum class NameLookupSubject { Category, Counterparty };

// The refusal for a lookup without an id: "Категория «X» не найдена …", or the tied
// candidates, a name and its id a line; `option` is the flag to repeat ("--category").
std::string nameLookupFailureText(const NameLookup& lookup, NameLookupSubject subject,
                                  std::string_view option, std::string_view text);

}  // namespace zorvik::ledger
