/*
 * Tests the operation editor that backs the drawer. It covers parsing typed amounts and dates, the
 * initial form state, the ordered save checks and the two-currency rate block. It also covers tab
 * locks when editing, cross-book transfers, recurring series, and saving attachments. The usual
 * flow is: load a Catalog, build a State with initialState from a Mode (empty for a new
 * operation), edit the State, run checkSave to get a plan, then run executePlan against the store.
 * The fixture fixes the time zone to UTC and the language to Russian. This makes the formatted
 * dates and messages predictable.
 */
#include "appcore/tx_editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "appcore/first_book.h"
#include "appcore/tx_actions.h"
#include "appcore_test_support.h"
#include "ledger/account.h"
#include "ledger/attachment.h"
#include "ledger/book.h"
#include "ledger/cross_book_transfer.h"
#include "ledger/money.h"
#include "ledger/recurrence.h"
#include "ledger/recurring_rule.h"
#include "ledger/transfer.h"

namespace zorvik::appcore::tx {
namespace {

// One day in milliseconds, used to place anchors before or after the store's clock.
constexpr std::int64_t kDay = 86'400'000;

// value() throws if the literal does not parse, so a mistyped instant fails the test instead of
// passing silently.
std::int64_t iso(const char* text) {
    return ledger::parseIsoInstant(text).value();
}

struct EditorFixture : ::testing::Test {
    test::AppHome home;
    std::shared_ptr<db::Store> store;
    std::string bookId;
    std::string cardId;  // RUB, the first account
    std::string usdId;

    void SetUp() override {
        // Local date text is formatted in the process time zone, so pinning TZ to UTC makes
        // "14:32" match the Z instants.
        setenv("TZ", "UTC", 1);
        tzset();
        i18n::setLanguage(i18n::Language::Ru);
        forgetRemembered();
        store = home.open();
        bookId = createFirstBook(*store, FirstBook{});
        // The first listed account is the one createFirstBook made. Tests rely on it being the RUB
        // account.
        cardId = ledger::listAccounts(store->db(), bookId).front().id;
        usdId =
            ledger::createAccount(store->db(), store->ctx(), {bookId, "Доллары", "cash", "USD"}).id;
    }

    Catalog catalog() { return loadCatalog(store->db(), bookId, std::nullopt); }

    // Every new form opens at 14:32 on 5 March 2026 UTC unless a test overrides `now`.
    NewDefaults defaults() {
        NewDefaults d;
        d.now = iso("2026-03-05T14:32:00Z");
        return d;
    }

