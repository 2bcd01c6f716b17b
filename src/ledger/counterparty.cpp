/*
 * Manages counterparty records in a book: validating input, creating, updating and soft-deleting
 * rows, reading them back, arranging them into trees and sections, and producing the labels, input
 * filters and register-lookup merges the screens use. Each write builds its row in memory, runs
 * the checks, then sends the SQL statements and their sync events in one db.batch, so a failed
 * check writes nothing. kCounterpartyFields drives row reading and record JSON, and kKinds drives
 * kind checks, kind lookup and section order. Tree, style, search and roll-up helpers work only on
 * vectors, usually the result of listCounterparties.
 */
#include "ledger/counterparty.h"
#include "ledger/record_fields.h"
#include "ledger/row_values.h"
#include "ledger/russian_plural.h"

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "db/change_log.h"
#include "db/write_context.h"
#include "host/sql_value.h"
#include "ledger/book.h"
#include "ledger/budget.h"
#include "ledger/category_style.h"
#include "ledger/range_totals.h"
#include "ledger/register_lookup.h"
#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

// Table name written into every sync event this file emits for a counterparty row.
constexpr const char* kTable = "counterparty";

// The counterparty row in table order: its columns, reader and JSON names.
constexpr auto kCounterpartyFields =
    joinFields(std::array<RecordField<Counterparty>, 6>{{
                   field<&Counterparty::id>("id"),
                   field<&Counterparty::bookId>("book_id"),
                   field<&Counterparty::name>("name"),
                   field<&Counterparty::kind>("kind"),
                   field<&Counterparty::inn>("inn"),
                   field<&Counterparty::note>("note"),
               }},
               stampFields<Counterparty>(),
               std::array<RecordField<Counterparty>, 10>{{
                   field<&Counterparty::icon>("icon"),
                   field<&Counterparty::color>("color"),
                   field<&Counterparty::parentId>("parent_id"),
                   field<&Counterparty::isFavorite>("is_favorite"),
                   field<&Counterparty::ogrn>("ogrn"),
                   field<&Counterparty::kpp>("kpp"),
                   field<&Counterparty::address>("address"),
                   field<&Counterparty::egrulStatus>("egrul_status"),
                   field<&Counterparty::legalForm>("legal_form"),
                   field<&Counterparty::nameNorm>("name_norm"),
               }});
// Evaluated at compile time: if fieldsCoverTable reports false for this field list against
// db::kCounterpartyColumns, the build fails.
static_assert(fieldsCoverTable(kCounterpartyFields, db::kCounterpartyColumns));
// Built from the same field list that counterpartyFromRow reads with, so the query and the reader
// share one source. The trailing space lets callers append a WHERE clause directly.
const std::string kSelectColumns =
    std::string("SELECT ") + columnList<kCounterpartyFields>() + " FROM counterparty ";

// Order matters. counterpartySections emits business sections in this order, and
// counterpartyKindInfo falls back to the last entry, "other", for any unknown kind. groupTitle,
// the third value, is the one used in section headings.
constexpr std::array<CounterpartyKindInfo, 6> kKinds{{
    {"client", "Клиент", "Клиенты"},
    {"supplier", "Поставщик", "Поставщики"},
    {"employee", "Сотрудник", "Сотрудники"},
    {"bank", "Банк", "Банки"},
    {"tax", "Налоги", "Налоговые"},
    {"other", "Прочее", "Прочие"},
}};

using K = std::string_view;
// Icon keys grouped for the picker. isCounterpartyIconKey accepts a key from any group, so a key
// added to one of these arrays becomes valid for storage at once.
constexpr std::array<K, 12> kIconsPeople{"cp_person",    "cp_team",        "cp_user_circle",
                                         "cp_id_badge",  "cp_id_card_alt", "cp_baby",
                                         "cp_meeting",   "cp_briefcase",   "cp_employee",
                                         "cp_volunteer", "cp_freelance",   "cp_user_plus"};
constexpr std::array<K, 13> kIconsPlaces{"cp_storefront",   "cp_corporation", "cp_office_building",
                                         "cp_warehouse",    "cp_factory",     "cp_factory_chimney",
                                         "cp_organization", "cp_address_pin", "cp_home",
                                         "cp_garage",       "cp_park",        "cp_business_card",
                                         "cp_door"};
constexpr std::array<K, 13> kIconsDocs{"cp_handshake", "cp_signature",     "cp_calendar_check",
                                       "cp_envelope",  "cp_book_contacts", "cp_box",
                                       "cp_megaphone", "cp_receipt",       "cp_invoice",
                                       "cp_bill",      "cp_question",      "cp_certificate",
                                       "cp_tag"};
constexpr std::array<K, 15> kIconsHealth{
    "cp_syringe",       "cp_pill",    "cp_stethoscope", "cp_heart_pulse", "cp_cross_med",
    "cp_first_aid_kit", "cp_dentist", "cp_clinic",      "cp_optical",     "cp_medication",
    "cp_wheelchair",    "cp_lab",     "cp_scissors",    "cp_sparkles",    "cp_palette"};
constexpr std::array<K, 13> kIconsFood{
    "cp_utensils",  "cp_coffee", "cp_pizza", "cp_apple_food", "cp_bottle", "cp_cup",    "cp_beer",
    "cp_ice_cream", "cp_salad",  "cp_meat",  "cp_donut",      "cp_bakery", "cp_kitchen"};
constexpr std::array<K, 12> kIconsShops{"cp_shirt",         "cp_shopping_bag", "cp_watch",
                                        "cp_shopping_cart", "cp_basket",       "cp_store",
                                        "cp_umbrella",      "cp_diamond",      "cp_chair",
                                        "cp_card_shop",     "cp_cash_shop",    "cp_wallet_shop"};
constexpr std::array<K, 14> kIconsTransport{
    "cp_car",   "cp_plane", "cp_bus",     "cp_fuel",  "cp_wrench",  "cp_car_front", "cp_taxi",
    "cp_train", "cp_boat",  "cp_scooter", "cp_metro", "cp_parking", "cp_truck",     "cp_airport"};
