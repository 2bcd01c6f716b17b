/*
 * Builds the flat row lists that the category and counterparty pickers show, and the same-name
 * lookups that quick creation uses. When the query is blank after trimming, each list starts with
 * the empty-choice row, followed by the tree flattened depth-first, with each row carrying its
 * nesting depth. When there is a query, the matches come from the ledger search helpers, all at
 * depth 0 with a detail text, and a creation row can close the list. Rows are built fresh on each
 * call, and no state is kept between calls.
 */
#include "appcore/tx_pickers.h"

#include <algorithm>

#include "i18n/translator.h"
#include "ledger/search_text.h"

namespace zorvik::appcore::tx {

namespace {

// Pre-order walk: a parent's row is pushed before its children's rows, so indenting by depth reads
// as the tree.
void flattenCategories(const std::vector<ledger::CategoryNode>& nodes, int depth,
                       std::vector<PickerRow>& out) {
    for (const auto& n : nodes) {
        out.push_back({n.category.id, n.category.name, {}, depth, false});
        flattenCategories(n.children, depth + 1, out);
    }
}

void flattenCounterparties(const std::vector<ledger::CounterpartyNode>& nodes, int depth,
                           std::vector<PickerRow>& out) {
    for (const auto& n : nodes) {
        out.push_back({n.counterparty.id, n.counterparty.name, {}, depth, false});
        flattenCounterparties(n.children, depth + 1, out);
    }
}

// Joins the parents' names with " › ": {"Дом", "Еда"} gives "Дом › Еда", and an empty list gives
// an empty string.
std::string pathOf(const std::vector<std::string>& parents) {
    std::string out;
    for (const auto& p : parents) {
        out += (out.empty() ? "" : " › ") + p;
    }
    return out;
}

// The creation row has an empty id and create set, and its label uses the trimmed query, so "
// Кафе " offers "Кафе". A query of only spaces adds no row.
void closeWithCreate(std::vector<PickerRow>& rows, const std::string& query, bool allowCreate) {
    const std::string_view trimmed = ledger::trimText(query);
    if (allowCreate && !trimmed.empty()) {
        rows.push_back(
            {{}, i18n::t("tx-picker.create", {{"query", std::string(trimmed)}}), {}, 0, true});
    }
}

}  // namespace

std::vector<PickerRow> categoryPickerRows(const std::vector<ledger::Category>& offered,
                                          std::optional<ledger::CategoryKind> kind,
                                          const std::string& query, const std::string& emptyLabel,
                                          bool allowCreate) {
    std::vector<PickerRow> rows;
    if (ledger::trimText(query).empty()) {
        rows.push_back({{}, emptyLabel, {}, 0, false});
        // The removal below starts after the first row, so the empty choice itself survives. Only
        // top-level rows whose label equals it are dropped; nested rows with that name stay.
        flattenCategories(ledger::categoryPickerTree(offered, kind), 0, rows);
        // The system category of the same name as the empty choice would read as a
        // second "Без категории": the empty choice stands for both.
        rows.erase(std::remove_if(
                       rows.begin() + 1, rows.end(),
                       [&](const PickerRow& r) { return r.depth == 0 && r.label == emptyLabel; }),
                   rows.end());
        return rows;
    }
    // With a query, matches are flat at depth 0, and the detail carries the parents' path instead
    // of indentation.
    for (const auto& match : ledger::searchCategoryPicker(offered, kind, query)) {
        rows.push_back({match.category.id, match.category.name, pathOf(match.path), 0, false});
    }
    closeWithCreate(rows, query, allowCreate);
    return rows;
}

std::vector<PickerRow> counterpartyPickerRows(const std::vector<ledger::Counterparty>& list,
                                              const std::string& query,
                                              const std::string& emptyLabel, bool allowCreate) {
    std::vector<PickerRow> rows;
    if (ledger::trimText(query).empty()) {
        rows.push_back({{}, emptyLabel, {}, 0, false});
        flattenCounterparties(ledger::counterpartyTree(list), 0, rows);
        return rows;
    }
    for (const auto& c : ledger::searchCounterpartiesForPicker(list, query)) {
        // The detail shows the counterparty's inn value, or stays empty when it has none.
        rows.push_back({c.id, c.name, c.inn.value_or(""), 0, false});
    }
    closeWithCreate(rows, query, allowCreate);
    return rows;
}

std::optional<std::string> sameNameCategoryId(const std::vector<ledger::Category>& list,
                                              const std::string& name) {
    if (auto found = ledger::findCategoryWithSameName(list, name)) {
        return found->id;
    }
    return std::nullopt;
}

std::optional<std::string> sameNameCounterpartyId(const std::vector<ledger::Counterparty>& list,
                                                  const std::string& name) {
    // Names are compared trimmed and lower-cased, so "  Аптека" matches "аптека". A blank name
    // never matches, and the first hit in list order wins.
    const std::string wanted = ledger::lowerCaseText(ledger::trimText(name));
    if (wanted.empty()) {
        return std::nullopt;
    }
    for (const auto& c : list) {
        if (ledger::lowerCaseText(ledger::trimText(c.name)) == wanted) {
            return c.id;
        }
    }
    return std::nullopt;
}

}  // namespace zorvik::appcore::tx
