// The settlements screen of a business book ("Взаиморасчёты") as texts: one row per
// counterparty with what it owes and is owed, its due badge and its open plans, the
// three tiles, the subtitle, the footer, the close confirmation and the empty states.
// The widgets only draw these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "appcore/receivables_view.h"
#include "db/query.h"

namespace zorvik::appcore {

struct ReceivablePlanLine {
    std::string planId;
    std::string date;         // "05.03"
    std::string overdueText;  // "просрочено 3 дн." or empty
    std::string description;  // may be empty
    std::string amountText;   // signed remaining, "−12 000,00 ₽"
    bool negative = false;
    std::string seriesText;  // "Часть повторяющейся серии · ежемесячно" or empty
};

struct ReceivablesRowText {
    std::string counterpartyId;
    std::string name;
    std::string owedToMeText;  // "—" when nothing
    std::string iOweText;
    std::string netText;  // "—" when 0
    bool netNegative = false;
    std::string dueText;  // "просрочка 4 дн.", "15.03" or "—"
    bool overdue = false;
    std::optional<std::string> onlyPlanId;  // a click opens it; else the counterparty card
    std::vector<ReceivablePlanLine> plans;
    std::int64_t openPlans = 0;
    std::string closeConfirmText;  // the question before closing all of them
    std::string closeTotalsText;   // "Поступит: … · Уйдёт: … · Нетто: …"
};

struct ReceivablesTile {
    std::string title;
    std::string value;
    std::string caption;
    bool negative = false;
};

struct ReceivablesScreenText {
    std::vector<ReceivablesRowText> rows;
    ReceivablesTile owedToMe;
    ReceivablesTile net;
    ReceivablesTile iOwe;
    std::string subtitle;
    std::string footer;  // empty when there are no rows
    std::string footerHint;
    // No plans at all: the big empty state; else, with no rows, one line.
    bool firstRun = false;
    std::string emptyLine;
};

struct CounterpartyOption {
    std::string id;
    std::string name;
};

struct ReceivablesScreenData {
    ledger::ReceivablesView view;
    ReceivablesScreenText text;
    std::vector<CounterpartyOption> counterparties;  // with open plans, by name
    std::string currency;                            // the book's
};

// Texts of `view` (built at `now`) in the current language; `anyPlans` tells a book that
// never planned anything from one whose plans are all closed or filtered away.
ReceivablesScreenText receivablesScreenText(const ledger::ReceivablesView& view,
                                            const std::string& currency, bool anyPlans);

// Reads the book's live plans once and builds everything the screen shows.
ReceivablesScreenData loadReceivablesScreen(const db::Db& db, const std::string& bookId,
                                            std::int64_t now,
                                            const ledger::ReceivablesFilter& filter = {});

// "dd.mm" of an instant on the local calendar.
std::string localDayMonth(std::int64_t epochMs);

}  // namespace zorvik::appcore