constexpr std::array<K, 12> kIconsEducation{"cp_graduation", "cp_book_open",  "cp_backpack",
                                            "cp_laptop",     "cp_smartphone", "cp_monitor",
                                            "cp_course",     "cp_library",    "cp_print_office",
                                            "cp_language",   "cp_homework",   "cp_internet"};
constexpr std::array<K, 16> kIconsEntertainment{
    "cp_dumbbell", "cp_bike",  "cp_trophy", "cp_film",    "cp_music",  "cp_gamepad",
    "cp_paw",      "cp_dog",   "cp_fish",   "cp_ticket",  "cp_camera", "cp_concert",
    "cp_theater",  "cp_dance", "cp_gym",    "cp_pet_food"};
constexpr std::array<K, 12> kIconsGifts{"cp_flower",  "cp_gift",   "cp_cake",     "cp_party",
                                        "cp_heart",   "cp_donate", "cp_donation", "cp_candy",
                                        "cp_lottery", "cp_star",   "cp_cocktail", "cp_cookies"};
constexpr std::array<K, 12> kIconsRepair{"cp_hammer",        "cp_drill",      "cp_paint_roller",
                                         "cp_garden",        "cp_cleaning",   "cp_washing_machine",
                                         "cp_gas",           "cp_appliance",  "cp_bulb",
                                         "cp_security_home", "cp_water_drop", "cp_electricity"};

// Each group holds an id, a translation key, a Russian fallback title and its key array, listed in
// the order the groups are returned by counterpartyIconGroups.
const std::array<CounterpartyIconGroup, 11> kIconGroups{{
    {"people", "counterparty.icon-group.people-contacts", "Люди и контакты", kIconsPeople},
    {"places", "counterparty.icon-group.buildings-places", "Здания и места", kIconsPlaces},
    {"docs", "counterparty.icon-group.communication-docs", "Связь и документы", kIconsDocs},
    {"health", "counterparty.icon-group.medicine-beauty", "Медицина и красота", kIconsHealth},
    {"food", "counterparty.icon-group.food-drinks", "Еда и напитки", kIconsFood},
    {"shops", "counterparty.icon-group.shops-clothing", "Магазины и одежда", kIconsShops},
    {"transport", "counterparty.icon-group.transport-cars", "Транспорт и авто", kIconsTransport},
    {"education", "counterparty.icon-group.education-tech", "Образование и техника",
     kIconsEducation},
    {"entertainment", "counterparty.icon-group.entertainment-sport-pets",
     "Развлечения, спорт и зоо", kIconsEntertainment},
    {"gifts", "counterparty.icon-group.gifts-events", "Подарки и события", kIconsGifts},
    {"repair", "counterparty.icon-group.repair-construction", "Ремонт и стройка", kIconsRepair},
}};

// Expects a row selected with kSelectColumns, because readRecord maps values through the same
// field list.
Counterparty counterpartyFromRow(const host::SqlValues& row) {
    return readRecord(kCounterpartyFields, row);
}

std::string notFoundMessage(const std::string& id) {
    return "Контрагент " + id + " не найден.";
}

std::string reassignTargetMessage(const std::string& id) {
    return "Целевой контрагент " + id +
           " не найден или удалён — выберите другого или «Без контрагента».";
}

// Returns the trimmed name, so stored names never carry surrounding whitespace. For example, "
// Acme " becomes "Acme", while "   " throws CounterpartyNameRequiredError.
std::string requireName(std::string_view name) {
    std::string trimmed(trimText(name));
    if (trimmed.empty()) {
        throw CounterpartyNameRequiredError("Укажите название");
    }
    return trimmed;
}

// Blank text is stored as null, as the drawer saves it; anything else as given.
std::optional<std::string> textOrNull(const std::optional<std::string>& v) {
    // Only the blank test trims. A non-blank value such as " 77 " is returned with its spaces, and
    // "   " becomes null.
    if (!v || trimText(*v).empty()) {
        return std::nullopt;
    }
    return v;
}

// An absent icon passes; resolveCounterpartyStyle later shows kDefaultCounterpartyIcon for it.
void validateIcon(const std::optional<std::string>& icon) {
    if (icon && !isCounterpartyIconKey(*icon)) {
        throw InvalidCounterpartyIconError("Неизвестная иконка контрагента \"" + *icon +
                                           "\". Используйте ключи из COUNTERPARTY_ICON_PATHS.");
    }
}

// An absent color passes; the style falls back to kDefaultCounterpartyColor.
void validateColor(const std::optional<std::string>& color) {
    if (color && !isPaletteColorId(*color)) {
        throw InvalidCounterpartyColorError("Неизвестный цвет \"" + *color +
                                            "\". Используйте id из COLOR_PAIRS.");
    }
}

// The kind is required, unlike the optional choices below, so it has no null case.
void validateKind(const std::string& kind) {
    if (!isCounterpartyKind(kind)) {
        throw InvalidCounterpartyFieldError("Неизвестный тип контрагента \"" + kind +
                                            "\". Допустимы: client, supplier, employee, bank, "
                                            "tax, other.");
    }
}

// A null value always passes. A present value must match an allowed entry exactly, with no
// trimming or case folding.
void validateChoice(const std::optional<std::string>& value, const char* what,
                    std::initializer_list<std::string_view> allowed) {
    if (!value) {
        return;
    }
    if (std::find(allowed.begin(), allowed.end(), *value) == allowed.end()) {
        std::string list;
        for (auto a : allowed) {
            // The separator goes only between entries, so the message reads "active, liquidated,
            // reorganizing".
            list += (list.empty() ? "" : ", ") + std::string(a);
        }
        throw InvalidCounterpartyFieldError(std::string("Недопустимое значение ") + what + " \"" +
                                            *value + "\". Допустимы: " + list + ".");
    }
}

// Checked on the full row after every field is set, so create and update apply the same rule.
void validateLegalChoices(const Counterparty& c) {
    validateChoice(c.egrulStatus, "статуса ЕГРЮЛ", {"active", "liquidated", "reorganizing"});
    validateChoice(c.legalForm, "правовой формы",
                   {"individual", "sole_proprietor", "legal_entity"});
}

