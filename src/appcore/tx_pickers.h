// The rows the category and counterparty pickers show: the tree (names in Russian
// collation) without a query, the layout-tolerant matches with their parents' path with
// one, and the quick-creation row; plus the same-name note of quick creation.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ledger/category.h"
#include "ledger/counterparty.h"

namespace zorvik::appcore::tx {

struct PickerRow {
    std::string id;  // empty for the empty choice and the creation row
    std::string label;
    std::string detail;  // the parents' path of a match
    int depth = 0;
    bool create = false;  // "Создать «{query}»"
};

// `emptyLabel` heads the list ("Без категории"); with a query and `allowCreate` the
// creation row closes it.
std::vector<PickerRow> categoryPickerRows(const std::vector<ledger::Category>& offered,
                                          std::optional<ledger::CategoryKind> kind,
                                          const std::string& query, const std::string& emptyLabel,
                                          bool allowCreate);
std::vector<PickerRow> counterpartyPickerRows(const std::vector<ledger::Counterparty>& list,
                                              const std::string& query,
                                              const std::string& emptyLabel, bool allowCreate);

// Quick creation's note when the name is taken, or nothing.
std::optional<std::string> sameNameCategoryId(const std::vector<ledger::Category>& list,
                                              const std::string& name);
std::optional<std::string> sameNameCounterpartyId(const std::vector<ledger::Counterparty>& list,
                                                  const std::string& name);

}  // namespace zorvik::appcore::tx
