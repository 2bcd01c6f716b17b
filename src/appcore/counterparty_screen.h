// What the counterparties screen shows: the tree by kind (business books) or one section
// (personal books), each row with its operations count, income and expense for the
// current month and for all time (a parent with its descendants), the day it was last
// used, the section summaries, the subtitle and the empty texts — in the interface
// language.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/query.h"
#include "ledger/counterparty.h"

namespace zorvik::appcore {

struct CounterpartyFiguresView {
    std::int64_t count = 0;
    std::int64_t incomeMinor = 0;
    std::int64_t expenseMinor = 0;  // absolute value
    std::string countText;          // "3 операции"
    std::string incomeText;         // "+1 200,00 ₽", empty when 0
    std::string expenseText;        // "−500,00 ₽", empty when 0
};

struct CounterpartyRowView {
    std::string id;
    std::string name;
    std::string icon;   // a key of the counterparty icon registry
    std::string color;  // a palette id (a sub-counterparty shows its parent's)
    std::string note;   // "ИНН 7707083893" or the kind label
    bool favorite = false;
    CounterpartyFiguresView month;
    CounterpartyFiguresView allTime;
    std::string lastUsedText;
    std::vector<CounterpartyRowView> children;
};

struct CounterpartySectionView {
    std::string kind;     // empty for the one section of a personal book
    std::string title;    // "Клиенты · 4"
    std::string summary;  // "4 контрагента · 12 300,00 ₽"
    std::vector<CounterpartyRowView> roots;
};

struct CounterpartiesView {
    std::string subtitle;   // "12 контрагентов, 3 подгруппы · декабрь"
    std::string emptyText;  // when no section is shown
    std::vector<CounterpartySectionView> sections;
};

struct CounterpartiesData {
    std::vector<ledger::Counterparty> counterparties;
    std::map<std::string, ledger::CounterpartyStats> month;  // own figures
    std::map<std::string, ledger::CounterpartyStats> allTime;
    std::unordered_map<std::string, std::int64_t> lastUsed;
    std::string currency;
    bool business = false;
};

// Reads the counterparties and their figures for the month of `nowMs`.
CounterpartiesData loadCounterpartiesData(const db::Db& db, const std::string& bookId,
                                          const std::string& currency, bool business,
                                          std::int64_t nowMs);

CounterpartiesView buildCounterpartiesView(const CounterpartiesData& data, std::string_view query,
                                           std::int64_t nowMs);

// The banner after a delete from the screen, in the interface language: the number of
// the counterparty's operations moved (counted among those the screen loaded; nothing
// when it knew none), where they went, and that it is gone.
std::string counterpartyDeletedBanner(const std::string& name,
                                      const std::optional<std::string>& targetName,
                                      std::optional<std::int64_t> movedOperations);

}  // namespace zorvik::appcore