// A parent must be a live counterparty of the same book and, for an existing
// counterparty, neither itself nor one of its descendants (a cycle would hide both from
// every tree the screens draw).
void validateParent(const db::Db& db, const std::string& bookId, const std::string& parentId,
                    const std::optional<std::string>& selfId) {
    // Checked before any query, so a self-parent is rejected without reading the store.
    if (selfId && parentId == *selfId) {
        throw InvalidCounterpartyParentError("Контрагент не может быть родителем самому себе.");
    }
    // findCounterparty also returns soft-deleted rows, so deletedAt and the book are checked
    // explicitly here.
    std::optional<Counterparty> parent = findCounterparty(db, parentId);
    if (!parent || parent->deletedAt || parent->bookId != bookId) {
        throw InvalidCounterpartyParentError("Родительский контрагент " + parentId +
                                             " не найден или удалён.");
    }
    if (selfId) {
        // The descendants come from live rows of the book only and start with selfId itself.
        // Moving a node under any row in its own subtree is refused.
        auto below = counterpartyWithDescendants(*selfId, listCounterparties(db, bookId));
        if (std::find(below.begin(), below.end(), parentId) != below.end()) {
            throw InvalidCounterpartyParentError(
                "Контрагента нельзя вложить в его собственную подгруппу.");
        }
    }
}

// The store's unique index compares names with SQLite's lower(), which folds ASCII
// letters only; the same comparison here gives a clear message instead of a constraint
// failure.
void requireNameFree(const db::Db& db, const std::string& bookId, const std::string& name,
                     const std::string& selfId) {
    // selfId excludes the row's own record on update. On create, the new id is not stored yet, so
    // nothing is excluded. LIMIT 1 reports the first clash in its stored spelling.
    auto row = db.get(
        "SELECT name FROM counterparty WHERE book_id = ? AND lower(name) = lower(?) AND "
        "deleted_at IS NULL AND id <> ? LIMIT 1",
        {bookId, name, selfId});
    if (row) {
        throw InvalidCounterpartyFieldError("Контрагент «" + host::asText(row->at(0)) +
                                            "» уже есть в этой книге.");
    }
}

// Payload for update sync events: only the user-editable columns, with the stamp fields added by
// the caller from writeContextFields. is_favorite is sent as 1 or 0 to match the integer column.
Json editableFields(const Counterparty& c) {
    Json j = Json::object();
    j["name"] = c.name;
    j["kind"] = c.kind;
    j["parent_id"] = optJson(c.parentId);
    j["inn"] = optJson(c.inn);
    j["ogrn"] = optJson(c.ogrn);
    j["kpp"] = optJson(c.kpp);
    j["address"] = optJson(c.address);
    j["egrul_status"] = optJson(c.egrulStatus);
    j["legal_form"] = optJson(c.legalForm);
    j["note"] = optJson(c.note);
    j["icon"] = optJson(c.icon);
    j["color"] = optJson(c.color);
    j["is_favorite"] = c.isFavorite ? 1 : 0;
    return j;
}

// Ties on equal names fall back to id, so sorting is deterministic and two "Ivanov" rows keep a
// stable order between calls.
bool byName(const Counterparty& a, const Counterparty& b) {
    int r = compareRussianCollation(a.name, b.name);
    return r != 0 ? r < 0 : a.id < b.id;
}

// Favourites come first; within each group the order is by name, then by id.
bool favouritesThenName(const Counterparty& a, const Counterparty& b) {
    if (a.isFavorite != b.isFavorite) {
        return a.isFavorite;
    }
    return byName(a, b);
}

// Pre-order walk: each node is followed by its whole subtree, so a flattened list shows parents
// right above their children.
void flattenTree(const std::vector<CounterpartyNode>& nodes, std::vector<Counterparty>& out) {
    for (const auto& n : nodes) {
        out.push_back(n.counterparty);
        flattenTree(n.children, out);
    }
}

// Sums field by field; used both for duplicate range rows and for rolling children into parents.
void addStats(CounterpartyStats& into, const CounterpartyStats& s) {
    into.txCount += s.txCount;
    into.totalIncomeMinor += s.totalIncomeMinor;
    into.totalExpenseMinor += s.totalExpenseMinor;
}

}  // namespace

// Returns a view over the static table, valid for the whole program run.
std::span<const CounterpartyKindInfo> counterpartyKinds() {
    return kKinds;
}

bool isCounterpartyKind(std::string_view kind) {
    return std::any_of(kKinds.begin(), kKinds.end(),
                       [&](const CounterpartyKindInfo& k) { return k.kind == kind; });
}

// Returns a reference into kKinds, never a copy. An unknown kind gets the "other" entry, and
// counterpartySections depends on that identity.
const CounterpartyKindInfo& counterpartyKindInfo(std::string_view kind) {
    for (const auto& k : kKinds) {
        if (k.kind == kind) {
            return k;
        }
    }
    return kKinds.back();
}

std::span<const CounterpartyIconGroup> counterpartyIconGroups() {
    return kIconGroups;
}

// Linear scan across every group; the first match ends the search.
bool isCounterpartyIconKey(std::string_view key) {
    for (const auto& g : kIconGroups) {
        if (std::find(g.keys.begin(), g.keys.end(), key) != g.keys.end()) {
            return true;
        }
    }
    return false;
}

// Full record JSON from the field list, used as the insert sync payload.
Json counterpartyToJson(const Counterparty& c) {
    return recordToJson(kCounterpartyFields, c);
}