    // Checks the form and writes it as the drawer would.
    SaveResult save(const Catalog& c, const Mode& m, const State& s,
                    const std::vector<ledger::PickedFile>& files = {},
                    ledger::SeriesScope scope = ledger::SeriesScope::Future) {
        // The check runs first, as the drawer does, and its message is printed if it fails. The
        // plan it produced is then executed with attachments stored under the app's local data
        // directory. Scope defaults to Future for series edits.
        const SaveCheck check = checkSave(c, m, s, !files.empty());
        EXPECT_FALSE(check.error) << (check.error ? check.error->message : "");
        return executePlan(*store, ledger::AttachmentStore::underLocalData(home.dirs.localData),
                           *check.plan, scope, files);
    }
};

// Amounts parse to minor units and drop their sign: "-1 500" gives 150,000 and "0,07" gives 7.
// Blank, non-numeric, doubled-comma and out-of-range text are refused, and so is anything that
// parses to zero, including "-0,00".
TEST(CheckAmount, TypedAmountsAndTheirMessages) {
    i18n::setLanguage(i18n::Language::Ru);
    struct Case {
        const char* typed;
        std::optional<std::int64_t> value;
        const char* error;
    };
    const Case cases[] = {
        {"-1 500", 150000, ""},
        {"1234", 123400, ""},
        {"0,07", 7, ""},
        {"", std::nullopt, "Введите сумму"},
        {"   ", std::nullopt, "Введите сумму"},
        {"abc", std::nullopt, "Невалидная сумма"},
        {"1,2,3", std::nullopt, "Невалидная сумма"},
        {"-9223372036854775808", std::nullopt, "Невалидная сумма"},
        {"0", std::nullopt, "Сумма не может быть нулевой"},
        {"-0,00", std::nullopt, "Сумма не может быть нулевой"},
    };
    for (const auto& c : cases) {
        const AmountCheck check = checkAmount(c.typed);
        EXPECT_EQ(check.value, c.value) << c.typed;
        EXPECT_EQ(check.error, c.error) << c.typed;
    }
}

// What the amount field holds after typing `keys` one character at a time, each
// keystroke passing the field's filter as in the drawer.
std::string typeIntoAmountField(std::string_view keys) {
    std::string field;
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t n = 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so they join their lead byte. A
        // multibyte key such as "−" or a Cyrillic letter then reaches the filter whole.
        while (i + n < keys.size() && (static_cast<unsigned char>(keys[i + n]) & 0xC0) == 0x80) {
            ++n;
        }
        // The filter sees the whole field after each keystroke, not the new key alone.
        field = ledger::filterAmountInput(field + std::string(keys.substr(i, n)));
        i += n;
    }
    return field;
}

// Each string is typed key by key through the filter before checking. "-2 750,5" ends as 275,050,
// the "−" sign behaves like "-", and "12ю5" comes out as 12.50, or 1,250. "1e5" and "5к" are
// refused.
TEST(CheckAmount, KeystrokesThroughTheFieldFilter) {
    i18n::setLanguage(i18n::Language::Ru);
    struct Case {
        const char* keys;
        std::optional<std::int64_t> value;
        const char* error;
    };
    const Case cases[] = {
        {"-1500", 150000, ""},
        {"-1 500", 150000, ""},
        {"-2 750,5", 275050, ""},
        {"\u22121 500", 150000, ""},
        {"12ю5", 1250, ""},
        // Letters are no decimal comma: not a number, nothing saved.
        {"1e5", std::nullopt, "Невалидная сумма"},
        {"5к", std::nullopt, "Невалидная сумма"},
    };
    for (const auto& c : cases) {
        const AmountCheck check = checkAmount(typeIntoAmountField(c.keys));
        EXPECT_EQ(check.value, c.value) << c.keys;
        EXPECT_EQ(check.error, c.error) << c.keys;
    }
}

// The accepted form is day.month.year hour:minute. It allows single digits and surrounding spaces,
// and formatting drops the seconds. Wrong shapes get the format message, while well-shaped but
// impossible values (31 February, month 13, 24:00, day 0, minute 60) get "Невалидная дата".
TEST(LocalMinutes, ParsesTheFormAndRefusesTheRest) {
    setenv("TZ", "UTC", 1);
    tzset();
    i18n::setLanguage(i18n::Language::Ru);
    EXPECT_EQ(parseLocalMinutes("05.03.2026 14:30").value, iso("2026-03-05T14:30:00Z"));
    EXPECT_EQ(parseLocalMinutes(" 5.3.2026 9:05 ").value, iso("2026-03-05T09:05:00Z"));
    EXPECT_EQ(formatLocalMinutes(iso("2026-03-05T09:05:59Z")), "05.03.2026 09:05");
    const char* formatError = "Дата некорректна. Проверьте формат ДД.ММ.ГГГГ ЧЧ:ММ.";
    for (const char* bad : {"2026-03-05", "05.03.2026", "05.03.26 10:00", "", "завтра"}) {
        EXPECT_EQ(parseLocalMinutes(bad).error, formatError) << bad;
    }
    for (const char* bad : {"31.02.2026 10:00", "05.13.2026 10:00", "05.03.2026 24:00",
                            "00.03.2026 10:00", "05.03.2026 10:60"}) {
        EXPECT_EQ(parseLocalMinutes(bad).error, "Невалидная дата") << bad;
    }
}

// Seconds are dropped before rounding to the nearest five minutes: 14:32:40 becomes 14:30 and
// 14:33 becomes 14:35. 23:58 would round to 00:00 the next day, so it stays at 23:55.
TEST(LocalMinutes, NowRoundsToFiveButNeverIntoTomorrow) {
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        const char* now;
        const char* shown;
    };
    const Case cases[] = {{"2026-03-05T14:32:40Z", "2026-03-05T14:30:00Z"},
                          {"2026-03-05T14:33:00Z", "2026-03-05T14:35:00Z"},
                          {"2026-03-05T23:57:59Z", "2026-03-05T23:55:00Z"},
                          {"2026-03-05T23:58:10Z", "2026-03-05T23:55:00Z"},
                          {"2026-03-05T00:01:00Z", "2026-03-05T00:00:00Z"}};
    for (const auto& c : cases) {
        EXPECT_EQ(nowRoundedToFive(iso(c.now)), iso(c.shown)) << c.now;
    }
}

