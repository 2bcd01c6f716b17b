/*
 * Carries out command-line edits and deletions of one operation of a recurring series.
 * runOpSeriesEdit turns the parsed flags into a RecurrencePatch and passes it, with the parsed
 * scope, to the ledger. runOpSeriesDelete passes the id and scope straight through. Both report
 * through print, which gives the affected count and any new rule id both as JSON and as text
 * lines.
 */
#include "cli/op_series.h"

#include "base/error.h"
#include "base/json.h"
#include "db/store.h"
#include "ledger/money.h"
#include "ledger/recurring_edit.h"

namespace zorvik::cli {
namespace {

ZORVIK_DEFINE_ERROR(OpSeriesArgError, Error);

// Maps a flag to three states: absent leaves the field unchanged (outer nullopt), an empty string
// clears it (inner nullopt), and any other text sets it.
std::optional<std::optional<std::string>> clearable(const std::optional<std::string>& v) {
    if (!v) {
        return std::nullopt;
    }
    return v->empty() ? std::optional<std::string>() : std::optional<std::string>(*v);
}

void print(CliContext& ctx, const ledger::SeriesEditResult& r, const std::string& what) {
    Json out = Json::object();
    out["affected"] = r.affected;
    out["new_recurring_id"] = r.newRecurringId ? Json(*r.newRecurringId) : Json(nullptr);
    std::vector<std::string> lines{what + std::to_string(r.affected)};
    if (r.newRecurringId) {
        lines.push_back("Новое правило: " + *r.newRecurringId);
    }
    ctx.print(out, lines);
}

}  // namespace

void runOpSeriesEdit(CliContext& ctx, const OpSeriesEdit& e) {
    const auto scope = ledger::parseSeriesScope(e.scope);
    // Checked after the scope is parsed, so an unknown scope is reported first.
    if (e.hasDate) {
        // The dates of a series come from its schedule.
        throw OpSeriesArgError("--at нельзя менять вместе с --scope");
    }
    ledger::RecurrencePatch p;
    p.kind = e.kind;
    p.accountId = e.account;
    if (e.amount) {
        p.amountMinor = ledger::parseMoney(*e.amount);
    }
    p.categoryId = clearable(e.category);
    p.counterpartyId = clearable(e.counterparty);
    p.description = clearable(e.description);
    auto store = ctx.store();
    print(ctx,
          ledger::updatePersonalRecurrenceFromInstance(store->db(), store->ctx(), e.id, scope, p),
          "Изменено операций: ");
}

void runOpSeriesDelete(CliContext& ctx, const std::string& id, const std::string& scope) {
    const auto s = ledger::parseSeriesScope(scope);
    auto store = ctx.store();
    print(ctx, ledger::deletePersonalRecurrenceFromInstance(store->db(), store->ctx(), id, s),
          "Удалено операций: ");
}

}  // namespace zorvik::cli
