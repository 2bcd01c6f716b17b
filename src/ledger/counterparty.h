// Counterparties: the people and organisations a book's money goes to or comes from —
// the record with its legal details, its writes with their change-log events, deletion
// with the reassignment of operations, per-counterparty totals, and what the screens
// show of them (kinds, style, order, search, texts).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "db/query.h"
#include "ledger/legal_ids.h"

namespace zorvik::db {
struct WriteContext;
}  // namespace zorvik::db

namespace zorvik::ledger {

struct RegisterLookupResult;

ZORVIK_DEFINE_ERROR(CounterpartyNotFoundError, Error);
ZORVIK_DEFINE_ERROR(InvalidCounterpartyIconError, Error);
ZORVIK_DEFINE_ERROR(InvalidCounterpartyColorError, Error);
ZORVIK_DEFINE_ERROR(CounterpartyReassignTargetNotFoundError, Error);
// Bad input the store would otherwise refuse with a raw constraint message, or accept
// and keep broken: an empty name, an unknown kind, register status or legal form, a
// parent that is gone, in another book, or below the counterparty itself.
ZORVIK_DEFINE_ERROR(CounterpartyNameRequiredError, Error);
ZORVIK_DEFINE_ERROR(InvalidCounterpartyFieldError, Error);
ZORVIK_DEFINE_ERROR(InvalidCounterpartyParentError, Error);

// ---------------------------------------------------------------------------------------
// Kinds, icons, colours

struct CounterpartyKindInfo {
    std::string_view kind;        // stored value
    std::string_view label;       // the kind choice
    std::string_view groupTitle;  // section of the grouped screen
};

// client, supplier, employee, bank, tax, other — the order of the kind choice and of the
// grouped screen.
std::span<const CounterpartyKindInfo> counterpartyKinds();
inline constexpr std::string_view kDefaultCounterpartyKind = "other";
bool isCounterpartyKind(std::string_view kind);
// The entry of `kind`; an unknown kind reads as "other".
const CounterpartyKindInfo& counterpartyKindInfo(std::string_view kind);

inline constexpr std::string_view kDefaultCounterpartyIcon = "cp_person";
inline constexpr std::string_view kDefaultCounterpartyColor = "neutral";

struct CounterpartyIconGroup {
    std::string_view id;
    std::string_view nameKey;  // translation key of the group title
    std::string_view nameRu;
    std::span<const std::string_view> keys;  // picker order
};

// The eleven picker groups of the 144 counterparty icon keys.
std::span<const CounterpartyIconGroup> counterpartyIconGroups();
bool isCounterpartyIconKey(std::string_view key);

// ---------------------------------------------------------------------------------------
// The record

struct Counterparty {
    std::string id;
    std::string bookId;
    std::optional<std::string> parentId;
    std::string name;
    std::optional<std::string> nameNorm;
    std::string kind{kDefaultCounterpartyKind};
    std::optional<std::string> inn;
    std::optional<std::string> ogrn;
    std::optional<std::string> kpp;
    std::optional<std::string> address;
    std::optional<std::string> egrulStatus;  // "active", "liquidated", "reorganizing"
    std::optional<std::string> legalForm;    // "individual", "sole_proprietor", "legal_entity"
    std::optional<std::string> note;
    std::optional<std::string> icon;
    std::optional<std::string> color;
    bool isFavorite = false;
    std::int64_t createdAt = 0;
    std::int64_t updatedAt = 0;
    std::optional<std::int64_t> deletedAt;
    std::string hlc;
    std::string deviceId;
    std::optional<std::string> actorMemberId;
};

// The record under the database column names (what `--json` prints).
Json counterpartyToJson(const Counterparty& counterparty);

// Text fields (INN, OGRN, KPP, address, note) are stored as given, except that blank
// text is stored as null; the KPP keeps its capital letters. A failing identifier check
// does not block saving: the screens mark the field and the user decides.
struct NewCounterparty {
    std::string bookId;
    std::string name;  // stored trimmed; must not be blank
    std::optional<std::string> kind;
    std::optional<std::string> parentId;  // a live counterparty of the same book
    std::optional<std::string> inn;
    std::optional<std::string> ogrn;
    std::optional<std::string> kpp;
    std::optional<std::string> address;
    std::optional<std::string> egrulStatus;
    std::optional<std::string> legalForm;
    std::optional<std::string> note;
    std::optional<std::string> icon;   // a key of the counterparty icon registry, or null
    std::optional<std::string> color;  // a palette id, or null
    std::optional<bool> isFavorite;
};

// Validates and inserts with a new id, with its insert event, in one atomic batch.
Counterparty createCounterparty(const db::Db& db, const db::WriteContext& ctx,
                                const NewCounterparty& input);

// The insert of createCounterparty as statements for a caller's batch (an import): the
// fields are validated, but nothing is read — the caller vouches for the book, the
// parent and that the name is free. `out`, when given, receives the new row.
db::StatementList createCounterpartyStatements(const db::Db& db, const db::WriteContext& ctx,
                                               const NewCounterparty& input,
                                               Counterparty* out = nullptr);

// Absent members keep their value; an explicit null clears the field.
struct CounterpartyPatch {
    std::optional<std::string> name;
    std::optional<std::string> kind;
    std::optional<std::optional<std::string>> parentId;
    std::optional<std::optional<std::string>> inn;
    std::optional<std::optional<std::string>> ogrn;
    std::optional<std::optional<std::string>> kpp;
    std::optional<std::optional<std::string>> address;
    std::optional<std::optional<std::string>> egrulStatus;
    std::optional<std::optional<std::string>> legalForm;
    std::optional<std::optional<std::string>> note;
    std::optional<std::optional<std::string>> icon;
    std::optional<std::optional<std::string>> color;
    std::optional<bool> isFavorite;
};

// Writes the thirteen editable fields of a live counterparty with one update event
// carrying all of them and the write-context columns. Returns the updated row.
Counterparty updateCounterparty(const db::Db& db, const db::WriteContext& ctx,
                                const std::string& id, const CounterpartyPatch& patch);

struct DeleteCounterpartyOptions {
    // Where the counterparty's operations go; null for "Без контрагента".
    std::optional<std::string> reassignTo;
};

// What a delete did, for the screen's banner.
struct CounterpartyDeleteOutcome {
    bool deleted = false;
    std::int64_t movedOperations = 0;
};

// Moves every live operation of the counterparty (planned ones included) to the target,
// or leaves it without a counterparty, then soft-deletes the counterparty — all in one
// atomic batch, one event per row. A counterparty that does not exist, or is already
// deleted, is left alone. Sub-counterparties are not touched.
CounterpartyDeleteOutcome softDeleteCounterparty(const db::Db& db, const db::WriteContext& ctx,
                                                 const std::string& id,
                                                 const DeleteCounterpartyOptions& options);

// The row with this id, deleted or not.
std::optional<Counterparty> findCounterparty(const db::Db& db, const std::string& id);
// The live row, else CounterpartyNotFoundError.
Counterparty getCounterparty(const db::Db& db, const std::string& id);
// Live counterparties of a book, in creation order.
std::vector<Counterparty> listCounterparties(const db::Db& db, const std::string& bookId);

// The first live counterparty of the book (creation order) whose name equals `name`
// once both are lower-cased.
std::optional<Counterparty> findCounterpartyByName(const db::Db& db, const std::string& bookId,
                                                   std::string_view name);

// ---------------------------------------------------------------------------------------
// Totals

struct CounterpartyStats {
    std::int64_t txCount = 0;
    std::int64_t totalIncomeMinor = 0;   // Σ positive amounts
    std::int64_t totalExpenseMinor = 0;  // Σ negative amounts (≤ 0)
    friend bool operator==(const CounterpartyStats&, const CounterpartyStats&) = default;
};

// Half-open range of `occurred_at` (epoch ms); an absent end is open.
struct StatsRange {
    std::optional<std::int64_t> fromAt;
    std::optional<std::int64_t> toAt;
};

// Counterparty id → totals over the book's live, completed operations (within the range
// when given). Operations without a counterparty are left out; so are counterparties
// without any operation. Amounts are added in their own currency, unconverted.
std::map<std::string, CounterpartyStats> getCounterpartyStatsByBook(const db::Db& db,
                                                                    const std::string& bookId,
                                                                    const StatsRange& range = {});

// The totals of each counterparty together with all its descendants among `list`, as a
// parent row of the screen shows them.
std::map<std::string, CounterpartyStats> rollUpCounterpartyStats(
    const std::vector<Counterparty>& list, const std::map<std::string, CounterpartyStats>& own);

// ---------------------------------------------------------------------------------------
// What the screens show

struct CounterpartyStyle {
    std::string icon;
    std::string color;
};

// The stored icon when it is a registry key, else "cp_person". The colour is the
// parent's resolved colour when there is a parent (looked up among `list`, all the way
// up), else the stored colour when it is a palette id, else "neutral".
CounterpartyStyle resolveCounterpartyStyle(const Counterparty& counterparty,
                                           const std::vector<Counterparty>& list);

struct CounterpartyNode {
    Counterparty counterparty;
    std::vector<CounterpartyNode> children;
};

// The tree of the screen and the pickers: top level favourites first, then by name in
// Russian collation; children by name only. A counterparty whose parent is not in the
// list is shown at the top level.
std::vector<CounterpartyNode> counterpartyTree(const std::vector<Counterparty>& list);

// The id and all its descendants' ids among `list`, breadth first.
std::vector<std::string> counterpartyWithDescendants(const std::string& rootId,
                                                     const std::vector<Counterparty>& list);

// The parents the drawer offers for `selfId` (null for a new counterparty): every other
// live counterparty except `selfId` and its descendants, in tree order.
std::vector<Counterparty> parentChoices(const std::vector<Counterparty>& list,
                                        const std::optional<std::string>& selfId);

// The screen search: keeps a counterparty whose lower-cased name contains the trimmed
// query, and every parent of a kept one. A blank query keeps the whole tree.
std::vector<CounterpartyNode> filterCounterpartyTree(const std::vector<CounterpartyNode>& tree,
                                                     std::string_view query);

// The picker search over name, INN and note (keyboard-layout tolerant): names beginning
// with the query, then names containing it, then matches by INN or note only; within
// each, favourites first, then by name. A blank query gives nothing.
std::vector<Counterparty> searchCounterpartiesForPicker(const std::vector<Counterparty>& list,
                                                        std::string_view query);

// One section of the business screen: top-level counterparties of one kind.
struct CounterpartySection {
    std::string kind;
    std::string title;  // "{{label}} · {{count}}"
    std::vector<CounterpartyNode> roots;
};

// Business books: one section per kind that has top-level counterparties, in kind order.
// Personal books: one section "Контрагенты · {{count}}".
std::vector<CounterpartySection> counterpartySections(const std::vector<CounterpartyNode>& tree,
                                                      bool businessBook);

// "12 контрагентов" and, when there are sub-counterparties, ", 3 подгруппы".
std::string counterpartiesSubtitle(std::int64_t topLevelCount, std::int64_t subCount);

// The banner after a delete from the screen. `movedOperations` counts the counterparty's
// operations among those the screen had loaded; null when the screen knew none.
std::string counterpartyDeletedMessage(const std::string& name,
                                       const std::optional<std::string>& targetName,
                                       std::optional<std::int64_t> movedOperations);

// ---------------------------------------------------------------------------------------
// The legal section of the drawer

// The digits of a pasted or typed INN (at most 12) and OGRN/OGRNIP (at most 15).
std::string filterInnInput(std::string_view text);
std::string filterOgrnInput(std::string_view text);
// Digits and Latin letters (made capital), at most 9: the KPP keeps its letters.
std::string filterKppInput(std::string_view text);

// The field's error text, or nothing: only a complete value that fails its check is
// marked ("Контрольная сумма не сходится", "Невалидный ОГРН/ОГРНИП", "Невалидный КПП").
std::optional<std::string> innFieldError(std::string_view inn);
std::optional<std::string> ogrnFieldError(std::string_view ogrn);
std::optional<std::string> kppFieldError(std::string_view kpp);
// The KPP field is shown only for an organisation's INN (ten digits).
bool kppFieldShown(std::string_view inn);
// The lookup button works only for a complete INN that passes its check.
bool registerLookupAllowed(std::string_view inn);

// The legal fields of the drawer as the user sees them.
struct CounterpartyLegalForm {
    std::string name;
    std::string inn;
    std::string ogrn;
    std::string kpp;
    std::string address;
    std::string note;
    std::optional<std::string> egrulStatus;
};

// What a lookup did to the form: the new field values, and the hint or banner to show.
struct RegisterLookupApplied {
    CounterpartyLegalForm form;
    std::optional<std::string> hint;
    std::optional<std::string> banner;
    // "unavailable": the lookup button is withdrawn for the rest of the run.
    bool withdrawLookup = false;
};

// Fills the form from a lookup: on success the name (short, else legal name), OGRN
// (digits), KPP (as the register gives it; null clears it), address, status, and the
// director into empty notes; every failure leaves the fields as typed.
RegisterLookupApplied applyRegisterLookup(const CounterpartyLegalForm& form,
                                          const RegisterLookupResult& result);

}  // namespace zorvik::ledger