// A new form defaults to an expense from the first account, with the other account as the transfer
// target. The date text is `now` cut to the minute, with no rounding, and the category is of the
// expense kind.
TEST_F(EditorFixture, NewOperationStartsFromTheDefaultAccountAndNow) {
    const Catalog c = catalog();
    State s = initialState(c, Mode{}, defaults());
    EXPECT_EQ(s.kind, Kind::Expense);
    EXPECT_EQ(s.sourceAccountId, cardId);
    EXPECT_EQ(s.targetAccountId, usdId);
    EXPECT_EQ(s.dateText, "05.03.2026 14:32");
    EXPECT_EQ(s.amountText, "");
    ASSERT_TRUE(s.categoryId);
    EXPECT_EQ(c.category(s.categoryId)->kind, ledger::CategoryKind::Expense);

    // With no explicit account, the last used one is picked. The date follows this opening's own
    // `now`.
    NewDefaults d = defaults();
    d.kind = Kind::Income;
    d.lastUsedAccountId = usdId;
    // Each opening takes its own now, whatever was saved before.
    d.now = iso("2026-03-06T08:05:59Z");
    s = initialState(c, Mode{}, d);
    EXPECT_EQ(s.kind, Kind::Income);
    EXPECT_EQ(s.sourceAccountId, usdId);
    EXPECT_EQ(s.dateText, "06.03.2026 08:05");
    EXPECT_EQ(c.category(s.categoryId)->kind, ledger::CategoryKind::Income);

    d.accountId = cardId;  // the drawer's argument wins over the last used one
    EXPECT_EQ(initialState(c, Mode{}, d).sourceAccountId, cardId);
}

// The typed "-1 500" is stored as −150,000 because the kind is expense. The description is
// trimmed, and the date comes from the date text. The result reports the account and date that
// were saved.
TEST_F(EditorFixture, TypedExpenseIsStoredNegativeAndRemembered) {
    const Catalog c = catalog();
    State s = initialState(c, Mode{}, defaults());
    s.amountText = "-1 500";
    s.description = "  Магазин  ";
    const SaveResult r = save(c, Mode{}, s);
    ASSERT_TRUE(r.operationId);
    const auto tx = ledger::getTransaction(store->db(), *r.operationId).value();
    EXPECT_EQ(tx.amountMinor, -150000);
    EXPECT_EQ(tx.kind, "expense");
    EXPECT_EQ(tx.accountId, cardId);
    EXPECT_EQ(tx.description, "Магазин");
    EXPECT_EQ(tx.occurredAt, iso("2026-03-05T14:32:00Z"));
    EXPECT_EQ(r.accountId, cardId);
    EXPECT_EQ(r.date, tx.occurredAt);
}

// The archived account is created before the catalog used by the cases is loaded, so that catalog
// knows it. Each case starts from a valid form with amount "10" and breaks one thing. An empty
// amount is reported before the bad date beside it, which shows that the checks run in order.
TEST_F(EditorFixture, SaveChecksRunInOrderAndMarkTheirField) {
    const Catalog c = catalog();
    const ledger::Account archived =
        ledger::createAccount(store->db(), store->ctx(), {bookId, "Старый", "cash", "RUB"});
    ledger::archiveAccount(store->db(), store->ctx(), archived.id);
    const Catalog withArchived = catalog();
    struct Case {
        const char* name;
        std::function<void(State&)> edit;
        Field field;
        const char* message;
    };
    const Case cases[] = {
        {"amount before date",
         [](State& s) {
             s.amountText = "";
             s.dateText = "вчера";
         },
         Field::Amount, "Введите сумму"},
        {"date", [](State& s) { s.dateText = "31.02.2026 10:00"; }, Field::Date, "Невалидная дата"},
        {"no account", [](State& s) { s.sourceAccountId.clear(); }, Field::Account,
         "Выберите счёт"},
        {"archived account", [&](State& s) { s.sourceAccountId = archived.id; }, Field::Account,
         "Этот счёт в архиве. Выберите активный."},
        {"transfer without target",
         [](State& s) {
             s.kind = Kind::Transfer;
             s.targetAccountId.clear();
         },
         Field::TargetAccount, "Выберите счёт"},
        {"transfer to itself",
         [&](State& s) {
             s.kind = Kind::Transfer;
             s.targetAccountId = s.sourceAccountId;
         },
         Field::TargetAccount, "Должен отличаться от счёта-источника"},
        {"transfer from archived",
         [&](State& s) {
             s.kind = Kind::Transfer;
             s.sourceAccountId = archived.id;
         },
         Field::SourceAccount, "Этот счёт в архиве. Выберите активный."},
        {"two currencies without rate",
         [&](State& s) {
             s.kind = Kind::Transfer;
             s.targetAccountId = usdId;
         },
         Field::Rate, "Укажите курс конвертации"},
    };
    // A fresh State per case keeps one case's edit from leaking into the next.
    for (const auto& k : cases) {
        State s = initialState(withArchived, Mode{}, defaults());
        s.amountText = "10";
        k.edit(s);
        const SaveCheck check = checkSave(withArchived, Mode{}, s);
        ASSERT_TRUE(check.error) << k.name;
        EXPECT_EQ(check.error->field, k.field) << k.name;
        EXPECT_EQ(check.error->message, k.message) << k.name;
    }
    (void)c;
}

