// zorvik-cli on input that once gave a raw error, a false success or a misleading figure:
// arguments that are not text, an empty --home, dates before 1970, bidirectional
// controls in names, series too large for a book, budgets beside other currencies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using test::runCli;

// Sets an environment variable for the object's lifetime (the CLI runs as a child).
class ScopedEnv {
  public:
    // Keeps any earlier value so the destructor can put it back, then overwrites the variable. The
    // child started by runCli sees the environment as it is at that moment.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // Restores the saved value, or removes the variable if it was not set before.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object. Every use here passes a
    // string literal.
    const char* name_;
    std::optional<std::string> old_;
};

// The tz member sets TZ to UTC before any test body runs and restores it when the fixture is
// destroyed. The local-time date cases below depend on it.
struct ClearErrorsCli : ::testing::Test {
    test::TempDir home;
    ScopedEnv tz{"TZ", "UTC"};

    test::ProcessResult run(const std::vector<std::string>& args) {
        return runCli(home.path(), args);
    }

    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = run(all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }
};

// Each argument that is not valid UTF-8 is a usage error (exit 2). The message names the option,
// or the argument's position when there is no option, shows the bad bytes as \x escapes between
// the valid characters, and says nothing changed.
TEST_F(ClearErrorsCli, AnArgumentThatIsNotTextIsRefusedByName) {
    json({"book", "add", "Личная"});
    const std::string card = json({"account", "add", "Карта", "--currency", "RUB"})["id"];
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"op", "add", "--kind", "expense", "--account", card, "--amount", "5", "--description",
          "чай\xc3\x28"},
         "Значение --description — не текст в UTF-8: «чай\\xc3(». Ничего не изменено.\n"},
        {{"account", "update", card, "--name=\xed\xa0\x80x"},
         "Значение --name — не текст в UTF-8: «\\xed\\xa0\\x80x». Ничего не изменено.\n"},
        // Argument 3 after "--home DIR": the name of the new account.
        {{"account", "add", "Кош\xffелёк", "--currency", "RUB"},
         "Аргумент №5 — не текст в UTF-8: «Кош\\xffелёк». Ничего не изменено.\n"},
    };
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_EQ(r.err, c.message);
    }
    // Only the first account exists, still under its name, and there are no operations, so none of
    // the refused commands wrote anything.
    const Json accounts = json({"account", "list"});
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]["name"], "Карта");
    EXPECT_TRUE(json({"op", "list"})["items"].empty());
}

// HOME and the XDG folders point into an empty temporary folder, so any fallback to the user's own
// data location would leave files there.
TEST_F(ClearErrorsCli, AnEmptyHomeIsRefusedAndTheUsersFoldersStayUntouched) {
    test::TempDir user;
    ScopedEnv userHome{"HOME", user.path().string()};
    ScopedEnv data{"XDG_DATA_HOME", (user.path() / "data").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (user.path() / "config").string()};
    ScopedEnv state{"XDG_STATE_HOME", (user.path() / "state").string()};
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--home", "", "book", "add", "Личная"},
          std::vector<std::string>{"--home=", "book", "list"}}) {
        // runProcess is called directly because runCli passes a home folder of its own. Both
        // spellings of an empty --home must be refused with exit 1.
        const auto r = test::runProcess(test::cliPath(), args);
        EXPECT_EQ(r.exitCode, 1) << args[0];
        EXPECT_EQ(r.err,
                  "Папка --home не указана (пустой путь). Укажите папку для данных zorvik или "
                  "уберите --home.\n");
    }
    // The user folder stays empty, so nothing was created in place of the missing home.
    EXPECT_TRUE(fs::is_empty(user.path()));
}

TEST_F(ClearErrorsCli, DatesBefore1970AreAcceptedLikeAnyOther) {
    json({"book", "add", "Личная"});
    const std::string card = json({"account", "add", "Карта", "--currency", "RUB"})["id"];
    // Each date is paired with its expected milliseconds from the epoch. One millisecond before
    // 1970 is -1, and the day-first, ISO and time-of-day forms all reach years long before it.
    const std::vector<std::pair<std::string, std::int64_t>> dates = {
        {"1969-12-31T23:59:59.999Z", -1},
        {"1969-12-31 23:59:59.250", -750},  // local time (UTC here): mktime's -1 second
        {"01.01.0001 12:00", -62'135'553'600'000},
        {"1812-09-07", -4'964'457'600'000},
    };
    // Each operation is added with --at, and its stored occurred_at must match exactly.
    for (const auto& [at, ms] : dates) {
        const Json op = json(
            {"op", "add", "--kind", "expense", "--account", card, "--amount", "1", "--at", at});
        EXPECT_EQ(op["occurred_at"], ms) << at;
    }
    // The --to day counts as a whole day, so 1969-12-31 covers 23:59:59.999 and all four
    // operations are found.
    const Json listed = json({"op", "list", "--from", "0001-01-01", "--to", "1969-12-31"});
    EXPECT_EQ(listed["items"].size(), dates.size());
    // Still refused: what no calendar has.
    const auto r = run({"op", "add", "--kind", "expense", "--account", card, "--amount", "1",
                        "--at", "1969-02-29"});
    // 1969 was not a leap year, so its 29 February is refused with exit 1.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Такой даты не бывает: «1969-02-29»\n");
}

