/*
 * Builds the two sample books that the UI tests and screenshot scenes run on: the home creates
 * both books, then the ledger's create functions fill each one through a single opened store. The
 * personal book and the business book are filled from the same present instant, so their dates
 * line up. Each filler first reads the accounts its book already has, then adds its own, and
 * records ids by name in SampleBooks for tests to look up. Amounts, days and hours come from
 * std::mt19937 with fixed seeds, so the data repeats from run to run relative to the current time,
 * as long as the order of random draws is kept.
 */
#include "sample_book.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/budget.h"
#include "ledger/cashback.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/planned_payment.h"
#include "ledger/recurrence.h"
#include "ledger/recurring_rule.h"
#include "ledger/transaction.h"
#include "ledger/transfer.h"

namespace zorvik::test {
namespace {

// Milliseconds in a day and in an hour; every timestamp here is in milliseconds since the Unix
// epoch, as nowMs returns.
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kHour = 3'600'000;

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A tax number with valid check digits: ten digits for an organisation, twelve for a
// sole proprietor, from the leading digits given.
std::string innWithCheckDigits(std::string digits) {
    // Weighted sum of the leading digits, taken modulo 11 and then modulo 10, so a remainder of 10
    // becomes the digit 0. For 770812345 the sum is 165 and 165 % 11 is 0, giving 7708123450. The
    // lambda reads digits by reference, so the second twelve-digit check sees the first check
    // digit already appended.
    auto check = [&](const std::vector<int>& weights) {
        int sum = 0;
        for (std::size_t i = 0; i < weights.size(); ++i) {
            sum += (digits[i] - '0') * weights[i];
        }
        return static_cast<char>('0' + sum % 11 % 10);
    };
    // Nine digits get one check digit; any other length is treated as ten digits and gets two,
    // with the eleven-weight check covering the first check digit.
    if (digits.size() == 9) {
        digits += check({2, 4, 10, 3, 5, 9, 4, 6, 8});
    } else {
        digits += check({7, 2, 4, 10, 3, 5, 9, 4, 6, 8});
        digits += check({3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8});
    }
    return digits;
}

// Binds a store and a book id so each record below is created in that book with only its own
// fields spelled out; the referenced store must outlive the Writer.
struct Writer {
    db::Store& store;
    std::string bookId;

    // Returns the id of the new account; the opening balance is in minor units, and a credit limit
    // is set only when one is passed, as for Кредитка.
    std::string account(const char* name, const char* kind, std::int64_t opening,
                        const char* currency = "RUB", std::optional<std::int64_t> limit = {}) {
        ledger::NewAccount account;
        account.bookId = bookId;
        account.name = name;
        account.kind = kind;
        account.currency = currency;
        account.initialBalanceMinor = opening;
        if (limit) {
            account.creditLimitMinor = *limit;
        }
        return ledger::createAccount(store.db(), store.ctx(), account).id;
    }

    std::string counterparty(const char* name, const char* kind = nullptr,
                             std::optional<std::string> inn = {}) {
        ledger::NewCounterparty input;
        input.bookId = bookId;
        input.name = name;
        if (kind != nullptr) {
            input.kind = kind;
        }
        input.inn = std::move(inn);
        return ledger::createCounterparty(store.db(), store.ctx(), input).id;
    }

