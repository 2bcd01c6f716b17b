/*
 * Resolves typed text to a category or counterparty id, or to the candidates it matches. The
 * public lookups turn records without deletedAt into Entry values for lookup, which tries an exact
 * id, then three tiers of name matches, and lets settle shape the result. nameLookupFailureText
 * turns an unresolved result into a Russian message.
 */
#include "ledger/name_lookup.h"

#include "ledger/search_text.h"

namespace zorvik::ledger {

namespace {

struct Entry {
    std::string id;
    std::string name;
    // Set for entries that fit the caller's context; settle keeps only these when a tier has any.
    bool preferred = true;
};

// The candidates a tier found; the preferred ones alone when there are any.
NameLookup settle(std::vector<const Entry*> found) {
    std::vector<const Entry*> preferred;
    for (const Entry* e : found) {
        if (e->preferred) {
            preferred.push_back(e);
        }
    }
    if (!preferred.empty()) {
        found = std::move(preferred);
    }
    NameLookup out;
    for (const Entry* e : found) {
        out.candidates.push_back({e->id, e->name});
    }
    // id is set only for a single candidate; several leave it empty and are listed in candidates.
    if (out.candidates.size() == 1) {
        out.id = out.candidates.front().id;
    }
    return out;
}

NameLookup lookup(const std::vector<Entry>& entries, std::string_view text) {
    const std::string_view wanted = trimText(text);
    if (wanted.empty()) {
        return {};
    }
    for (const auto& e : entries) {
        // The id must equal the trimmed text exactly, with no case folding, and wins before any
        // name is compared.
        if (e.id == wanted) {
            return {e.id, {{e.id, e.name}}};
        }
    }
    // The whole name typed on the wrong layout is still that name, ahead of the longer
    // names that merely contain it.
    const std::string folded = lowerCaseText(wanted);
    const std::string retypedToRussian = lowerCaseText(retypeLatinToRussian(folded));
    const std::string retypedToLatin = lowerCaseText(retypeRussianToLatin(folded));
    std::vector<const Entry*> exact;
    std::vector<const Entry*> retyped;
    std::vector<const Entry*> tolerant;
    // The else-if chain puts each entry into one tier at most, its best.
    for (const auto& e : entries) {
        const std::string name = lowerCaseText(trimText(e.name));
        if (name == folded) {
            exact.push_back(&e);
        } else if (name == retypedToRussian || name == retypedToLatin) {
            retyped.push_back(&e);
        } else if (findLayoutTolerant(e.name, wanted) >= 0) {
            tolerant.push_back(&e);
        }
    }
    // Filtering by preferred happens inside the winning tier only, so an exact name of the wrong
    // kind beats a tolerant match of the right kind.
    if (!exact.empty()) {
        return settle(std::move(exact));
    }
    return settle(retyped.empty() ? std::move(tolerant) : std::move(retyped));
}

}  // namespace

NameLookup lookupCategory(const std::vector<Category>& categories, std::optional<CategoryKind> kind,
                          std::string_view text) {
    std::vector<Entry> entries;
    entries.reserve(categories.size());
    for (const auto& c : categories) {
        if (!c.deletedAt) {
            // With no kind every category is preferred; with one, categories of other kinds still
            // match but give way to preferred ones in the same tier.
            entries.push_back({c.id, c.name, !kind || c.kind == *kind});
        }
    }
    return lookup(entries, text);
}

NameLookup lookupCounterparty(const std::vector<Counterparty>& counterparties,
                              std::string_view text) {
    std::vector<Entry> entries;
    entries.reserve(counterparties.size());
    for (const auto& c : counterparties) {
        if (!c.deletedAt) {
            entries.push_back({c.id, c.name, true});
        }
    }
    return lookup(entries, text);
}

std::string nameLookupFailureText(const NameLookup& lookup, NameLookupSubject subject,
                                  std::string_view option, std::string_view text) {
    const bool category = subject == NameLookupSubject::Category;
    const std::string typed(trimText(text));
    const std::string hint = "укажите " + std::string(option) + " с id или точным именем";
    // When ambiguous() is false, the text is reported as not found; otherwise each candidate
    // follows on its own indented line, with its name and id.
    if (!lookup.ambiguous()) {
        return (category ? "Категория «" + typed + "» не найдена: "
                         : "Контрагент «" + typed + "» не найден: ") +
               hint;
    }
    std::string out = "«" + typed + "» подходит к нескольким " +
                      (category ? "категориям" : "контрагентам") + " — " + hint + ":";
    for (const auto& c : lookup.candidates) {
        out += "\n  " + c.name + "  " + c.id;
    }
    return out;
}

}  // namespace zorvik::ledger