// The basis fixed at open was PerSrc because both default accounts were RUB. After choosing USD,
// defaultRateBasis gives PerDst. Saving stays disabled until a rate or a received amount is given.
TEST_F(EditorFixture, TwoCurrencyTransferNeedsTheLastEditedFieldAndStoresTheDerivedRate) {
    const Catalog c = catalog();
    State s = initialState(c, Mode{}, defaults());
    switchKind(c, s, Kind::Transfer);
    EXPECT_EQ(c.category(s.categoryId)->kind, ledger::CategoryKind::Transfer);
    s.amountText = "9250";
    s.targetAccountId = usdId;
    EXPECT_EQ(s.basis, ledger::RateBasis::PerSrc);  // fixed at open for RUB→RUB
    s.basis = ledger::defaultRateBasis("RUB", "USD", std::nullopt, std::nullopt);
    EXPECT_EQ(s.basis, ledger::RateBasis::PerDst);

    SaveButton button = saveButton(c, Mode{}, s);
    EXPECT_FALSE(button.enabled);
    EXPECT_EQ(button.tooltip, "Заполните курс конвертации для разных валют");
    EXPECT_EQ(rateBlock(c, Mode{}, s).footnote, "Укажите курс — посчитаем сумму зачисления");

    // Received 100 with the target edited last derives 9250 / 100 = 92.5 ₽ per dollar. The stored
    // link rate is 100 / 9250 ≈ 0.010811, kept to six decimals.
    s.receivedText = "100";
    s.lastEdited = ledger::FxLastEdited::Target;
    EXPECT_TRUE(saveButton(c, Mode{}, s).enabled);
    EXPECT_EQ(rateBlock(c, Mode{}, s).footnote,
              "9 250,00 ₽ превратятся в 100,00 $ · по курсу 92,5 ₽ за "
              "доллар");

    save(c, Mode{}, s);
    const auto legs = ledger::listAccounts(store->db(), bookId);
    auto ops = ledger::getAccountBalance(store->db(), usdId);
    // 100.00 $ arrives as 10,000 minor units on the USD account.
    EXPECT_EQ(ops, 10000);
    std::optional<ledger::Transfer> stored;
    // The transfer is found from the USD account's transaction. This account has only that one, so
    // the loop sets `stored` once.
    for (const auto& row :
         store->db()
             .all("SELECT id FROM \"transaction\" WHERE account_id = ?", {host::SqlValue(usdId)})
             .rows) {
        stored = ledger::loadTransferByTransactionId(store->db(), host::asText(row.at(0)));
    }
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->link.exchangeRate, "0.010811");
    EXPECT_EQ(stored->source.amountMinor, -925000);
    (void)legs;
}