    // The category is always set, while the counterparty and the description stay unset when empty
    // or null; the created record is discarded, so operations made here cannot be referred to
    // later.
    void operation(const std::string& accountId, const char* kind, std::int64_t minor,
                   std::int64_t at, const std::string& categoryId,
                   const std::string& counterpartyId = {}, const char* description = nullptr) {
        ledger::NewTransaction tx;
        tx.bookId = bookId;
        tx.accountId = accountId;
        tx.kind = kind;
        tx.amountMinor = minor;
        tx.occurredAt = at;
        tx.categoryId = categoryId;
        if (!counterpartyId.empty()) {
            tx.counterpartyId = counterpartyId;
        }
        if (description != nullptr) {
            tx.description = description;
        }
        ledger::createTransaction(store.db(), store.ctx(), tx);
    }
};

std::map<std::string, std::string> categoriesByName(db::Store& store, const std::string& bookId) {
    std::map<std::string, std::string> out;
    for (const auto& category : ledger::listCategories(store.db(), bookId)) {
        // Income and expense sets share a few names; the first (expense) one wins.
        out.emplace(category.name, category.id);
    }
    return out;
}

void seedPersonal(db::Store& store, SampleBooks& sample, std::int64_t now) {
    Writer w{store, sample.personalId};
    auto& accounts = sample.personalAccounts;
    // Accounts the book already has are loaded first; Карта, fetched below with at(), must be one
    // of them or at() throws std::out_of_range.
    for (const auto& account : ledger::listAccounts(store.db(), sample.personalId)) {
        accounts[account.name] = account.id;
    }
    accounts["Наличные"] = w.account("Наличные", "cash", 1'245'000);
    accounts["Накопления"] = w.account("Накопления", "savings", 38'000'000);
    accounts["Кредитка"] = w.account("Кредитка", "credit", -810'000, "RUB", 1'000'000);
    accounts["Брокерский счёт"] = w.account("Брокерский счёт", "investment", 15'250'075);
    accounts["Долларовый"] = w.account("Долларовый", "savings", 125'000, "USD");
    sample.personalCategories = categoriesByName(store, sample.personalId);
    auto& people = sample.personalCounterparties;
    for (const char* shop : {"Перекрёсток", "ВкусВилл", "Кофейня на углу", "Яндекс Такси",
                             "Аптека Ригла", "Кинотеатр Октябрь"}) {
        people[shop] = w.counterparty(shop);
    }
    people["ООО Ромашка"] = w.counterparty("ООО Ромашка");
    people["Анна"] = w.counterparty("Анна");

    const auto& cat = sample.personalCategories;
    const std::string card = accounts.at("Карта");
    // A fixed seed makes every draw below repeat; adding, removing or reordering a draw shifts all
    // later amounts and dates.
    std::mt19937 random(7);
    auto between = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
    };
    struct Habit {
        const char* category;
        const char* counterparty;
        int everyDays;
        std::int64_t lo, hi;
        const char* description;
    };
    // Each habit fires on a given day with a chance of 1 in everyDays, for example 1 in 3 for
    // Перекрёсток. It lands at a random minute between 8 and 21 hours 59 minutes after that day's
    // base instant, with an amount between lo and hi.
    const std::array<Habit, 8> habits{{
        {"Продукты", "Перекрёсток", 3, 80'000, 420'000, nullptr},
        {"Продукты", "ВкусВилл", 5, 40'000, 180'000, nullptr},
        {"Кофе и снэки", "Кофейня на углу", 2, 18'000, 46'000, "Капучино"},
        {"Такси", "Яндекс Такси", 6, 25'000, 110'000, nullptr},
        {"Общественный транспорт", nullptr, 7, 6'000, 12'000, "Метро"},
        {"Здоровье", "Аптека Ригла", 17, 40'000, 260'000, nullptr},
        {"Развлечения", "Кинотеатр Октябрь", 21, 60'000, 150'000, "Кино"},
        {"Кафе и рестораны", nullptr, 9, 120'000, 540'000, "Ужин"},
    }};
    const std::int64_t start = now - 365 * kDay;
    for (std::int64_t day = 0; day < 365; ++day) {
        // Day 0 starts exactly 365 days before now, so base keeps the present time of day rather
        // than midnight.
        const std::int64_t base = start + day * kDay;
        for (const auto& habit : habits) {
            if (between(0, habit.everyDays - 1) != 0) {
                continue;
            }
            const std::int64_t at = base + between(8, 21) * kHour + between(0, 59) * 60'000;
            if (at >= now) {
                continue;
            }
            // One draw in five puts the expense on the credit card and the rest go on Карта; the
            // amount is rounded down to a whole hundred minor units, so 123'456 becomes 123'400.
            const std::string& account = between(0, 4) == 0 ? accounts.at("Кредитка") : card;
            w.operation(account, "expense", between(habit.lo, habit.hi) / 100 * 100, at,
                        cat.at(habit.category),
                        habit.counterparty ? people.at(habit.counterparty) : std::string(),
                        habit.description);
        }
        // Days 4, 34 and so on up to 364 give 13 monthly rounds of salary, rent and a transfer of
        // 2'000'000 to savings; the transfer is given only its source amount.
        if (day % 30 == 4) {
            w.operation(card, "income", 18'500'000, base + 10 * kHour, cat.at("Зарплата"),
                        people.at("ООО Ромашка"), "Зарплата");
            w.operation(card, "expense", 4'500'000, base + 12 * kHour, cat.at("Жильё"), {},
                        "Аренда квартиры");
            ledger::NewTransfer save;
            save.bookId = sample.personalId;
            save.sourceAccountId = card;
            save.targetAccountId = accounts.at("Накопления");
            save.amountSourceMinor = 2'000'000;
            save.occurredAt = base + 13 * kHour;
            save.description = "В копилку";
            ledger::createTransfer(store.db(), store.ctx(), save);
        }
        // Days 50, 141, 232 and 323 give four quarterly bonuses.
        if (day % 91 == 50) {
            w.operation(card, "income", 3'000'000, base + 11 * kHour, cat.at("Премия и бонусы"),
                        people.at("ООО Ромашка"), "Квартальная премия");
        }
    }
    // Two operations today, so the newest rows and today's group are filled.
    w.operation(card, "expense", 34'000, now - 2 * kHour, cat.at("Кофе и снэки"),
                people.at("Кофейня на углу"), "Капучино и круассан");
    w.operation(accounts.at("Наличные"), "income", 500'000, now - kHour, cat.at("Подарки"),
                people.at("Анна"), "Вернула долг");

    // Category budgets look the category up by name with at(), so Еда and Транспорт must exist
    // among the book's categories; each of these budgets is named after its category.
    auto budget = [&](const char* category, std::int64_t limit) {
        ledger::NewBudget input;
        input.bookId = sample.personalId;
        input.subject = ledger::BudgetSubject::category(cat.at(category));
        input.limitMinor = limit;
        input.currency = "RUB";
        input.name = category;
        ledger::createBudget(store.db(), store.ctx(), input);
    };
    budget("Еда", 4'000'000);
    budget("Транспорт", 600'000);
    budget("Развлечения", 300'000);
    {
        // One budget on a counterparty, so every screen that lists budgets shows both kinds.
        ledger::NewBudget input;
        input.bookId = sample.personalId;
        input.subject = ledger::BudgetSubject::counterparty(people.at("Кофейня на углу"));
        input.limitMinor = 250'000;
        input.currency = "RUB";
        sample.shopBudgetId = ledger::createBudget(store.db(), store.ctx(), input).id;
    }

    // Cashback targets a category by its name, not by id as budgets do; passing nullopt leaves the
    // monthly limit unset.
    auto cashback = [&](const std::string& account, const char* category, double pct,
                        std::optional<std::int64_t> limit) {
        ledger::NewCashbackRule rule;
        rule.bookId = sample.personalId;
        rule.accountId = account;
        rule.target = ledger::CashbackTarget::forCategory(category);
        rule.pct = pct;
        rule.monthlyLimitMinor = limit;
        ledger::createCashbackRule(store.db(), store.ctx(), rule);
    };
    cashback(card, "Кафе и рестораны", 5, 300'000);
    cashback(card, "Такси", 3, std::nullopt);
    cashback(accounts.at("Кредитка"), "Продукты", 1.5, 150'000);

    // The recurrence stores a JSON template of the operation to create and a monthly schedule
    // anchored 200 days back, formatted as an ISO instant.
    ledger::NewPersonalRecurrence subscription;
    subscription.bookId = sample.personalId;
    subscription.templ = Json::object();
    subscription.templ["kind"] = "expense";
    subscription.templ["amountMinor"] = 29'900;
    subscription.templ["accountId"] = card;
    subscription.templ["currency"] = "RUB";
    subscription.templ["categoryId"] = cat.at("Развлечения");
    subscription.templ["description"] = "Музыкальная подписка";
    subscription.schedule = Json::object();
    subscription.schedule["kind"] = "monthly";
    subscription.schedule["anchor"] = ledger::formatIsoInstant(now - 200 * kDay);
    ledger::createPersonalRecurrence(store.db(), store.ctx(), subscription);
}

void seedBusiness(db::Store& store, SampleBooks& sample, std::int64_t now) {
    Writer w{store, sample.businessId};
    auto& accounts = sample.businessAccounts;
    // As in the personal book, accounts already in the book are read first, so the map also holds
    // them.
    for (const auto& account : ledger::listAccounts(store.db(), sample.businessId)) {
        accounts[account.name] = account.id;
    }
    accounts["Расчётный счёт"] = w.account("Расчётный счёт", "bank", 48'500'000);
    sample.businessCategories = categoriesByName(store, sample.businessId);
    auto& parties = sample.businessCounterparties;
    // The three organisations get nine leading digits and so ten-digit numbers; the sole
    // proprietor gets ten and so a twelve-digit number.
    parties["ООО Вектор"] = w.counterparty("ООО Вектор", "client", innWithCheckDigits("770812345"));
    parties["ООО Северный ветер"] =
        w.counterparty("ООО Северный ветер", "client", innWithCheckDigits("781034567"));
    parties["ИП Кузнецова"] =
        w.counterparty("ИП Кузнецова", "client", innWithCheckDigits("5003123456"));
    parties["ООО Облачный склад"] =
        w.counterparty("ООО Облачный склад", "supplier", innWithCheckDigits("771498765"));

    const auto& cat = sample.businessCategories;
    const std::string bank = accounts.at("Расчётный счёт");
    std::mt19937 random(11);
    auto between = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(random);
    };
    const std::array<const char*, 3> clients{"ООО Вектор", "ООО Северный ветер", "ИП Кузнецова"};
    const std::int64_t start = now - 365 * kDay;
    // Every fourth day from 0 to 364 gives 92 incomes, each from a client drawn uniformly out of
    // three and rounded down to whole thousands of minor units. Days divisible by 12 add a hosting
    // cost (31 times), and days divisible by 28 add an office rent (14 times).
    for (std::int64_t day = 0; day < 365; day += 4) {
        const std::int64_t at = start + day * kDay + 11 * kHour;
        const char* client = clients[static_cast<std::size_t>(between(0, 2))];
        w.operation(bank, "income", between(3'000'000, 12'000'000) / 1000 * 1000, at,
                    cat.at("Услуги"), parties.at(client), "Оплата по счёту");
        if (day % 12 == 0) {
            w.operation(bank, "expense", between(400'000, 1'500'000) / 100 * 100, at + kHour,
                        cat.at("Подписки и софт"), parties.at("ООО Облачный склад"),
                        "Хостинг и хранение");
        }
        if (day % 28 == 0) {
            w.operation(bank, "expense", 6'000'000, at + 2 * kHour, cat.at("Аренда и офис"), {},
                        "Аренда офиса");
        }
    }
    // Creates a planned operation that has an expected date instead of an occurrence date and no
    // category, and returns its id so it can be closed later.
    auto plan = [&](const char* kind, const char* party, std::int64_t minor, std::int64_t at,
                    const char* description) {
        ledger::NewTransaction input;
        input.bookId = sample.businessId;
        input.accountId = bank;
        input.kind = kind;
        input.amountMinor = minor;
        input.counterpartyId = parties.at(party);
        input.description = description;
        input.status = "planned";
        input.expectedAt = at;
        return ledger::createPlannedTransaction(store.db(), store.ctx(), input).id;
    };
    plan("income", "ООО Вектор", 15'000'000, now + 10 * kDay, "Этап 2 по договору");
    // Expected five days before now, so this plan lies in the past while the other plans lie
    // ahead.
    plan("income", "ООО Северный ветер", 8'400'000, now - 5 * kDay, "Поддержка за месяц");
    const std::string partly =
        plan("income", "ИП Кузнецова", 6'000'000, now + 20 * kDay, "Разработка сайта");
    plan("expense", "ООО Облачный склад", 1'250'000, now + 7 * kDay, "Хранение за квартал");
    // Half of one plan is already paid.
    ledger::NewTransaction paid;
    paid.bookId = sample.businessId;
    paid.accountId = bank;
    paid.kind = "income";
    paid.amountMinor = 3'000'000;
    paid.occurredAt = now - 3 * kDay;
    paid.categoryId = cat.at("Услуги");
    paid.counterpartyId = parties.at("ИП Кузнецова");
    paid.description = "Предоплата";
    // The payment is a real income dated three days ago; closing links it to the plan by both ids
    // and an amount, here 3'000'000 of the plan's 6'000'000.
    const auto payment = ledger::createTransaction(store.db(), store.ctx(), paid);
    ledger::ClosePlanInput close;
    close.bookId = sample.businessId;
    close.plannedId = partly;
    close.actualId = payment.id;
    close.amountMinor = 3'000'000;
    ledger::closePlannedTransaction(store.db(), store.ctx(), close);
}

}  // namespace

// The business book is seeded before the personal one, and the store is opened only after both
// exist. One now is shared, so both books end at the same instant, and the personal book is made
// current last, after all writes.
SampleBooks seedSampleBooks(DesktopHome& home) {
    SampleBooks sample;
    appcore::FirstBook business;
    business.kind = "business";
    business.name = "ИП Орлов";
    sample.businessId = home.seedBook(business);
    appcore::FirstBook personal;
    personal.name = "Семья Орловых";
    sample.personalId = home.seedBook(personal);
    auto store = home.openStore();
    const std::int64_t now = nowMs();
    seedPersonal(*store, sample, now);
    seedBusiness(*store, sample, now);
    ledger::setCurrentBookId(store->db(), sample.personalId);
    return sample;
}

}  // namespace zorvik::test