TEST_F(ClearErrorsCli, BidirectionalControlsInNamesAreShownEscaped) {
    json({"book", "add", "Личная"});
    // U+202E (right-to-left override), U+2066 and U+2069 (an isolate), U+202A.
    const std::string name =
        "Счёт \xe2\x80\xae"
        "001\xe2\x81\xa6x\xe2\x81\xa9\xe2\x80\xaa!";
    json({"account", "add", name, "--currency", "RUB"});
    const auto human = run({"account", "list"});
    ASSERT_EQ(human.exitCode, 0) << human.err;
    EXPECT_NE(human.out.find("Счёт \\u202e001\\u2066x\\u2069\\u202a!"), std::string::npos)
        << human.out;
    for (const char* raw : {"\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x81\xa9", "\xe2\x80\xaa"}) {
        EXPECT_EQ(human.out.find(raw), std::string::npos);
    }
    // Their neighbours in that block pass as they are: an en dash, and the narrow no-break
    // space U+202F right after the overrides.
    json({"account", "add", "Вклад – 2\xe2\x80\xaf%", "--currency", "RUB"});
    EXPECT_NE(run({"account", "list"}).out.find("Вклад – 2\xe2\x80\xaf%"), std::string::npos);
}

TEST_F(ClearErrorsCli, ASeriesTooLargeForTheBookGetsTheUsualAmountMessage) {
    json({"book", "add", "ИП", "--kind", "business"});
    const std::string account = json({"account", "add", "Расчётный", "--currency", "RUB"})["id"];
    const std::string client = json({"counterparty", "add", "Ромашка"})["id"];
    // Builds a monthly plan series in the business book, first expected on 10.01.2027 and repeated
    // each month up to the given month.
    auto plan = [&](const std::string& amount, const std::string& until) {
        return std::vector<std::string>{"plan",
                                        "add",
                                        "--kind",
                                        "expense",
                                        "--amount",
                                        amount,
                                        "--account",
                                        account,
                                        "--counterparty",
                                        client,
                                        "--expected",
                                        "10.01.2027",
                                        "--monthly-until",
                                        until};
    };
    const std::string usual =
        "Сумма слишком велика: остатки и итоги книги вышли бы за пределы допустимого "
        "диапазона. Операция не сохранена.\n";
    // 30 plans of 4·10^15 ₽ each: each fits, the series does not.
    auto refused = run(plan("4 000 000 000 000 000", "2029-06"));
    // 4·10^15 ₽ is 4·10^17 minor units. The 30 months from January 2027 to June 2029 add up to
    // 1.2·10^19, past the 64-bit limit of about 9.2·10^18, so the whole series is refused and
    // nothing is stored.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, usual);
    EXPECT_TRUE(json({"plan", "list"})["items"].empty());

    // January 2027 to August 2028 gives 20 plans of 1,00 ₽. Each is stored as -100 minor units
    // because it is an expense.
    const Json series = json(plan("1,00", "2028-08"));
    ASSERT_EQ(series["plans"].size(), 20u);
    const std::string first = series["plans"][0]["id"];
    // 5·10^16 ₽ is 5·10^18 minor units, below the limit for one plan, but 20 of them make 10^20.
    // The series edit is refused, and every plan keeps -100.
    auto edited =
        run({"plan", "edit", first, "--scope", "series", "--amount", "50 000 000 000 000 000"});
    EXPECT_EQ(edited.exitCode, 1);
    EXPECT_EQ(edited.err, usual);
    for (const auto& p : json({"plan", "list"})["items"]) {
        EXPECT_EQ(p["amount_minor"], -100);
    }
}

// Only the rouble expense counts toward the budget, and the 30 USD expense in the same category is
// left out. Spent is 45 ₽ = 4 500 minor units, and remaining is 15 000 − 4 500 = 10 500.
TEST_F(ClearErrorsCli, ABudgetCountsOnlyTheSpendingInItsOwnCurrency) {
    json({"book", "add", "Личная"});
    const std::string roubles = json({"account", "add", "Карта", "--currency", "RUB"})["id"];
    const std::string dollars = json({"account", "add", "Доллары", "--currency", "USD"})["id"];
    const std::string hobby = json({"category", "add", "Хобби", "--kind", "expense"})["id"];
    const std::string budget = json({"budget", "add", "--category", hobby, "--limit", "150"})["id"];
    json({"op", "add", "--kind", "expense", "--account", roubles, "--amount", "45", "--category",
          hobby});
    json({"op", "add", "--kind", "expense", "--account", dollars, "--amount", "30", "--category",
          hobby});

    const Json list = json({"budget", "list"});
    ASSERT_EQ(list["items"].size(), 1u);
    EXPECT_EQ(list["items"][0]["spent_minor"], 4'500);
    EXPECT_EQ(list["items"][0]["remaining_minor"], 10'500);
    EXPECT_EQ(list["totals"]["spent_minor"], 4'500);
    EXPECT_EQ(json({"budget", "show", budget})["progress"]["spent_minor"], 4'500);
    const auto human = run({"budget", "list"});
    // The readable form gives spent over limit with comma decimals and the rouble sign.
    EXPECT_NE(human.out.find("45,00 ₽ / 150,00 ₽"), std::string::npos) << human.out;
}

}  // namespace
}  // namespace zorvik
