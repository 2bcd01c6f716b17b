// zorvik-cli period and summary, run as a separate process on a private home in Moscow
// time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "insights/insights_test_support.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

using zorvik::test::runCli;

// Each test gets its own temporary home and a Moscow zone that holds for the test's whole life, so
// "--at" wall-clock times map to fixed instants.
struct InsightsCli : ::testing::Test {
    zorvik::test::TempDir home;
    insights::test::ScopedTimeZone zone{"Europe/Moscow"};

    // Prepends "--json" and expects exit 0. On failure it returns an empty Json instead of parsing
    // error output, and stderr is printed with the failed expectation.
    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runCli(home.path(), all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }
};

TEST_F(InsightsCli, PeriodPrintsEveryConsumersRangeAndBothLanguages) {
    // 16 March 2025 is a Sunday, so its week is week 11, which starts on Monday 10 March.
    Json week = json({"period", "week", "--at", "16.03.2025 14:30"});
    EXPECT_EQ(week["labels"]["ru"]["chip"], "11 неделя");
    EXPECT_EQ(week["labels"]["en"]["chip"], "Week 11");
    // Monday 10 March 00:00 in Moscow.
    EXPECT_EQ(week["ranges"]["operations"]["fromAt"], 1741554000000);
    // 1741554000000 ms is 21:00 UTC on 9 March, three hours before the UTC midnight.
    EXPECT_EQ(week["ranges"]["operations"]["from"], "2025-03-10T00:00:00");
    // One week in three forms: operations get an open end, the donut gets the next midnight (17
    // March) as an exclusive end, and the date form gets the inclusive last day (16 March).
    EXPECT_TRUE(week["ranges"]["operations"]["toAt"].is_null());
    EXPECT_EQ(week["ranges"]["donut"]["to"], "2025-03-17T00:00:00");
    EXPECT_EQ(week["ranges"]["dateForm"]["to"], "2025-03-16");

    // "--at" also accepts the ISO form.
    Json month = json({"period", "this-month", "--at", "2025-03-16T14:30"});
    EXPECT_EQ(month["labels"]["ru"]["chip"], "Март");
    EXPECT_EQ(month["labels"]["ru"]["donut"], "март");
    EXPECT_EQ(month["labels"]["ru"]["customSummary"], "1–31 марта · 31 день");

    // A start after the end still exits 0, because json() asserts it, and gets the generic custom
    // chip.
    Json backwards = json(
        {"period", "custom", "--at", "16.03.2025", "--from", "2025-03-05", "--to", "2025-03-03"});
    EXPECT_EQ(backwards["labels"]["ru"]["chip"], "произвольно");

    // 30 February is no real date: exit 1, and the message shows the expected format.
    auto bad = runCli(home.path(), {"period", "custom", "--from", "2025-02-30"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("ГГГГ-ММ-ДД"), std::string::npos) << bad.err;
    // An unknown period name exits with 2, not 1.
    EXPECT_EQ(runCli(home.path(), {"period", "fortnight"}).exitCode, 2);

    // Without "--json" the text output carries both the Russian and the English quarter name.
    auto text = runCli(home.path(), {"period", "quarter", "--at", "16.03.2025"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("I квартал / Q1"), std::string::npos) << text.out;
}

TEST_F(InsightsCli, SummaryOfTheCurrentBook) {
    json({"book", "add", "Личная"});
    std::string card = json({"account", "add", "Карта", "--currency", "RUB"})["id"];
    std::string food = json({"category", "add", "Продукты", "--kind", "expense"})["id"];
    json({"op", "add", "--kind", "income", "--account", card, "--amount", "50 000", "--at",
          "05.03.2025 10:00"});
    // 01:00 in Moscow on 1 March is 22:00 UTC on 28 February, yet the flow below counts it on 1
    // March.
    json({"op", "add", "--kind", "expense", "--account", card, "--amount", "1 250,50", "--at",
          "01.03.2025 01:00", "--category", food, "--description", "рынок"});

    Json s = json({"summary", "--at", "16.03.2025 09:00", "--flow", "month"});
    EXPECT_EQ(s["greeting"], "Доброе утро");
    // 50 000 − 1 250,50 = 48 749,50, shown whole as "48 750 ₽"; the free share 48 749,50 / 50 000
    // = 97,499% shows as "97%".
    EXPECT_EQ(s["hero"]["balance"], "48 750 ₽");
    EXPECT_EQ(s["hero"]["freeShare"], "97%");
    // There are no February operations, so the change against February is a dash.
    EXPECT_EQ(s["kpis"][1]["hint"], "—% к февралю");
    EXPECT_EQ(s["kpis"][3]["hint"], "97% дохода");
    // Thirty daily buckets with index 14 on 1 March run from 15 February to 16 March.
    EXPECT_EQ(s["flow"]["buckets"].size(), 30u);
    EXPECT_EQ(s["flow"]["buckets"][14]["label"], "1 марта");
    EXPECT_EQ(s["flow"]["buckets"][14]["expense"], 125050);
    EXPECT_EQ(s["donut"]["segments"][0]["name"], "Продукты");
    EXPECT_EQ(s["donut"]["segments"][0]["pct"], 100);
    // Recent operations are grouped under day headers, newest day first: Wednesday 5 March, then 1
    // March.
    EXPECT_EQ(s["recent"][0]["header"], "ср, 5 марта");
    EXPECT_EQ(s["recent"][1]["operations"][0]["subtitle"], "рынок");

    // A one-day custom donut covers only the 1 March expense; no "--flow" is given here, and six
    // buckets are expected.
    Json en = json({"summary", "--at", "16.03.2025 09:00", "--lang", "en", "--donut", "custom",
                    "--from", "2025-03-01", "--to", "2025-03-01"});
    EXPECT_EQ(en["greeting"], "Good morning");
    EXPECT_EQ(en["donut"]["subLabel"], "March 1");
    EXPECT_EQ(en["donut"]["totalMinor"], 125050);
    EXPECT_EQ(en["flow"]["buckets"].size(), 6u);

    // 20:00 gives the evening greeting; the text form lists each category with amount and share.
    auto text = runCli(home.path(), {"summary", "--at", "16.03.2025 20:00"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("Добрый вечер"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Продукты: 1 250,50 ₽ (100%)"), std::string::npos)
        << text.out;
}

}  // namespace
}  // namespace zorvik