TEST_F(EditorFixture, FootnoteInEachBasisAndWithoutAnAmount) {
    const Catalog c = catalog();
    State s = initialState(c, Mode{}, defaults());
    switchKind(c, s, Kind::Transfer);
    // Choosing USD as the source, while USD was the target, moves the target to the RUB card.
    chooseSource(c, s, usdId);
    EXPECT_EQ(s.targetAccountId, cardId);  // the target moved off the new source
    s.amountText = "100";
    s.rateText = "92,5";
    s.lastEdited = ledger::FxLastEdited::Rate;
    // With PerSrc, 92.5 ₽ per 1 $ turns 100 $ into 9,250 ₽.
    s.basis = ledger::RateBasis::PerSrc;
    const RateBlock block = rateBlock(c, Mode{}, s);
    ASSERT_TRUE(block.shown);
    EXPECT_EQ(block.footnote,
              "100,00 $ превратятся в 9 250,00 ₽ · по курсу 92,5 ₽ за "
              "доллар");
    EXPECT_EQ(block.bases.at(0).second, "за 1 $");
    EXPECT_EQ(block.bases.at(1).second, "за 1 ₽");

    s.amountText = "";
    EXPECT_EQ(rateBlock(c, Mode{}, s).footnote, "по курсу 92,5 ₽ за доллар");

    s.amountText = "100";
    // Switching basis inverts the rate to six decimals, 1 / 92.5 ≈ 0.010811. The footnote then
    // uses the rounded rate: 100 / 0.010811 ≈ 9,249.84 ₽.
    switchBasis(s, ledger::RateBasis::PerDst);
    EXPECT_EQ(s.rateText, "0,010811");
    EXPECT_EQ(rateBlock(c, Mode{}, s).footnote,
              "100,00 $ превратятся в 9 249,84 ₽ · по курсу 0,010811 $ за "
              "рубль");

    // A zero rate turns the footnote into an error and shows a placeholder in place of a rate.
    s.rateText = "0";
    EXPECT_EQ(rateBlock(c, Mode{}, s).footnote, "Курс должен быть положительным числом");
    EXPECT_TRUE(rateBlock(c, Mode{}, s).footnoteIsError);
    EXPECT_EQ(rateBlock(c, Mode{}, s).ratePlaceholder, "0,0000");

    // A received amount typed: the empty rate field shows the rate the footnote names.
    s.basis = ledger::RateBasis::PerSrc;
    // The amount is still 100 $ from before. With 9,250 ₽ received, the derived PerSrc rate of
    // 92.5 appears as the placeholder.
    s.rateText = "";
    s.receivedText = "9250";
    s.lastEdited = ledger::FxLastEdited::Target;
    const RateBlock derived = rateBlock(c, Mode{}, s);
    EXPECT_EQ(derived.ratePlaceholder, "92,5");
    EXPECT_NE(derived.footnote.find("по курсу 92,5 ₽"), std::string::npos);
}

// A new operation may become any kind. Once saved as an expense it cannot become a transfer. A
// catalog that offers no transfers explains that transfers are for new operations only.
TEST_F(EditorFixture, TabLocksAndTooltipsByMode) {
    const Catalog c = catalog();
    const TabLocks fresh = tabLocks(c, Mode{});
    EXPECT_TRUE(fresh.expense.enabled && fresh.income.enabled && fresh.transfer.enabled);

    State s = initialState(c, Mode{}, defaults());
    s.amountText = "10";
    const auto expense = save(c, Mode{}, s);
    const Mode editExpense = loadMode(store->db(), *expense.operationId);
    const TabLocks locks = tabLocks(c, editExpense);
    EXPECT_TRUE(locks.expense.enabled);
    EXPECT_FALSE(locks.transfer.enabled);
    EXPECT_EQ(locks.transfer.tooltip, "Этот тип операции нельзя сменить на «Перевод»");

    Catalog noTransfers = c;
    noTransfers.offersTransfers = false;
    EXPECT_EQ(tabLocks(noTransfers, Mode{}).transfer.tooltip,
              "Перевод доступен только при создании новой операции");

    // 925,000 RUB minor units out and 10,000 USD minor units in, at the stored rate string, dated
    // 1 March.
    const auto t = ledger::createTransfer(store->db(), store->ctx(),
                                          {bookId,
                                           cardId,
                                           usdId,
                                           925000,
                                           10000,
                                           "0.010811",
                                           {},
                                           {},
                                           {},
                                           iso("2026-03-01T10:00:00Z")});
    // Loading either leg yields a transfer Mode. Its expense and income tabs are locked, since a
    // transfer can only be removed and recreated.
    const Mode leg = loadMode(store->db(), t.target.id);
    ASSERT_TRUE(leg.transfer);
    const TabLocks legLocks = tabLocks(c, leg);
    EXPECT_FALSE(legLocks.expense.enabled);
    EXPECT_EQ(legLocks.income.tooltip,
              "Чтобы превратить перевод в обычную операцию, удалите его и создайте заново");
    EXPECT_TRUE(legLocks.transfer.enabled);

    const State legState = initialState(c, leg, defaults());
    EXPECT_EQ(legState.kind, Kind::Transfer);
    EXPECT_EQ(legState.sourceAccountId, cardId);
    EXPECT_EQ(legState.targetAccountId, usdId);
    // The edit text shows amounts without a thousands separator. The received amount counts as
    // edited last, and the basis is PerDst for RUB to USD.
    EXPECT_EQ(legState.amountText, "9250,00");
    EXPECT_EQ(legState.receivedText, "100,00");
    EXPECT_EQ(legState.lastEdited, ledger::FxLastEdited::Target);
    EXPECT_EQ(legState.basis, ledger::RateBasis::PerDst);
    EXPECT_EQ(legState.dateText, "01.03.2026 10:00");

    // An edit of the transfer moves both legs and keeps the link.
    State edited = legState;
    edited.receivedText = "110,00";
    save(c, leg, edited);
    const auto reloaded = ledger::loadTransfer(store->db(), t.link.id).value();
    EXPECT_EQ(reloaded.target.amountMinor, 11000);
    EXPECT_EQ(reloaded.source.occurredAt, iso("2026-03-01T10:00:00Z"));
}