namespace {
// Builds and validates a new row in memory. Apart from db.newId, it does not touch the store:
// checks on the book, parent and name uniqueness happen only in createCounterparty.
Counterparty newCounterpartyRow(const db::Db& db, const db::WriteContext& ctx,
                                const NewCounterparty& input) {
    Counterparty c;
    c.id = db.newId();
    c.bookId = input.bookId;
    c.name = requireName(input.name);
    // The default kind still passes through validateKind, so a bad default would fail every create
    // that omits a kind.
    c.kind = input.kind.value_or(std::string(kDefaultCounterpartyKind));
    validateKind(c.kind);
    // An empty parent string means no parent, the same as an absent one.
    c.parentId = input.parentId && !input.parentId->empty() ? input.parentId : std::nullopt;
    c.inn = textOrNull(input.inn);
    c.ogrn = textOrNull(input.ogrn);
    c.kpp = textOrNull(input.kpp);
    c.address = textOrNull(input.address);
    // Legal choices are stored as given, without blank-to-null conversion, and
    // validateLegalChoices below checks them.
    c.egrulStatus = input.egrulStatus;
    c.legalForm = input.legalForm;
    c.note = textOrNull(input.note);
    c.icon = input.icon;
    c.color = input.color;
    c.isFavorite = input.isFavorite.value_or(false);
    // createdAt and updatedAt share ctx.now, so a fresh row reads as never edited.
    c.createdAt = ctx.now;
    c.updatedAt = ctx.now;
    c.hlc = ctx.hlc;
    c.deviceId = ctx.deviceId;
    c.actorMemberId = ctx.actorMemberId;
    // The search form of the name is derived here and recomputed on every update.
    c.nameNorm = normalizeSearchText(c.name);

    // The checks run after the row is filled and before any statement exists, so throwing here
    // leaves the store untouched.
    validateIcon(c.icon);
    validateColor(c.color);
    validateLegalChoices(c);
    return c;
}

// Returns the statements without running them; the caller decides which batch they go into.
db::StatementList counterpartyInsertStatements(const db::Db& db, const db::WriteContext& ctx,
                                               const Counterparty& c) {
    db::StatementList statements;
    statements.push_back(
        {"INSERT INTO counterparty (id, book_id, name, kind, inn, note, created_at, updated_at, "
         "deleted_at, hlc, device_id, actor_member_id, icon, color, parent_id, is_favorite, ogrn, "
         "kpp, address, egrul_status, legal_form) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         {c.id,
          c.bookId,
          c.name,
          c.kind,
          optText(c.inn),
          optText(c.note),
          c.createdAt,
          c.updatedAt,
          c.hlc,
          c.deviceId,
          optText(c.actorMemberId),
          optText(c.icon),
          optText(c.color),
          optText(c.parentId),
          std::int64_t{c.isFavorite ? 1 : 0},
          optText(c.ogrn),
          optText(c.kpp),
          optText(c.address),
          optText(c.egrulStatus),
          optText(c.legalForm)}});
    // The insert event carries the whole record JSON, while update events carry only
    // editableFields plus the context stamps.
    Json fields = counterpartyToJson(c);
    append(statements,
           db::syncEventStatements(
               db, {c.bookId, kTable, c.id, db::SyncOp::Insert, std::move(fields)}, ctx));
    return statements;
}
}  // namespace

// Order of work: build and validate the row, confirm the book, check the parent, check the name is
// free, then one batch for the row and its sync event. The returned row carries the generated id.
Counterparty createCounterparty(const db::Db& db, const db::WriteContext& ctx,
                                const NewCounterparty& input) {
    Counterparty c = newCounterpartyRow(db, ctx, input);
    requireBook(db, c.bookId);
    if (c.parentId) {
        // A row that does not exist yet cannot be an ancestor of anything, so no self id is passed
        // and only existence, deletion and book are checked.
        validateParent(db, c.bookId, *c.parentId, std::nullopt);
    }
    requireNameFree(db, c.bookId, c.name, c.id);
    db.batch(counterpartyInsertStatements(db, ctx, c));
    return c;
}

// Runs only newCounterpartyRow's checks and returns the statements, so a caller can fold the
// insert into its own larger batch. out may be null; when given, it receives the built row,
// including its new id.
db::StatementList createCounterpartyStatements(const db::Db& db, const db::WriteContext& ctx,
                                               const NewCounterparty& input, Counterparty* out) {
    Counterparty c = newCounterpartyRow(db, ctx, input);
    db::StatementList statements = counterpartyInsertStatements(db, ctx, c);
    if (out != nullptr) {
        *out = std::move(c);
    }
    return statements;
}

