/*
 * Builds the categories screen and the category drawer's texts. loadCategoriesData reads the
 * categories, their signed sums per currency and their usage over the donut's range.
 * buildCategoriesView then walks the three kinds. ownFigures applies the donut rule to each
 * category once. rollUp adds a subtree's figures for a row. makeRow turns them into nested rows
 * whose share is measured against the group's own-figure total in the book's currency. The search
 * query only decides which rows appear, never their figures. The remaining functions serve the
 * drawer: parent choices, why deletion is blocked, and the default period.
 */
#include "appcore/category_screen.h"

#include <cstdlib>
#include <limits>
#include <map>
#include <unordered_set>

#include "i18n/count_format.h"
#include "i18n/translator.h"
#include "insights/local_calendar.h"
#include "insights/period_labels.h"
#include "ledger/category_style.h"
#include "ledger/money.h"
#include "ledger/search_text.h"

namespace zorvik::appcore {

namespace {

// std::llabs of the minimum int64 is undefined, so that single value is mapped to the maximum.
std::int64_t absMinor(std::int64_t v) {
    // The most negative sum reads at the limit instead of overflowing.
    return v == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                         : std::llabs(v);
}

// Builds the catalogue key of a group's title from the kind's name, for example "category.group."
// followed by that name.
std::string groupKey(ledger::CategoryKind kind) {
    return "category.group." + std::string(ledger::categoryKindName(kind));
}

// Adds into a sum per currency; a sum past the range reads at its limit.
void addTo(std::map<std::string, std::int64_t>& sums, const std::string& code, std::int64_t minor) {
    // operator[] starts a currency it has not seen yet at zero. Every amount passed in here is
    // non-negative, so an overflow can only go upward and clamping to the maximum is enough.
    std::int64_t& sum = sums[code];
    if (__builtin_add_overflow(sum, minor, &sum)) {
        sum = std::numeric_limits<std::int64_t>::max();
    }
}

// One category's own figures over the period: the operations and, per currency, the
// amount that counts for its group.
struct Own {
    std::int64_t count = 0;
    std::map<std::string, std::int64_t> counted;  // absolute, by currency
};

// The donut's rule: an expense category counts where its net sum is negative, an income
// category where it is positive (refunds above spending leave it out); a transfer
// category counts its net size.
std::int64_t countedPart(ledger::CategoryKind kind, std::int64_t net) {
    // Example: an expense category with net -500 counts 500, and with net +200 it counts 0. An
    // income category with net +200 counts 200. Any other kind, transfer or system, counts the
    // absolute net.
    switch (kind) {
        case ledger::CategoryKind::Expense:
            return net < 0 ? absMinor(net) : 0;
        case ledger::CategoryKind::Income:
            return net > 0 ? net : 0;
        default:
            return absMinor(net);
    }
}

// Sums whose category is not in data.categories are dropped because their kind is unknown. A
// category has one sum row per currency, so its count accumulates over them. The count grows even
// when the counted part is 0, so refund-only operations still show up in the count.
std::unordered_map<std::string, Own> ownFigures(const CategoriesData& data) {
    std::unordered_map<std::string, ledger::CategoryKind> kinds;
    for (const auto& c : data.categories) {
        kinds.emplace(c.id, c.kind);
    }
    std::unordered_map<std::string, Own> out;
    for (const auto& s : data.sums) {
        auto kind = kinds.find(s.categoryId);
        if (kind == kinds.end()) {
            continue;
        }
        // The entry is created even when nothing is counted, so the operation count survives.
        Own& own = out[s.categoryId];
        own.count += s.count;
        const std::int64_t part = countedPart(kind->second, s.sumMinor);
        if (part != 0) {
            addTo(own.counted, s.currency, part);
        }
    }
    return out;
}

// A subtree's totals: operations, counted amounts per currency, and the latest last-used instant
// of any node in it.
struct Rolled {
    std::int64_t count = 0;
    std::map<std::string, std::int64_t> counted;
    std::optional<std::int64_t> lastUsedAt;
};

// Recurses over the whole subtree with no search filter, starting from the node's own figures and
// usage. makeRow calls it again for every row.
Rolled rollUp(const ledger::CategoryNode& node, const CategoriesData& data,
              const std::unordered_map<std::string, Own>& own) {
    Rolled r;
    if (auto it = own.find(node.category.id); it != own.end()) {
        r.count = it->second.count;
        r.counted = it->second.counted;
    }
    if (auto it = data.usage.find(node.category.id); it != data.usage.end()) {
        r.lastUsedAt = it->second.lastUsedAt;
    }
    for (const auto& child : node.children) {
        const Rolled c = rollUp(child, data, own);
        r.count += c.count;
        for (const auto& [code, minor] : c.counted) {
            addTo(r.counted, code, minor);
        }
        // Keeps the later of the two instants; a child without usage never clears the parent's.
        if (c.lastUsedAt && (!r.lastUsedAt || *c.lastUsedAt > *r.lastUsedAt)) {
            r.lastUsedAt = c.lastUsedAt;
        }
    }
    return r;
}

// The map hands over its pairs sorted by currency code; totalsByCurrency builds the displayed
// amounts from them.
std::vector<CurrencyAmount> currencyAmounts(const std::map<std::string, std::int64_t>& counted,
                                            const std::string& bookCurrency) {
    std::vector<std::pair<std::string, std::int64_t>> amounts(counted.begin(), counted.end());
    return totalsByCurrency(amounts, bookCurrency);
}

// Example: two amounts give "a · b"; an empty list gives an empty string.
std::string joinedAmounts(const std::vector<CurrencyAmount>& amounts) {
    std::string out;
    for (const auto& a : amounts) {
        out += (out.empty() ? "" : " · ") + a.text;
    }
    return out;
}

// A currency with no counted amount reads as 0.
std::int64_t amountIn(const std::map<std::string, std::int64_t>& counted,
                      const std::string& currency) {
    auto it = counted.find(currency);
    return it == counted.end() ? 0 : it->second;
}

// The ids a search keeps: its matches and their parents.
void collectIds(const std::vector<ledger::CategoryNode>& nodes,
                std::unordered_set<std::string>& out) {
    // Every node of the filtered tree goes in, at any depth, so a kept parent carries its path
    // down to the match.
    for (const auto& node : nodes) {
        out.insert(node.category.id);
        collectIds(node.children, out);
    }
}

// A row is built from the whole subtree so that a search never changes a parent's
// figures; `kept` (when given) only decides which rows are shown.
CategoryRowView makeRow(const ledger::CategoryNode& node, const CategoriesData& data,
                        const std::unordered_map<std::string, Own>& own, std::int64_t groupSum,
                        const std::unordered_set<std::string>* kept, std::int64_t nowMs) {
    CategoryRowView row;
    const auto& c = node.category;
    row.id = c.id;
    row.name = c.name;
    const auto style = ledger::resolveCategoryStyle(c, data.categories);
    row.icon = style.icon;
    row.color = style.color;
    row.system = c.kind == ledger::CategoryKind::System;
    // The rolled figures come from the full subtree, so hidden children still count toward this
    // row.
    const Rolled r = rollUp(node, data, own);
    row.count = r.count;
    row.sumMinor = amountIn(r.counted, data.currency);
    row.sums = currencyAmounts(r.counted, data.currency);
    // Example: 3 000 of a group's 9 000 in the book's currency gives 33.
    row.share = sharePercent(row.sumMinor, groupSum);
    row.countText = i18n::t("category.screen.operations", {{"count", row.count}});
    row.sumText = joinedAmounts(row.sums);
    row.shareText = i18n::t("category.screen.share", {{"value", row.share}});
    if (r.lastUsedAt) {
        row.lastUsedText = lastUsedLabel(*r.lastUsedAt, nowMs);
    }
    for (const auto& child : node.children) {
        // A null `kept` means no search, and every child is shown. Roots are filtered by the
        // caller.
        if (kept == nullptr || kept->contains(child.category.id)) {
            row.children.push_back(makeRow(child, data, own, groupSum, kept, nowMs));
        }
    }
    return row;
}

// Counts descendants at every depth. Example: a root with two children, each of which has one
// child, gives 2 + (1 + 1) = 4.
std::size_t countBelow(const std::vector<ledger::CategoryNode>& nodes) {
    std::size_t n = 0;
    for (const auto& node : nodes) {
        n += node.children.size() + countBelow(node.children);
    }
    return n;
}

std::string countsText(std::size_t top, std::size_t sub) {
    std::string out = i18n::t("category.screen.count", {{"count", top}});
    // The sub-category part is left out when there are none.
    if (sub > 0) {
        out += ", " + i18n::t("category.screen.subcount", {{"count", sub}});
    }
    return out;
}

}  // namespace

// The result is rounded half up with integers only: (p·200 + t) / (2t) equals floor(p·100/t +
// 0.5). Example: p=1, t=8 gives 208/16 = 13, which is 12.5 rounded up. __int128 keeps p·200 from
// overflowing, and both values are taken as absolute, so negative inputs work.
int sharePercent(std::int64_t part, std::int64_t total) {
    if (total == 0) {
        return 0;
    }
    const __int128 p = absMinor(part);
    const __int128 t = absMinor(total);
    return static_cast<int>((p * 200 + t) / (t * 2));
}

std::string lastUsedLabel(std::int64_t at, std::int64_t nowMs) {
    const auto lang = i18n::currentLanguage();
    const insights::LocalDate day = insights::localDateOf(at);
    std::string out = insights::dayMonthLabel(lang, day);
    // The year is added only when the local year of the day differs from the local year of
    // `nowMs`.
    if (day.year != insights::localDateOf(nowMs).year) {
        out += " " + std::to_string(day.year);
    }
    return out;
}

std::vector<CategoryParentChoice> categoryParentChoices(
    const std::vector<ledger::Category>& categories, ledger::CategoryKind kind,
    const std::optional<std::string>& selfId) {
    std::vector<CategoryParentChoice> out;
    // The generic lambda receives itself so that it can recurse. `depth` records the indentation
    // level.
    auto walk = [&](auto& self, const std::vector<ledger::CategoryNode>& nodes, int depth) -> void {
        for (const auto& node : nodes) {
            if (selfId && node.category.id == *selfId) {
                // Skipping the node without recursing drops its whole subtree as well.
                continue;  // itself and everything below it
            }
            out.push_back({node.category.id, node.category.name, depth});
            self(self, node.children, depth + 1);
        }
    };
    // Only categories of `kind` go into the tree, so a parent of another kind is never offered.
    walk(walk, ledger::categoryTree(categories, kind), 0);
    return out;
}

// The checks run in a fixed order, and the first that applies wins: system, then live direct
// sub-categories, then operations with nowhere to go.
std::optional<std::string> categoryDeleteBlockedText(
    const ledger::Category& category, const std::vector<ledger::Category>& categories,
    const ledger::CategoryDeleteCheck& check) {
    if (category.kind == ledger::CategoryKind::System) {
        return i18n::t("category.drawer.delete.blocked.system");
    }
    // Only direct, non-deleted children block deletion; deeper descendants are not gathered here.
    std::vector<ledger::Category> children;
    for (const auto& c : categories) {
        if (c.parentId && *c.parentId == category.id && !c.deletedAt) {
            children.push_back(c);
        }
    }
    if (!children.empty()) {
        std::string names;
        for (const auto& node : ledger::categoryTree(children)) {
            if (!names.empty()) {
                names += ", ";
            }
            names += "«" + node.category.name + "»";
        }
        // The guillemet list built above is discarded and rebuilt with curly quotes, in the same
        // categoryTree order.
        if (i18n::currentLanguage() == i18n::Language::En) {
            // English quotes the names its own way.
            names.clear();
            for (const auto& node : ledger::categoryTree(children)) {
                names += (names.empty() ? "“" : ", “") + node.category.name + "”";
            }
        }
        return i18n::t("category.drawer.delete.blocked.children",
                       {{"count", children.size()}, {"names", names}});
    }
    // Operations block deletion only when no category of the kind can take them. Zero live
    // operations never block.
    if (check.liveOperations > 0 && check.reassignTargets.empty()) {
        return i18n::t("category.drawer.delete.blocked.noTarget",
                       {{"kind", i18n::t("category.kind." +
                                         std::string(ledger::categoryKindName(category.kind)))}});
    }
    return std::nullopt;
}

insights::PeriodState categoriesDefaultPeriod() {
    insights::PeriodState state;
    state.period = std::string(insights::presetId(insights::PeriodPreset::ThisMonth));
    return state;
}

CategoriesData loadCategoriesData(const db::Db& db, const std::string& bookId,
                                  const std::string& currency, const insights::PeriodState& period,
                                  std::int64_t nowMs) {
    CategoriesData data;
    data.categories = ledger::listCategories(db, bookId);
    // The donut's range: the summary and this screen show one figure for one period.
    const auto range = insights::summaryDonutRange(period, nowMs);
    // The sums take the range's optional ends as they are.
    data.sums = ledger::sumByCategoryAndCurrency(db, bookId, {range.fromAt, range.toAt});
    // categoryUsage takes plain bounds, so an open end becomes the int64 extreme on that side.
    data.usage = ledger::categoryUsage(
        db, bookId, range.fromAt.value_or(std::numeric_limits<std::int64_t>::min()),
        range.toAt.value_or(std::numeric_limits<std::int64_t>::max()));
    data.currency = currency;
    return data;
}

// The loop walks the kinds in a fixed order: expense, income, transfer. System categories get no
// group. The subtitle counts exclude transfer categories.
CategoriesView buildCategoriesView(const CategoriesData& data, std::string_view query,
                                   const insights::PeriodState& period, std::int64_t nowMs) {
    CategoriesView view;
    const auto lang = i18n::currentLanguage();
    const std::string trimmed(ledger::trimText(query));
    std::size_t topExpenseIncome = 0;
    std::size_t subExpenseIncome = 0;
    const auto own = ownFigures(data);
    for (const auto kind : {ledger::CategoryKind::Expense, ledger::CategoryKind::Income,
                            ledger::CategoryKind::Transfer}) {
        const auto tree = ledger::categoryTree(data.categories, kind);
        const std::size_t sub = countBelow(tree);
        if (kind != ledger::CategoryKind::Transfer) {
            topExpenseIncome += tree.size();
            subExpenseIncome += sub;
        }
        // The group total adds each category's own figures rather than rolled ones, so a child is
        // not counted a second time through its parent.
        std::map<std::string, std::int64_t> groupCounted;
        for (const auto& c : data.categories) {
            if (c.kind != kind) {
                continue;
            }
            if (auto it = own.find(c.id); it != own.end()) {
                for (const auto& [code, minor] : it->second.counted) {
                    addTo(groupCounted, code, minor);
                }
            }
        }
        const std::int64_t groupSum = amountIn(groupCounted, data.currency);
        CategoryGroupView group;
        group.kind = kind;
        const std::string title = i18n::t(groupKey(kind));
        group.title = title + " · " + i18n::formatCount(tree.size());
        // groupCounted holds only non-zero parts. It is empty when nothing in the group counted,
        // and the summary then falls back to the top-level and sub-category counts.
        group.summary = !groupCounted.empty()
                            ? i18n::t("category.screen.count", {{"count", tree.size()}}) + " · " +
                                  joinedAmounts(currencyAmounts(groupCounted, data.currency))
                            : countsText(tree.size(), sub);
        std::unordered_set<std::string> kept;
        // With an empty query, `kept` stays empty and makeRow receives a null filter.
        if (!trimmed.empty()) {
            collectIds(ledger::filterCategoryTree(tree, trimmed), kept);
        }
        for (const auto& node : tree) {
            if (trimmed.empty() || kept.contains(node.category.id)) {
                group.roots.push_back(
                    makeRow(node, data, own, groupSum, trimmed.empty() ? nullptr : &kept, nowMs));
            }
        }
        // The empty text is always filled in. Which one is chosen depends only on whether a query
        // was typed, not on whether rows exist.
        group.emptyText =
            trimmed.empty()
                ? i18n::t("category.screen.empty.group", {{"group", ledger::lowerCaseText(title)}})
                : i18n::t("category.screen.empty.search", {{"query", trimmed}});
        view.groups.push_back(std::move(group));
    }
    view.subtitle = countsText(topExpenseIncome, subExpenseIncome) + " · " +
                    insights::donutSubLabel(lang, period, nowMs);
    return view;
}

}  // namespace zorvik::appcore