// A second book with its own RUB card makes cross-book transfers available. setCrossBook picks
// that book, its account and the cross-book category.
TEST_F(EditorFixture, CrossBookLegShowsBothBooksAndWarnsOnDelete) {
    const auto family = ledger::createBookWithDefaultCategories(
        store->db(), store->ctx(), {"Семейная", "personal", "RUB"}, "ru");
    const auto familyCard =
        ledger::createAccount(store->db(), store->ctx(), {family.id, "Общая", "card", "RUB"});
    const Catalog c = catalog();
    ASSERT_TRUE(c.offersCrossBook());
    State s = initialState(c, Mode{}, defaults());
    switchKind(c, s, Kind::Transfer);
    setCrossBook(c, s, true);
    EXPECT_EQ(s.targetBookId, family.id);
    EXPECT_EQ(s.targetAccountId, familyCard.id);
    EXPECT_EQ(s.categoryId, crossBookCategory(c));
    s.amountText = "500";
    // The hint names both books, since the same amount is an expense in one and income in the
    // other.
    EXPECT_EQ(amountHint(c, Mode{}, s), "в «" + c.book.name + "» — расход, в «Семейная» — доход");
    save(c, Mode{}, s);

    const auto incomeId =
        host::asText(store->db()
                         .get("SELECT id FROM \"transaction\" WHERE account_id = ?",
                              {host::SqlValue(familyCard.id)})
                         ->at(0));
    // The income leg is opened from the other book's catalog, yet its source is still the card in
    // the first book.
    const Mode leg = loadMode(store->db(), incomeId);
    ASSERT_TRUE(leg.crossBook);
    const Catalog familyCatalog = loadCatalog(store->db(), family.id, std::nullopt);
    const State legState = initialState(familyCatalog, leg, defaults());
    EXPECT_EQ(legState.kind, Kind::Transfer);
    EXPECT_TRUE(legState.crossBook);
    EXPECT_EQ(legState.sourceAccountId, cardId);
    EXPECT_EQ(deleteWarning(leg),
              "Это парная операция — удалится и вторая сторона в «" + c.book.name + "»");
    EXPECT_FALSE(tabLocks(familyCatalog, leg).expense.enabled);

    State edited = legState;
    edited.amountText = "600";
    // The edit is saved through the other book's catalog, and the income leg becomes 60,000.
    save(familyCatalog, leg, edited);
    EXPECT_EQ(ledger::getTransaction(store->db(), incomeId)->amountMinor, 60000);

    // Deleting one leg removes the pair. The first book's card returns to a balance of 0, so its
    // expense leg is gone too.
    executeDelete(*store, leg, ledger::SeriesScope::Single);
    EXPECT_FALSE(ledger::getTransaction(store->db(), incomeId));
    EXPECT_EQ(ledger::getAccountBalance(store->db(), cardId), 0);
}