Counterparty updateCounterparty(const db::Db& db, const db::WriteContext& ctx,
                                const std::string& id, const CounterpartyPatch& patch) {
    // Throws for a missing or soft-deleted id, so a deleted counterparty can never be patched.
    Counterparty c = getCounterparty(db, id);
    // Remembered so the parent is only re-checked when the patch actually changes it.
    const std::optional<std::string> oldParent = c.parentId;
    if (patch.name) {
        c.name = requireName(*patch.name);
    }
    if (patch.kind) {
        validateKind(*patch.kind);
        c.kind = *patch.kind;
    }
    // The parent patch has two levels: an absent outer value leaves the parent alone, while an
    // inner null or "" clears it. For example, {"" } detaches the row to the top level.
    if (patch.parentId) {
        c.parentId =
            *patch.parentId && !(*patch.parentId)->empty() ? *patch.parentId : std::nullopt;
    }
    if (patch.inn) {
        c.inn = textOrNull(*patch.inn);
    }
    if (patch.ogrn) {
        c.ogrn = textOrNull(*patch.ogrn);
    }
    if (patch.kpp) {
        c.kpp = textOrNull(*patch.kpp);
    }
    if (patch.address) {
        c.address = textOrNull(*patch.address);
    }
    // Assigned raw; validateLegalChoices after the last patch checks the combined row.
    if (patch.egrulStatus) {
        c.egrulStatus = *patch.egrulStatus;
    }
    if (patch.legalForm) {
        c.legalForm = *patch.legalForm;
    }
    if (patch.note) {
        c.note = textOrNull(*patch.note);
    }
    // An inner null clears the icon, which validateIcon allows.
    if (patch.icon) {
        validateIcon(*patch.icon);
        c.icon = *patch.icon;
    }
    if (patch.color) {
        validateColor(*patch.color);
        c.color = *patch.color;
    }
    if (patch.isFavorite) {
        c.isFavorite = *patch.isFavorite;
    }
    validateLegalChoices(c);
    // A parent the counterparty already has is kept even if it has gone since: only a
    // new choice is checked.
    if (c.parentId && c.parentId != oldParent) {
        // Passing c.id makes validateParent reject the row itself and every one of its descendants
        // as the new parent.
        validateParent(db, c.bookId, *c.parentId, c.id);
    }
    // Uniqueness is re-checked only when the name is patched, so an unchanged name is never
    // re-tested.
    if (patch.name) {
        requireNameFree(db, c.bookId, c.name, c.id);
    }
    // createdAt is left alone; only the change stamps and the derived search name move.
    c.updatedAt = ctx.now;
    c.hlc = ctx.hlc;
    c.deviceId = ctx.deviceId;
    c.actorMemberId = ctx.actorMemberId;
    c.nameNorm = normalizeSearchText(c.name);

    db::StatementList statements;
    // The deleted_at IS NULL guard leaves an already soft-deleted row unchanged by this statement.
    statements.push_back(
        {"UPDATE counterparty SET name = ?, kind = ?, parent_id = ?, inn = ?, ogrn = ?, kpp = ?, "
         "address = ?, egrul_status = ?, legal_form = ?, note = ?, icon = ?, color = ?, "
         "is_favorite = ?, updated_at = ?, hlc = ?, device_id = ?, actor_member_id = ? "
         "WHERE id = ? AND deleted_at IS NULL",
         {c.name, c.kind, optText(c.parentId), optText(c.inn), optText(c.ogrn), optText(c.kpp),
          optText(c.address), optText(c.egrulStatus), optText(c.legalForm), optText(c.note),
          optText(c.icon), optText(c.color), std::int64_t{c.isFavorite ? 1 : 0}, c.updatedAt, c.hlc,
          c.deviceId, optText(c.actorMemberId), c.id}});
    // editableFields does not include nameNorm, so the event carries the edited columns and the
    // context stamps only.
    Json fields = editableFields(c);
    fields.update(writeContextFields(ctx));
    append(statements,
           db::syncEventStatements(
               db, {c.bookId, kTable, c.id, db::SyncOp::Update, std::move(fields)}, ctx));
    db.batch(statements);
    return c;
}

// Moves every live operation of the counterparty to options.reassignTo, or to no counterparty when
// it is absent. It then soft-deletes the row and removes its budgets, all in one batch with one
// bulk set of sync events.
CounterpartyDeleteOutcome softDeleteCounterparty(const db::Db& db, const db::WriteContext& ctx,
                                                 const std::string& id,
                                                 const DeleteCounterpartyOptions& options) {
    const std::optional<std::string>& targetId = options.reassignTo;
    // Reassigning to the row being deleted is refused before any read, with the same message as a
    // missing target.
    if (targetId && *targetId == id) {
        throw CounterpartyReassignTargetNotFoundError(reassignTargetMessage(*targetId));
    }
    const std::optional<Counterparty> counterparty = findCounterparty(db, id);
    // Deleting twice would write a second delete event and move operations that sync
    // brought to the deleted row since; neither is asked for.
    if (!counterparty || counterparty->deletedAt) {
        // A missing or already deleted row yields a default outcome, as opposed to {true, count}
        // on success, and writes nothing.
        return {};
    }
    if (targetId) {
        std::optional<Counterparty> target = findCounterparty(db, *targetId);
        // The target must be live and in the same book; otherwise operations would move across
        // books.
        if (!target || target->deletedAt || target->bookId != counterparty->bookId) {
            throw CounterpartyReassignTargetNotFoundError(reassignTargetMessage(*targetId));
        }
    }
    const std::string& bookId = counterparty->bookId;
    // Ordering by occurred_at, then id, keeps the update statements and their events in a stable
    // order.
    const host::ResultSet operations = db.all(
        "SELECT id FROM \"transaction\" WHERE book_id = ? AND counterparty_id = ? AND deleted_at "
        "IS NULL ORDER BY occurred_at, id",
        {bookId, id});

    // One batch: the operations move and the counterparty goes together, or nothing does.
    db::StatementList statements;
    std::vector<db::BulkSyncEvent> events;
    // One extra slot is reserved for the counterparty's own statement and event.
    statements.reserve(operations.size() + 1);
    events.reserve(operations.size() + 1);
    for (const auto& row : operations.rows) {
        const std::string& operationId = host::asText(row.at(0));
        // optText(targetId) writes NULL when there is no target, leaving the operations without a
        // counterparty. The book_id condition keeps the update inside this book.
        statements.push_back(
            {"UPDATE \"transaction\" SET counterparty_id = ?, updated_at = ?, hlc = ?, "
             "device_id = ?, actor_member_id = ? WHERE id = ? AND book_id = ?",
             {optText(targetId), ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId),
              operationId, bookId}});
        Json fields = Json::object();
        fields["counterparty_id"] = optJson(targetId);
        fields.update(writeContextFields(ctx));
        // Each operation event carries only counterparty_id plus the context stamps.
        events.push_back({"transaction", operationId, db::SyncOp::Update, std::move(fields)});
    }
    // deleted_at and updated_at both take ctx.now. This statement has no deleted_at guard because
    // liveness was checked above.
    statements.push_back(
        {"UPDATE counterparty SET deleted_at = ?, updated_at = ?, hlc = ?, device_id = ?, "
         "actor_member_id = ? WHERE id = ?",
         {ctx.now, ctx.now, ctx.hlc, ctx.deviceId, optText(ctx.actorMemberId), id}});
    // A delete event has no payload.
    events.push_back({kTable, id, db::SyncOp::Delete, std::nullopt});
    // Its budgets go with it: a budget whose counterparty is gone is never shown again.
    append(statements, deleteBudgetsTargetingStatements(db, bookId, BudgetSubject::counterparty(id),
                                                        events, ctx));
    // All collected events, for operations, the counterparty and whatever the budget step added,
    // go out as one bulk sync write in the same batch.
    append(statements, db::syncEventsBulkStatements(db, bookId, events, ctx));
    db.batch(statements);
    // The count includes operations cleared to no counterparty, not only those moved to a target.
    return {true, static_cast<std::int64_t>(operations.size())};
}

