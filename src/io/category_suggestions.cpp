#include "io/category_suggestions.h"

#include <map>
#include <tuple>

#include <fmt/format.h>

#include "base/json.h"
#include "db/local_layer.h"
#include "ledger/search_text.h"

namespace zorvik::io {
namespace {

// The journal's text key of a description (db::kSortTextKey), computed here so that a
// description is found through the index built on that very expression.
std::string descriptionKey(std::string_view description) {
    std::string key = ledger::normalizeSearchText(ledger::trimText(description));
    std::string out;
    out.reserve(key.size());
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (key.compare(i, 2, "ё") == 0) {
            out += "е";
            ++i;
        } else {
            out += key[i];
        }
    }
    return out;
}

struct Candidate {
    std::string categoryId;
    std::string categoryName;
    std::int64_t count = 0;
    std::int64_t sameCurrency = 0;
    std::int64_t lastUsed = 0;
    std::string basisText;
};

// More uses first, then more uses in the query's currency, then the more recent, then
// the smaller id: the same book always gives the same suggestion.
bool better(const Candidate& a, const Candidate& b) {
    return std::tie(a.count, a.sameCurrency, a.lastUsed, b.categoryId) >
           std::tie(b.count, b.sameCurrency, b.lastUsed, a.categoryId);
}

// One aggregate read for many keys: for each slot [key, kind, currency] of `slots`, the
// newest kSuggestionWindow completed operations whose `matchExpr` equals the key; of
// those, the ones of the slot's kind with a live category of that kind, grouped by
// category. The best candidate of each slot, by slot index.
std::map<std::size_t, Candidate> bestBySlot(const db::Db& db, const std::string& bookId,
                                            const Json& slots, const std::string& matchExpr,
                                            const char* index, const std::string& basisTextSql) {
    std::map<std::size_t, Candidate> best;
    if (slots.empty()) {
        return best;
    }
    // The slots drive the join (CROSS JOIN keeps them outside), and each slot walks its
    // index newest first, stopping at the window: the cost is bounded by the number of
    // slots, not by the size of the book. Kinds and categories are filtered after the
    // window, so that a key whose operations are all of the other kind is not read whole.
    const std::string sql = fmt::format(
        "SELECT j.key, t.category_id, c.name, count(*), "
        "sum(t.currency = json_extract(j.value, '$[2]')), max(t.occurred_at), {basis} "
        "FROM json_each(?2) j CROSS JOIN \"transaction\" t "
        "JOIN category c ON c.book_id = t.book_id AND c.id = t.category_id "
        "WHERE t.rowid IN (SELECT x.rowid FROM \"transaction\" x {indexed} "
        "WHERE x.book_id = ?1 AND x.status = 'completed' AND x.deleted_at IS NULL "
        "AND {match} = json_extract(j.value, '$[0]') "
        "ORDER BY x.occurred_at DESC, x.id LIMIT {window}) "
        "AND t.kind = json_extract(j.value, '$[1]') AND c.kind = t.kind AND c.deleted_at IS NULL "
        "GROUP BY j.key, t.category_id",
        fmt::arg("basis", basisTextSql), fmt::arg("match", matchExpr),
        fmt::arg("indexed", index != nullptr ? std::string("INDEXED BY ") + index : ""),
        fmt::arg("window", kSuggestionWindow));
    for (const auto& r : db.all(sql, {bookId, slots.dump()}).rows) {
        Candidate c{host::asText(r[1]), host::asText(r[2]), host::asInt(r[3]),
                    host::asInt(r[4]),  host::asInt(r[5]),  host::asOptText(r[6]).value_or("")};
        const auto slot = static_cast<std::size_t>(host::asInt(r[0]));
        auto it = best.find(slot);
        if (it == best.end()) {
            best.emplace(slot, std::move(c));
        } else if (better(c, it->second)) {
            it->second = std::move(c);
        }
    }
    return best;
}

// Distinct [key, kind, currency] slots and, per query, its slot.
struct Slots {
    Json list = Json::array();
    std::map<std::tuple<std::string, std::string, std::string>, std::size_t> index;

    std::size_t add(const std::string& key, const std::string& kind, const std::string& currency) {
        auto [it, fresh] = index.try_emplace({key, kind, currency}, list.size());
        if (fresh) {
            list.push_back(Json::array({key, kind, currency}));
        }
        return it->second;
    }
};

}  // namespace

std::vector<std::optional<CategorySuggestion>> suggestCategories(
    const db::Db& db, const std::string& bookId,
    const std::vector<CategorySuggestionQuery>& queries) {
    std::vector<std::optional<CategorySuggestion>> out(queries.size());
    auto suggestible = [](const CategorySuggestionQuery& q) {
        return q.kind == "expense" || q.kind == "income";
    };
    // The layer's indexes are named so that the plan stays the same whatever the planner
    // statistics say; without the layer the same reads run on what the schema has.
    const bool layer = db::localLayerReady(db) && db::localSortIndexesPresent(db);

    Slots bySource;
    std::vector<std::optional<std::size_t>> sourceSlot(queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i) {
        const auto& q = queries[i];
        if (suggestible(q) && q.counterpartyId && !q.counterpartyId->empty()) {
            sourceSlot[i] = bySource.add(*q.counterpartyId, q.kind, q.currency);
        }
    }
    const auto fromCounterparty = bestBySlot(
        db, bookId, bySource.list, "x.counterparty_id", layer ? "local_idx_tx_cp_last" : nullptr,
        "(SELECT name FROM counterparty WHERE id = t.counterparty_id)");

    Slots byText;
    std::vector<std::optional<std::size_t>> textSlot(queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i) {
        const auto& q = queries[i];
        if (sourceSlot[i]) {
            if (auto it = fromCounterparty.find(*sourceSlot[i]); it != fromCounterparty.end()) {
                const Candidate& c = it->second;
                out[i] = CategorySuggestion{c.categoryId, c.categoryName,
                                            SuggestionBasis::Counterparty, c.count, c.basisText};
                continue;
            }
        }
        if (suggestible(q) && q.description) {
            const std::string key = descriptionKey(*q.description);
            if (!key.empty()) {
                textSlot[i] = byText.add(key, q.kind, q.currency);
            }
        }
    }
    const auto fromText = bestBySlot(
        db, bookId, byText.list, std::string("replace(coalesce(x.description_norm, ''), 'ё', 'е')"),
        layer ? "local_idx_tx_text" : nullptr, "NULL");
    for (std::size_t i = 0; i < queries.size(); ++i) {
        if (!textSlot[i]) {
            continue;
        }
        if (auto it = fromText.find(*textSlot[i]); it != fromText.end()) {
            const Candidate& c = it->second;
            out[i] =
                CategorySuggestion{c.categoryId, c.categoryName, SuggestionBasis::Description,
                                   c.count, std::string(ledger::trimText(*queries[i].description))};
        }
    }
    return out;
}

std::string categorySuggestionText(const CategorySuggestion& s, i18n::Language lang) {
    return i18n::t(lang,
                   s.basis == SuggestionBasis::Counterparty ? "category-suggestion.counterparty"
                                                            : "category-suggestion.description",
                   {{"count", s.count}, {"name", s.basisText}});
}

std::string categorySuggestionText(const CategorySuggestion& s) {
    return categorySuggestionText(s, i18n::currentLanguage());
}

}  // namespace zorvik::io