// A monthly series anchored 100 days back is saved as a CreateRecurring plan. Its third occurrence
// already exists and can be opened by the id built from the rule and date.
TEST_F(EditorFixture, FutureScopeOnTheThirdOperationOfAMonthlySeriesStartsANewRule) {
    const Catalog c = catalog();
    State s = initialState(c, Mode{}, defaults());
    s.amountText = "700";
    s.description = "Интернет";
    const std::int64_t anchor = store->now() - 100 * kDay;
    s.dateText = formatLocalMinutes(anchor);
    choosePreset(s.recurrence, Preset::Monthly, anchor);
    const SaveCheck check = checkSave(c, Mode{}, s);
    ASSERT_TRUE(check.plan);
    ASSERT_TRUE(std::holds_alternative<CreateRecurring>(*check.plan));
    save(c, Mode{}, s);
    auto rules = ledger::listRecurringRules(store->db(), bookId);
    ASSERT_EQ(rules.size(), 1u);
    const Json schedule = ledger::parseRuleJson(rules[0].scheduleText).value();
    const auto dates = ledger::nextOccurrences(schedule, 0, 3);
    const std::string third = ledger::occurrenceId(rules[0].id, dates.at(2));

    const Mode instance = loadMode(store->db(), third);
    ASSERT_TRUE(instance.recurrence);
    // The expected head text takes the anchor's day of the month in UTC, which is why gmtime_r is
    // used.
    const std::time_t anchorSeconds = static_cast<std::time_t>(anchor / 1000);
    std::tm anchorParts{};
    gmtime_r(&anchorSeconds, &anchorParts);
    EXPECT_EQ(seriesHead(instance.recurrence->schedule),
              "Каждый месяц, " + std::to_string(anchorParts.tm_mday) + "-го числа");
    EXPECT_EQ(seriesTail(instance.recurrence->schedule), "бессрочно · вносится автоматически");
    // Changing the amount of that occurrence gives an EditSeries plan. With Future scope, the rule
    // from the third date onward is replaced.
    State edited = initialState(c, instance, defaults());
    edited.amountText = "800";
    const SaveCheck editCheck = checkSave(c, instance, edited);
    ASSERT_TRUE(std::holds_alternative<EditSeries>(*editCheck.plan));
    EXPECT_EQ(editCheck.action, "изменить серию повторов");
    save(c, instance, edited, {}, ledger::SeriesScope::Future);

    // The old rule ends; a new one starts at the third date with the new amount.
    const std::string oldId = rules[0].id;
    rules = ledger::listRecurringRules(store->db(), bookId);
    ASSERT_EQ(rules.size(), 2u);
    // The list order of the two rules is not relied on. The old one is told apart by its id.
    const auto& fresh = rules[0].id == oldId ? rules[1] : rules[0];
    const auto& old = rules[0].id == oldId ? rules[0] : rules[1];
    EXPECT_FALSE(old.active);
    EXPECT_TRUE(fresh.active);
    const Json freshSchedule = ledger::parseRuleJson(fresh.scheduleText).value();
    EXPECT_EQ(ledger::parseIsoInstant(freshSchedule["anchor"].get<std::string>()), dates.at(2));
    EXPECT_EQ(ledger::readRecurrenceTemplate(ledger::parseRuleJson(fresh.templateText).value())
                  .amountMinor,
              80000);
}

// One byte over kMaxAttachmentsTotalBytes makes the attachments fail. The operation is still
// saved, and the error names the size limit.
TEST_F(EditorFixture, SaveIsIdempotentWhenTheFilesFailAfterTheOperation) {
    const Catalog c = catalog();
    State s = initialState(c, Mode{}, defaults());
    s.amountText = "42";
    const std::vector<ledger::PickedFile> tooLarge{
        {"scan.pdf", std::string(ledger::kMaxAttachmentsTotalBytes + 1, 'x')}};
    const SaveResult first = save(c, Mode{}, s, tooLarge);
    ASSERT_TRUE(first.operationId);
    EXPECT_NE(first.attachError.find("25 МБ"), std::string::npos) << first.attachError;

    // The drawer now edits what was created; saving again only stores the files.
    const Mode created = loadMode(store->db(), *first.operationId);
    const State again = initialState(c, created, defaults());
    const SaveCheck retry = checkSave(c, created, again, true);
    ASSERT_TRUE(std::holds_alternative<AttachOnly>(*retry.plan));
    const SaveResult second = save(c, created, again, {{"receipt.png", "png-bytes"}});
    EXPECT_EQ(second.operationId, first.operationId);
    EXPECT_TRUE(second.attachError.empty()) << second.attachError;
    EXPECT_EQ(ledger::listAttachments(store->db(), {*first.operationId}).size(), 1u);
    EXPECT_EQ(host::asInt(store->db()
                              .get("SELECT count(*) FROM \"transaction\" WHERE deleted_at IS NULL")
                              ->at(0)),
              1);
}

// A daily series anchored three days ago has occurrences already. Its first one has the id built
// from the rule and the anchor cut to the minute, (anchor / 60000) * 60000, and that operation
// receives the picked file.
TEST_F(EditorFixture, FilesOfANewSeriesGoToItsFirstOperation) {
    const Catalog c = catalog();
    State s = initialState(c, Mode{}, defaults());
    s.amountText = "300";
    const std::int64_t anchor = store->now() - 3 * kDay;
    s.dateText = formatLocalMinutes(anchor);
    choosePreset(s.recurrence, Preset::Daily, anchor);
    const SaveResult r = save(c, Mode{}, s, {{"договор.pdf", "pdf"}});
    ASSERT_TRUE(r.operationId);
    const auto rules = ledger::listRecurringRules(store->db(), bookId);
    EXPECT_EQ(*r.operationId, ledger::occurrenceId(rules.at(0).id, (anchor / 60000) * 60000));
    EXPECT_EQ(ledger::listAttachments(store->db(), {*r.operationId}).size(), 1u);

    // A series that starts later has no operation yet: the files are refused up front.
    State later = s;
    // A series starting three days ahead has no operation yet. Pending files are reported on the
    // attachments field, and no problem is reported when there are no files.
    const std::int64_t future = store->now() + 3 * kDay;
    later.dateText = formatLocalMinutes(future);
    const SaveCheck check = checkSave(c, Mode{}, later, true);
    const auto problem = pendingFilesProblem(*check.plan, true, store->now());
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->field, Field::Attachments);
    EXPECT_FALSE(pendingFilesProblem(*check.plan, false, store->now()));
}