// Returns soft-deleted rows too; callers check deletedAt themselves.
std::optional<Counterparty> findCounterparty(const db::Db& db, const std::string& id) {
    auto row = db.get(std::string(kSelectColumns) + "WHERE id = ?", {id});
    if (!row) {
        return std::nullopt;
    }
    return counterpartyFromRow(*row);
}

// Missing and deleted ids both throw CounterpartyNotFoundError.
Counterparty getCounterparty(const db::Db& db, const std::string& id) {
    auto c = findCounterparty(db, id);
    if (!c || c->deletedAt) {
        throw CounterpartyNotFoundError(notFoundMessage(id));
    }
    return *c;
}

// Live rows only, in creation order, with rowid breaking ties between rows created at the same
// instant.
std::vector<Counterparty> listCounterparties(const db::Db& db, const std::string& bookId) {
    host::ResultSet rs =
        db.all(std::string(kSelectColumns) +
                   "WHERE book_id = ? AND deleted_at IS NULL ORDER BY created_at, rowid",
               {bookId});
    std::vector<Counterparty> out;
    out.reserve(rs.size());
    for (const auto& row : rs.rows) {
        out.push_back(counterpartyFromRow(row));
    }
    return out;
}

// Loads the book's live rows and returns the first case-insensitive match in creation order, or
// null.
std::optional<Counterparty> findCounterpartyByName(const db::Db& db, const std::string& bookId,
                                                   std::string_view name) {
    const std::string wanted = lowerCaseText(name);
    for (auto& c : listCounterparties(db, bookId)) {
        if (lowerCaseText(c.name) == wanted) {
            return std::move(c);
        }
    }
    return std::nullopt;
}

// Per-counterparty totals in the range, keyed by counterparty id from r.value: positive sums
// become income and negative sums become expense. out[...] creates the entry, and addStats folds
// in any repeated rows for one id.
std::map<std::string, CounterpartyStats> getCounterpartyStatsByBook(const db::Db& db,
                                                                    const std::string& bookId,
                                                                    const StatsRange& range) {
    RangeTotalsQuery q;
    q.bookId = bookId;
    q.dim = db::TotalsDim::Counterparty;
    q.fromAt = range.fromAt;
    q.toAt = range.toAt;
    std::map<std::string, CounterpartyStats> out;
    for (const auto& r : rangeTotals(db, q)) {
        addStats(out[r.value], {r.count, r.positiveMinor, r.negativeMinor});
    }
    return out;
}

// For each row, sums the own stats of itself and all its descendants. For example, parent A with 2
// operations and child B with 3 gives A 5 and B 3. Rows with no own stats still get a
// default-constructed entry.
std::map<std::string, CounterpartyStats> rollUpCounterpartyStats(
    const std::vector<Counterparty>& list, const std::map<std::string, CounterpartyStats>& own) {
    std::map<std::string, CounterpartyStats> out;
    for (const auto& c : list) {
        CounterpartyStats total;
        // Each call rescans the list, so the cost grows roughly with the square of the list size.
        for (const auto& id : counterpartyWithDescendants(c.id, list)) {
            if (auto it = own.find(id); it != own.end()) {
                addStats(total, it->second);
            }
        }
        out[c.id] = total;
    }
    return out;
}

// The icon comes from the row itself, while the color comes from its topmost reachable ancestor in
// the list.
CounterpartyStyle resolveCounterpartyStyle(const Counterparty& counterparty,
                                           const std::vector<Counterparty>& list) {
    CounterpartyStyle style;
    // An absent or unknown icon key shows kDefaultCounterpartyIcon instead.
    style.icon = counterparty.icon && isCounterpartyIconKey(*counterparty.icon)
                     ? *counterparty.icon
                     : std::string(kDefaultCounterpartyIcon);
    std::unordered_map<std::string, const Counterparty*> byId;
    for (const auto& c : list) {
        byId.emplace(c.id, &c);
    }
    // The top of the chain decides; a parent missing from the list ends the walk.
    const Counterparty* top = &counterparty;
    // The seen set stops the walk when an id repeats, so a parent cycle cannot loop forever.
    std::unordered_set<std::string> seen{counterparty.id};
    while (top->parentId) {
        auto it = byId.find(*top->parentId);
        if (it == byId.end() || !seen.insert(it->second->id).second) {
            break;
        }
        top = it->second;
    }
    // Only the top's color counts. A child with its own valid color under a root with none still
    // gets kDefaultCounterpartyColor.
    style.color = top->color && isPaletteColorId(*top->color)
                      ? *top->color
                      : std::string(kDefaultCounterpartyColor);
    return style;
}

// Builds a forest from a flat list. Roots are sorted favourites first, then by name; children are
// sorted by name only. Rows caught in cycles are still placed.
std::vector<CounterpartyNode> counterpartyTree(const std::vector<Counterparty>& list) {
    std::unordered_set<std::string> ids;
    for (const auto& c : list) {
        ids.insert(c.id);
    }
    std::unordered_map<std::string, std::vector<const Counterparty*>> childrenOf;
    std::vector<const Counterparty*> roots;
    for (const auto& c : list) {
        // A row is a child only when its parent is in the list and is not itself. Rows whose
        // parent is deleted or absent from the list become roots.
        if (c.parentId && ids.count(*c.parentId) && *c.parentId != c.id) {
            childrenOf[*c.parentId].push_back(&c);
        } else {
            roots.push_back(&c);
        }
    }
    std::unordered_set<std::string> placed;
    // placed guards against building any row twice, which also cuts off cycles during recursion.
    std::function<CounterpartyNode(const Counterparty*)> build = [&](const Counterparty* c) {
        placed.insert(c->id);
        CounterpartyNode node{*c, {}};
        auto it = childrenOf.find(c->id);
        if (it != childrenOf.end()) {
            // The children are copied before sorting, so childrenOf keeps list order for any later
            // use.
            auto kids = it->second;
            std::sort(kids.begin(), kids.end(),
                      [](const Counterparty* a, const Counterparty* b) { return byName(*a, *b); });
            for (const auto* k : kids) {
                if (!placed.count(k->id)) {
                    node.children.push_back(build(k));
                }
            }
        }
        return node;
    };
    std::sort(roots.begin(), roots.end(), [](const Counterparty* a, const Counterparty* b) {
        return favouritesThenName(*a, *b);
    });
    std::vector<CounterpartyNode> out;
    for (const auto* r : roots) {
        out.push_back(build(r));
    }
    // Rows caught in a parent cycle (possible only through synchronisation) would
    // otherwise vanish; they are shown at the top level.
    std::vector<const Counterparty*> stranded;
    for (const auto& c : list) {
        if (!placed.count(c.id)) {
            stranded.push_back(&c);
        }
    }
    // Stranded rows are built in favourites-then-name order. In a cycle A→B→A, building the first
    // one places the other beneath it, so the recheck below skips it.
    std::sort(stranded.begin(), stranded.end(), [](const Counterparty* a, const Counterparty* b) {
        return favouritesThenName(*a, *b);
    });
    for (const auto* c : stranded) {
        if (!placed.count(c->id)) {
            out.push_back(build(c));
        }
    }
    return out;
}

