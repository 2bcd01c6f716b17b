/*
 * Turns a book's cashback rules into ready-to-draw screen data, and gathers what the rule editor
 * needs. loadCashbackScreen reads the rules, accounts, balances, categories and counterparties
 * into a CashbackScreenInput, and cashbackScreen builds the screen from it. It makes one group for
 * each live, unarchived account that has rules, sorted by Russian collation and then by id. Rules
 * left over go into a trailing group with no account. ruleView turns each rule into its title,
 * style and badges. loadCashbackDrawer filters the same lists for the editor and picks out the
 * rule being edited.
 */
#include "insights/cashback_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <set>

#include "i18n/translator.h"
#include "ledger/book.h"
#include "ledger/currency.h"
#include "ledger/money.h"
#include "ledger/russian_plural.h"
#include "ledger/search_text.h"

namespace zorvik::ledger {
namespace {

// "31.12": the stored day is its UTC midnight.
std::string dayMonth(std::int64_t utcMidnightMs) {
    // Floor division keeps instants before 1970 on the right day: -1 ms gives (-1 - 999) / 1000 =
    // -1 s, which is 31.12 and not 01.01.
    std::time_t t = static_cast<std::time_t>(utcMidnightMs >= 0 ? utcMidnightMs / 1000
                                                                : (utcMidnightMs - 999) / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.%02d", tm.tm_mday, tm.tm_mon + 1);
    return buf;
}

// The currency every account shares, else nothing.
std::optional<std::string> commonCurrency(const std::vector<Account>& accounts) {
    // The set is built from every input account, archived and deleted ones included. No accounts,
    // or two different currencies, give nothing.
    std::set<std::string> codes;
    for (const auto& a : accounts) {
        codes.insert(a.currency);
    }
    return codes.size() == 1 ? std::optional<std::string>(*codes.begin()) : std::nullopt;
}

// Badges are added in a fixed order: counterparty, then period, then limit. The limit is shown in
// `limitCurrency`, which is the group account's currency or the screen's fallback.
CashbackRuleView ruleView(const CashbackRule& rule, const CashbackScreenInput& in,
                          const std::string& limitCurrency) {
    CashbackRuleView v;
    v.rule = rule;
    v.pctText = cashbackPctText(rule.pct);
    if (rule.target.kind == CashbackTarget::Kind::Counterparty) {
        v.isCounterparty = true;
        v.title = i18n::t("cashback.counterpartyFallback");
        // The loop does not stop at the first match, so the last live counterparty with the id
        // wins. A missing or deleted one leaves the fallback title.
        for (const auto& c : in.counterparties) {
            if (c.id == rule.target.counterpartyId && !c.deletedAt) {
                v.title = c.name;
            }
        }
        v.badges.push_back(
            {CashbackBadge::Kind::Counterparty, i18n::t("cashback.badge.counterparty")});
    } else {
        v.title = rule.target.category;
        if (auto c = matchCashbackCategory(in.categories, rule.target.category)) {
            v.categoryId = c->id;
            v.style = resolveCategoryStyle(*c, in.categories);
        } else {
            // A rule whose category no longer matches still renders, styled from a stand-alone
            // expense category that carries the stored name.
            Category plain;
            plain.name = rule.target.category;
            plain.kind = CategoryKind::Expense;
            v.style = resolveCategoryStyle(plain);
        }
    }
    if (rule.periodKind == CashbackPeriodKind::Permanent) {
        v.badges.push_back({CashbackBadge::Kind::Permanent, i18n::t("cashback.badge.permanent")});
    } else if (rule.periodKind == CashbackPeriodKind::Until && rule.periodUntil) {
        v.badges.push_back(
            {CashbackBadge::Kind::Until,
             i18n::t("cashback.badge.until", {{"date", dayMonth(*rule.periodUntil)}})});
    }
    if (rule.monthlyLimitMinor) {
        v.badges.push_back({CashbackBadge::Kind::Limit,
                            i18n::t("cashback.badge.limit",
                                    {{"amount", formatMoneyWhole(*rule.monthlyLimitMinor) + " " +
                                                    currencySymbol(limitCurrency)}})});
    }
    return v;
}

}  // namespace

// A finite whole percentage prints without decimals (5.0 gives "5%"). Anything else, NaN and
// infinities included, goes through one-decimal formatting (1.5 gives "1.5", then "1,5%" in
// Russian).
std::string cashbackPctText(double pct) {
    if (std::isfinite(pct) && pct == std::floor(pct)) {
        return std::to_string(static_cast<long long>(pct)) + "%";
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", pct);
    std::string s(buf);
    if (i18n::currentLanguage() == i18n::Language::Ru) {
        std::replace(s.begin(), s.end(), '.', ',');
    }
    return s + "%";
}

std::string_view cashbackNoun(std::int64_t n) {
    return russianPlural(n, "кэшбек", "кэшбека", "кэшбеков");
}

std::optional<Category> matchCashbackCategory(const std::vector<Category>& categories,
                                              std::string_view name) {
    // The key is computed once. Each candidate's name goes through the same cashbackCategoryKey,
    // and the first live expense category in list order wins.
    const std::string key = cashbackCategoryKey(name);
    for (const auto& c : categories) {
        if (!c.deletedAt && c.kind == CategoryKind::Expense && cashbackCategoryKey(c.name) == key) {
            return c;
        }
    }
    return std::nullopt;
}

CashbackScreen cashbackScreen(const CashbackScreenInput& in) {
    CashbackScreen s;
    s.title = i18n::t("cashback.title");
    s.emptyTitle = i18n::t("cashback.empty.title");
    s.emptyAction = i18n::t("cashback.empty.action");
    // Emptiness follows the rule count, not the group count.
    s.empty = in.rules.empty();

    // The pointers point into `in.accounts`, so they stay valid only while `in` is alive, which
    // covers this call.
    std::vector<const Account*> active;
    for (const auto& a : in.accounts) {
        if (!a.deletedAt && !a.isArchived()) {
            active.push_back(&a);
        }
    }
    // Ties in collation fall back to id, so accounts with the same name keep a stable order
    // between runs.
    std::sort(active.begin(), active.end(), [](const Account* a, const Account* b) {
        const int r = compareRussianCollation(a->name, b->name);
        return r != 0 ? r < 0 : a->id < b->id;
    });
    const std::string fallbackCurrency = commonCurrency(in.accounts).value_or(in.defaultCurrency);

    // A stable sort keeps rules with equal percentages in their input order.
    auto byPct = [](std::vector<CashbackRuleView>& rules) {
        std::stable_sort(rules.begin(), rules.end(),
                         [](const CashbackRuleView& a, const CashbackRuleView& b) {
                             return a.rule.pct > b.rule.pct;
                         });
    };
    // Ids of rules that were put under an active account. Any rule not recorded here, whether its
    // account is deleted, archived or unknown, goes to the no-account group.
    std::set<std::string> placed;
    for (const Account* a : active) {
        CashbackAccountGroup g;
        g.accountId = a->id;
        g.title = a->name;
        g.currency = a->currency;
        g.balanceMinor = accountBalance(*a, in.balances);
        for (const auto& r : in.rules) {
            if (r.accountId == a->id) {
                g.rules.push_back(ruleView(r, in, a->currency));
                placed.insert(r.id);
            }
        }
        // An account with no rules gets no group.
        if (!g.rules.empty()) {
            byPct(g.rules);
            s.groups.push_back(std::move(g));
        }
    }
    // Cards are counted before the no-account group is added, so that group never counts as a card
    // in the subtitle.
    const auto cards = static_cast<std::int64_t>(s.groups.size());
    CashbackAccountGroup orphans;
    orphans.title = i18n::t("cashback.noAccount");
    for (const auto& r : in.rules) {
        if (!placed.contains(r.id)) {
            orphans.rules.push_back(ruleView(r, in, fallbackCurrency));
        }
    }
    if (!orphans.rules.empty()) {
        byPct(orphans.rules);
        s.groups.push_back(std::move(orphans));
    }

    // The best rate is taken over all rules, orphans included. With no rules it stays empty and
    // the subtitle keeps its short form.
    for (const auto& r : in.rules) {
        if (!s.bestPct || r.pct > *s.bestPct) {
            s.bestPct = r.pct;
        }
    }
    const auto n = static_cast<std::int64_t>(in.rules.size());
    s.subtitle =
        i18n::t("cashback.subtitle", {{"month", localMonthTitle({in.today.year, in.today.month})},
                                      {"rules", i18n::t("cashback.count", {{"count", n}})},
                                      {"cards", i18n::t("cashback.cards", {{"count", cards}})}});
    // The best-rate form wraps the plain subtitle, so the month and counts stay ahead of the rate.
    if (s.bestPct) {
        s.subtitle = i18n::t("cashback.subtitle.best",
                             {{"subtitle", s.subtitle}, {"pct", cashbackPctText(*s.bestPct)}});
    }
    return s;
}

CashbackScreen loadCashbackScreen(const db::Db& db, const std::string& bookId, std::int64_t nowMs) {
    CashbackScreenInput in;
    in.rules = listCashbackRules(db, bookId);
    in.accounts = listAccounts(db, bookId);
    in.balances = sumBalancesByAccount(db, bookId);
    in.categories = listCategories(db, bookId);
    in.counterparties = listCounterparties(db, bookId);
    // The book's default currency becomes the fallback only when the accounts do not share one
    // currency.
    in.defaultCurrency = requireBook(db, bookId).defaultCurrency;
    in.today = localDateOf(nowMs);
    return cashbackScreen(in);
}

CashbackDrawerData loadCashbackDrawer(const db::Db& db, const std::string& bookId,
                                      const std::optional<std::string>& editingId,
                                      std::int64_t nowMs) {
    CashbackDrawerData out;
    out.today = localDateOf(nowMs);
    // Only live, unarchived accounts can be chosen in the editor, sorted as on the screen.
    for (auto& a : listAccounts(db, bookId)) {
        if (!a.deletedAt && !a.isArchived()) {
            out.accounts.push_back(std::move(a));
        }
    }
    std::sort(out.accounts.begin(), out.accounts.end(), [](const Account& a, const Account& b) {
        const int r = compareRussianCollation(a.name, b.name);
        return r != 0 ? r < 0 : a.id < b.id;
    });
    // The full category list is kept so the edited rule's category can be matched by name below.
    // The drawer itself gets only live expense categories.
    const auto categories = listCategories(db, bookId);
    for (const auto& c : categories) {
        if (!c.deletedAt && c.kind == CategoryKind::Expense) {
            out.categories.push_back(c);
        }
    }
    for (auto& c : listCounterparties(db, bookId)) {
        if (!c.deletedAt) {
            out.counterparties.push_back(std::move(c));
        }
    }
    // If several rules share the id, the last one wins. An unknown id leaves `editing` and
    // `editingCategoryId` empty.
    if (editingId) {
        for (auto& r : listCashbackRules(db, bookId)) {
            if (r.id == *editingId) {
                out.editing = std::move(r);
            }
        }
        if (out.editing && out.editing->target.kind == CashbackTarget::Kind::Category) {
            if (auto c = matchCashbackCategory(categories, out.editing->target.category)) {
                out.editingCategoryId = c->id;
            }
        }
    }
    return out;
}

}  // namespace zorvik::ledger