// Weekday numbers run from Monday = 0, so the Wednesday anchor on 14 January gives weekday 2.
// Removing the last chosen day is refused. Adding Friday gives two days, which reads back as
// Custom.
TEST(RecurrenceDraft, PresetsFollowTheAnchorAndCustomPanelsKeepTheirRules) {
    setenv("TZ", "UTC", 1);
    tzset();
    i18n::setLanguage(i18n::Language::Ru);
    const std::int64_t wednesday = iso("2026-01-14T09:00:00Z");
    RecurrenceDraft d;
    choosePreset(d, Preset::Weekly, wednesday);
    EXPECT_EQ(d.weekdays, std::vector<int>{2});
    EXPECT_FALSE(toggleWeekday(d, 2));  // the last chosen day stays
    EXPECT_TRUE(toggleWeekday(d, 4));
    Json s = scheduleJson(d, wednesday);
    EXPECT_EQ(s["days_of_week"], Json({"wed", "fri"}));
    EXPECT_EQ(draftFromSchedule(s).preset, Preset::Custom);

    // A day of 31 is clamped to the end of shorter months in the preview: 28 February and 30
    // April.
    choosePreset(d, Preset::Monthly, iso("2026-01-31T09:00:00Z"));
    EXPECT_EQ(d.dayOfMonth, 31);
    EXPECT_EQ(previewText(d, iso("2026-01-31T09:00:00Z")),
              "Ближайшие: 31 января · 28 февраля · 31 марта · 30 апреля");
    // followAnchor moves the day of the month to the new anchor's day, and a single day of the
    // month still reads back as the Monthly preset.
    followAnchor(d, iso("2026-02-15T09:00:00Z"));
    EXPECT_EQ(d.dayOfMonth, 15);
    EXPECT_EQ(draftFromSchedule(scheduleJson(d, iso("2026-02-15T09:00:00Z"))).preset,
              Preset::Monthly);

    // The default until date here is 13 February at 23:59:59.999 UTC, 30 days after the 14 January
    // anchor.
    choosePreset(d, Preset::Custom, wednesday);
    d.end = EndMode::Until;
    s = scheduleJson(d, wednesday);
    EXPECT_EQ(s["end"]["until"], "2026-02-13T23:59:59.999Z");
    d.end = EndMode::Count;
    // A count of 5000 is clamped to kMaxEndCount, which the tail below shows as 999. An interval
    // of 0 becomes 1.
    setEndCount(d, 5000);
    EXPECT_EQ(d.count, kMaxEndCount);
    setInterval(d, 0);
    EXPECT_EQ(d.interval, 1);
    // With lastDay set, day_of_month is left out of the schedule, and the head says "last day".
    d.lastDay = true;
    s = scheduleJson(d, wednesday);
    EXPECT_EQ(s["last_day"], true);
    EXPECT_FALSE(s.contains("day_of_month"));
    EXPECT_EQ(seriesHead(s), "Каждый месяц, в последний день");
    EXPECT_EQ(seriesTail(s), "999 раз · вносится автоматически");

    d.end = EndMode::Until;
    // An until date before the anchor leaves no occurrences, and the preview says so.
    d.untilDay = iso("2026-01-01T00:00:00Z");  // before the anchor
    EXPECT_EQ(previewText(d, wednesday), "Нет дат — проверьте окончание");

    d.frequency = Frequency::Weekly;
    d.interval = 2;
    d.weekdays = {0, 4};
    d.end = EndMode::Never;
    // Two weekdays are listed with short names. A single weekday uses the long plural form.
    EXPECT_EQ(seriesHead(scheduleJson(d, wednesday)), "Каждые 2 недели по Пн, Пт");
    d.weekdays = {0};
    EXPECT_EQ(seriesHead(scheduleJson(d, wednesday)), "Каждые 2 недели по понедельникам");
}

}  // namespace
}  // namespace zorvik::appcore::tx