// Breadth-first walk starting with rootId itself. seen stops repeats in cyclic data, and each
// level rescans the whole list for children.
std::vector<std::string> counterpartyWithDescendants(const std::string& rootId,
                                                     const std::vector<Counterparty>& list) {
    std::vector<std::string> out{rootId};
    std::unordered_set<std::string> seen{rootId};
    std::deque<std::string> queue{rootId};
    while (!queue.empty()) {
        std::string current = std::move(queue.front());
        queue.pop_front();
        for (const auto& c : list) {
            if (c.parentId == current && seen.insert(c.id).second) {
                out.push_back(c.id);
                queue.push_back(c.id);
            }
        }
    }
    return out;
}

// Rows in tree display order, minus the row itself and its subtree, which validateParent would
// reject anyway. With no selfId, for a new row, every row is offered.
std::vector<Counterparty> parentChoices(const std::vector<Counterparty>& list,
                                        const std::optional<std::string>& selfId) {
    std::unordered_set<std::string> excluded;
    if (selfId) {
        for (auto& id : counterpartyWithDescendants(*selfId, list)) {
            excluded.insert(std::move(id));
        }
    }
    std::vector<Counterparty> ordered;
    flattenTree(counterpartyTree(list), ordered);
    std::vector<Counterparty> out;
    for (auto& c : ordered) {
        if (!excluded.count(c.id)) {
            out.push_back(std::move(c));
        }
    }
    return out;
}

// An empty or blank query returns the tree unchanged. Otherwise a node is kept when its name
// contains the query or any descendant is kept. Non-matching children under a matching node are
// dropped.
std::vector<CounterpartyNode> filterCounterpartyTree(const std::vector<CounterpartyNode>& tree,
                                                     std::string_view query) {
    const std::string needle = lowerCaseText(trimText(query));
    if (needle.empty()) {
        return tree;
    }
    std::function<std::optional<CounterpartyNode>(const CounterpartyNode&)> keep =
        [&](const CounterpartyNode& node) -> std::optional<CounterpartyNode> {
        CounterpartyNode out{node.counterparty, {}};
        for (const auto& child : node.children) {
            if (auto kept = keep(child)) {
                out.children.push_back(std::move(*kept));
            }
        }
        // Name-only, lower-cased substring match; INN and note are not searched here, unlike the
        // picker.
        bool matches = lowerCaseText(node.counterparty.name).find(needle) != std::string::npos;
        if (matches || !out.children.empty()) {
            return out;
        }
        return std::nullopt;
    };
    std::vector<CounterpartyNode> out;
    for (const auto& node : tree) {
        if (auto kept = keep(node)) {
            out.push_back(std::move(*kept));
        }
    }
    return out;
}

// A blank query returns nothing rather than the whole list. Matches are grouped as name prefix,
// then name elsewhere, then INN or note. Each group is sorted favourites first, then by name.
std::vector<Counterparty> searchCounterpartiesForPicker(const std::vector<Counterparty>& list,
                                                        std::string_view query) {
    const std::string_view needle = trimText(query);
    if (needle.empty()) {
        return {};
    }
    std::array<std::vector<Counterparty>, 3> buckets;
    for (const auto& c : list) {
        // findLayoutTolerant returns 0 for a match at the start, a positive position for a match
        // later, and a negative value for no match, as the branches below read it.
        std::ptrdiff_t at = findLayoutTolerant(c.name, needle);
        if (at == 0) {
            buckets[0].push_back(c);
        } else if (at > 0) {
            buckets[1].push_back(c);
        } else if ((c.inn && findLayoutTolerant(*c.inn, needle) >= 0) ||
                   (c.note && findLayoutTolerant(*c.note, needle) >= 0)) {
            buckets[2].push_back(c);
        }
    }
    std::vector<Counterparty> out;
    for (auto& bucket : buckets) {
        std::sort(bucket.begin(), bucket.end(), favouritesThenName);
        for (auto& c : bucket) {
            out.push_back(std::move(c));
        }
    }
    return out;
}

// Non-business books get one untitled-kind section holding the whole tree. Business books get one
// section per kind in kKinds order, and empty kinds are skipped. The counts are of top-level nodes
// only.
std::vector<CounterpartySection> counterpartySections(const std::vector<CounterpartyNode>& tree,
                                                      bool businessBook) {
    std::vector<CounterpartySection> out;
    if (!businessBook) {
        out.push_back({"", "Контрагенты · " + std::to_string(tree.size()), tree});
        return out;
    }
    for (const auto& kind : kKinds) {
        CounterpartySection section;
        section.kind = std::string(kind.kind);
        for (const auto& node : tree) {
            // Compares addresses: counterpartyKindInfo returns the kKinds element itself, and
            // unknown kinds resolve to "other", so they land in that section.
            if (&counterpartyKindInfo(node.counterparty.kind) == &kind) {
                section.roots.push_back(node);
            }
        }
        if (section.roots.empty()) {
            continue;
        }
        section.title = std::string(kind.groupTitle) + " · " + std::to_string(section.roots.size());
        out.push_back(std::move(section));
    }
    return out;
}

