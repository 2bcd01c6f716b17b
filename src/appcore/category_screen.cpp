#include "appcore/category_screen.h"

#include <cstdlib>
#include <limits>

#include "i18n/translator.h"
#include "insights/local_calendar.h"
#include "insights/period_labels.h"
#include "ledger/category_style.h"
#include "ledger/money.h"
#include "ledger/search_text.h"

namespace zorvik::appcore {

namespace {

std::int64_t absMinor(std::int64_t v) {
    // The most negative sum reads at the limit instead of overflowing.
    return v == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max()
                                                         : std::llabs(v);
}

std::string groupKey(ledger::CategoryKind kind) {
    return "category.group." + std::string(ledger::categoryKindName(kind));
}

struct Rolled {
    std::int64_t count = 0;
    std::int64_t periodSum = 0;  // signed
    std::optional<std::int64_t> lastUsedAt;
};

Rolled rollUp(const ledger::CategoryNode& node, const CategoriesData& data) {
    Rolled r;
    if (auto it = data.usage.find(node.category.id); it != data.usage.end()) {
        r.count = it->second.month.count;
        r.periodSum = it->second.month.sumMinor;
        r.lastUsedAt = it->second.lastUsedAt;
    }
    for (const auto& child : node.children) {
        const Rolled c = rollUp(child, data);
        r.count += c.count;
        r.periodSum += c.periodSum;
        if (c.lastUsedAt && (!r.lastUsedAt || *c.lastUsedAt > *r.lastUsedAt)) {
            r.lastUsedAt = c.lastUsedAt;
        }
    }
    return r;
}

CategoryRowView makeRow(const ledger::CategoryNode& node, const CategoriesData& data,
                        std::int64_t groupSum, std::int64_t nowMs) {
    CategoryRowView row;
    const auto& c = node.category;
    row.id = c.id;
    row.name = c.name;
    const auto style = ledger::resolveCategoryStyle(c, data.categories);
    row.icon = style.icon;
    row.color = style.color;
    row.system = c.kind == ledger::CategoryKind::System;
    const Rolled r = rollUp(node, data);
    row.count = r.count;
    row.sumMinor = absMinor(r.periodSum);
    row.share = sharePercent(r.periodSum, groupSum);
    row.countText = i18n::t("category.screen.operations", {{"count", row.count}});
    row.sumText = ledger::formatMoneyWithSymbol(row.sumMinor, data.currency);
    row.shareText = i18n::t("category.screen.share", {{"value", row.share}});
    if (r.lastUsedAt) {
        row.lastUsedText = lastUsedLabel(*r.lastUsedAt, nowMs);
    }
    for (const auto& child : node.children) {
        row.children.push_back(makeRow(child, data, groupSum, nowMs));
    }
    return row;
}

std::size_t countBelow(const std::vector<ledger::CategoryNode>& nodes) {
    std::size_t n = 0;
    for (const auto& node : nodes) {
        n += node.children.size() + countBelow(node.children);
    }
    return n;
}

std::string countsText(std::size_t top, std::size_t sub) {
    std::string out = i18n::t("category.screen.count", {{"count", top}});
    if (sub > 0) {
        out += ", " + i18n::t("category.screen.subcount", {{"count", sub}});
    }
    return out;
}

}  // namespace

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
    if (day.year != insights::localDateOf(nowMs).year) {
        out += " " + std::to_string(day.year);
    }
    return out;
}

std::vector<CategoryParentChoice> categoryParentChoices(
    const std::vector<ledger::Category>& categories, ledger::CategoryKind kind,
    const std::optional<std::string>& selfId) {
    std::vector<CategoryParentChoice> out;
    auto walk = [&](auto& self, const std::vector<ledger::CategoryNode>& nodes, int depth) -> void {
        for (const auto& node : nodes) {
            if (selfId && node.category.id == *selfId) {
                continue;  // itself and everything below it
            }
            out.push_back({node.category.id, node.category.name, depth});
            self(self, node.children, depth + 1);
        }
    };
    walk(walk, ledger::categoryTree(categories, kind), 0);
    return out;
}

std::optional<std::string> categoryDeleteBlockedText(
    const ledger::Category& category, const std::vector<ledger::Category>& categories,
    const ledger::CategoryDeleteCheck& check) {
    if (category.kind == ledger::CategoryKind::System) {
        return i18n::t("category.drawer.delete.blocked.system");
    }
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
    const auto range = insights::operationsFilterRange(period, nowMs);
    data.usage = ledger::categoryUsage(
        db, bookId, range.fromAt.value_or(std::numeric_limits<std::int64_t>::min()),
        range.toAt.value_or(std::numeric_limits<std::int64_t>::max()));
    data.currency = currency;
    return data;
}

CategoriesView buildCategoriesView(const CategoriesData& data, std::string_view query,
                                   const insights::PeriodState& period, std::int64_t nowMs) {
    CategoriesView view;
    const auto lang = i18n::currentLanguage();
    const std::string trimmed(ledger::trimText(query));
    std::size_t topExpenseIncome = 0;
    std::size_t subExpenseIncome = 0;
    for (const auto kind : {ledger::CategoryKind::Expense, ledger::CategoryKind::Income,
                            ledger::CategoryKind::Transfer}) {
        const auto tree = ledger::categoryTree(data.categories, kind);
        const std::size_t sub = countBelow(tree);
        if (kind != ledger::CategoryKind::Transfer) {
            topExpenseIncome += tree.size();
            subExpenseIncome += sub;
        }
        std::int64_t periodTotal = 0;
        std::int64_t allTimeTotal = 0;
        for (const auto& c : data.categories) {
            if (c.kind != kind) {
                continue;
            }
            if (auto it = data.usage.find(c.id); it != data.usage.end()) {
                periodTotal += it->second.month.sumMinor;
                allTimeTotal += it->second.allTime.sumMinor;
            }
        }
        CategoryGroupView group;
        group.kind = kind;
        const std::string title = i18n::t(groupKey(kind));
        group.title = title + " · " + std::to_string(tree.size());
        group.summary =
            allTimeTotal != 0
                ? i18n::t("category.screen.count", {{"count", tree.size()}}) + " · " +
                      ledger::formatMoneyWithSymbol(absMinor(allTimeTotal), data.currency)
                : countsText(tree.size(), sub);
        const auto shown = trimmed.empty() ? tree : ledger::filterCategoryTree(tree, trimmed);
        for (const auto& node : shown) {
            group.roots.push_back(makeRow(node, data, periodTotal, nowMs));
        }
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