// The subgroup phrase is appended only when subCount is above zero, so (5, 0) yields just the
// counterparty phrase.
std::string counterpartiesSubtitle(std::int64_t topLevelCount, std::int64_t subCount) {
    std::string out =
        std::to_string(topLevelCount) + " " +
        std::string(russianPlural(topLevelCount, "контрагент", "контрагента", "контрагентов"));
    if (subCount > 0) {
        out += ", " + std::to_string(subCount) + " " +
               std::string(russianPlural(subCount, "подгруппа", "подгруппы", "подгрупп"));
    }
    return out;
}

std::string counterpartyDeletedMessage(const std::string& name,
                                       const std::optional<std::string>& targetName,
                                       std::optional<std::int64_t> movedOperations) {
    const std::string deleted = "Контрагент «" + name + "» удалён.";
    // Without a positive moved count, only the deletion sentence is returned.
    if (!movedOperations || *movedOperations <= 0) {
        return deleted;
    }
    const std::int64_t n = *movedOperations;
    // With no target, the moved operations are reported as going to the "no counterparty" option.
    std::string where = targetName ? "в «" + *targetName + "»" : "на «Без контрагента»";
    return std::to_string(n) + " " +
           std::string(russianPlural(n, "операция", "операции", "операций")) + " перенесено " +
           where + ". " + deleted;
}

// Keeps digits only, through digitsOnly with a cap of 12.
std::string filterInnInput(std::string_view text) {
    return digitsOnly(text, 12);
}
// Same as the INN filter, with a cap of 15.
std::string filterOgrnInput(std::string_view text) {
    return digitsOnly(text, 15);
}

// Keeps digits and Latin letters, upper-cases lowercase ones, drops everything else and stops at 9
// characters. For example, "12ab-345" becomes "12AB345".
std::string filterKppInput(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (out.size() >= 9) {
            break;
        }
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) {
            out.push_back(c);
        } else if (c >= 'a' && c <= 'z') {
            out.push_back(static_cast<char>(c - 'a' + 'A'));
        }
    }
    return out;
}

// Reports an error only at a complete length (10 or 12), so partial input while typing is never
// flagged.
std::optional<std::string> innFieldError(std::string_view inn) {
    if ((inn.size() == 10 || inn.size() == 12) && validateInn(inn) != IdCheck::Valid) {
        return "Контрольная сумма не сходится";
    }
    return std::nullopt;
}

// Same rule as the INN check, at lengths 13 or 15.
std::optional<std::string> ogrnFieldError(std::string_view ogrn) {
    if ((ogrn.size() == 13 || ogrn.size() == 15) && validateOgrn(ogrn) != IdCheck::Valid) {
        return "Невалидный ОГРН/ОГРНИП";
    }
    return std::nullopt;
}

// Checked only once all 9 characters are present.
std::optional<std::string> kppFieldError(std::string_view kpp) {
    if (kpp.size() == 9 && validateKpp(kpp) != IdCheck::Valid) {
        return "Невалидный КПП";
    }
    return std::nullopt;
}

// Non-digits are stripped first, so "77-0000000-0" counts as ten digits; a 12-digit INN hides the
// field.
bool kppFieldShown(std::string_view inn) {
    return digitsOnly(inn).size() == 10;
}

// Unlike kppFieldShown, this does not strip non-digits, so it expects text already passed through
// filterInnInput.
bool registerLookupAllowed(std::string_view inn) {
    return (inn.size() == 10 || inn.size() == 12) && validateInn(inn) == IdCheck::Valid;
}

// Starts from a copy of the form. Unavailable sets a banner and withdraws the lookup; any other
// failure, or an Ok without a company, sets only a hint. An Ok merges the register data into the
// copy.
RegisterLookupApplied applyRegisterLookup(const CounterpartyLegalForm& form,
                                          const RegisterLookupResult& result) {
    RegisterLookupApplied applied;
    applied.form = form;
    if (result.outcome == RegisterLookupOutcome::Unavailable) {
        applied.banner = registerLookupMessage(result);
        applied.withdrawLookup = true;
        return applied;
    }
    if (result.outcome != RegisterLookupOutcome::Ok || !result.company) {
        applied.hint = registerLookupMessage(result);
        return applied;
    }
    const RegisterCompany& company = *result.company;
    auto nonBlank = [](const std::optional<std::string>& v) { return v && !trimText(*v).empty(); };
    CounterpartyLegalForm& f = applied.form;
    // The short name wins over the legal name; if both are blank, the typed name stays.
    if (nonBlank(company.shortName)) {
        f.name = std::string(trimText(*company.shortName));
    } else if (nonBlank(company.legalName)) {
        f.name = std::string(trimText(*company.legalName));
    }
    // Only digits are kept; an OGRN with no digits leaves the typed value alone.
    if (company.ogrn) {
        std::string digits = digitsOnly(*company.ogrn);
        if (!digits.empty()) {
            f.ogrn = std::move(digits);
        }
    }
    // The KPP has two levels: an absent outer value keeps the form's KPP, an inner null clears it,
    // a non-blank value replaces it trimmed, and a blank string leaves it as it was.
    if (company.kpp) {
        if (!*company.kpp) {
            f.kpp.clear();
        } else if (nonBlank(*company.kpp)) {
            // Kept with its letters: a KPP may carry capital Latin letters in places 5–6.
            f.kpp = std::string(trimText(**company.kpp));
        }
    }
    // The address is copied as given, without trimming, and only when it is non-blank.
    if (nonBlank(company.address)) {
        f.address = *company.address;
    }
    // The status is overwritten unconditionally, with no blank check, unlike the other fields.
    f.egrulStatus = company.status;
    // The director goes into the note only when the note is blank, so text the user typed is never
    // replaced.
    if (trimText(f.note).empty() && nonBlank(company.director)) {
        f.note = "Руководитель: " + *company.director;
    }
    applied.hint = registerLookupOkHint(company);
    return applied;
}

}  // namespace zorvik::ledger
