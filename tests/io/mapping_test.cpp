/*
 * Tests the text-to-value rules of the universal import path. Amount strings become minor units,
 * date strings become millisecond instants in the local zone, and header names become column
 * roles. The date tests pin TZ with ZoneGuard so the local day does not depend on the machine. The
 * statement test follows data through readImportTable, autoMapping, previewRows and
 * universalImportRows, checking that rows with a status or an unreadable date are skipped with
 * their reasons.
 */
#include "io/import_mapping.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "io/io_test_support.h"
#include "io/universal_import.h"

namespace zorvik::io {
namespace {

// Pins TZ for the test and restores it afterwards.
class ZoneGuard {
  public:
    // Saves TZ if it is set, then sets the new zone. tzset makes the C library reread TZ before
    // later local-time calls.
    explicit ZoneGuard(const char* tz) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ZoneGuard() {
        // If no old value was saved (TZ unset or empty), TZ is unset. Otherwise the old value is
        // restored.
        if (old_.empty()) {
            ::unsetenv("TZ");
        } else {
            ::setenv("TZ", old_.c_str(), 1);
        }
        ::tzset();
    }

  private:
    std::string old_;
};

TEST(AmountText, StatementForms) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> minor;
    };
    // Each case is a text and its expected minor units, or nullopt where parsing must fail. "1
    // 234,567" shows a third fraction digit is cut, not rounded. A leading currency sign is
    // accepted but a trailing currency word is not. "92233720368547758,07" is exactly INT64_MAX in
    // minor units.
    const std::vector<Case> cases{
        {"1.234,56", 123456},
        {"1,234.56", 123456},
        {"1 234,567", 123456},  // the fraction is cut
        {"12,5 руб.", std::nullopt},
        {"₽ -500", -50000},
        {"1\u00a0234,50", 123450},    // NBSP
        {"25\u202f000,00", 2500000},  // NNBSP
        {"-,01", -1},
        {"+1 500,00", 150000},
        {"\u2212"
         "42",
         -4200},  // minus sign
        {"92233720368547758,07", INT64_MAX},
        {"92233720368547758,08", std::nullopt},  // past int64: refused, never wrapped
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1.2.3", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto a = parseAmountText(c.text);
        if (!c.minor) {
            EXPECT_FALSE(a) << c.text;
        } else {
            ASSERT_TRUE(a) << c.text;
            EXPECT_EQ(a->minor, *c.minor) << c.text;
        }
    }
    // Zero parses with sign 0, distinct from the negative and positive signs.
    EXPECT_EQ(parseAmountText("0,00")->sign, 0);
}

TEST(DateText, LocalDaysOffsetsAndImpossibleDays) {
    ZoneGuard zone("Asia/Vladivostok");  // UTC+10: a UTC-midnight reading shifts the day
    // A plain date is expected to resolve to local noon, so the day survives a shift of up to 12
    // hours either way.
    const auto day = [](int y, int m, int d) { return localInstant(y, m, d, 12, 0, 0); };
    EXPECT_EQ(parseDateText("2024-03-01"), day(2024, 3, 1));
    EXPECT_EQ(parseDateText("01.03.2024"), day(2024, 3, 1));
    EXPECT_EQ(parseDateText("15/03/24"), day(2024, 3, 15));
    // Two-digit years pivot between 69 and 70: 69 reads as 2069 and 70 as 1970.
    EXPECT_EQ(parseDateText("01.02.69"), day(2069, 2, 1));
    EXPECT_EQ(parseDateText("01.02.70"), day(1970, 2, 1));
    EXPECT_EQ(parseDateText("31.05.17 14:02"), localInstant(2017, 5, 31, 14, 2, 0));
    // An ISO time with an offset is that instant wherever it is read.
    EXPECT_EQ(parseDateText("2024-03-01T10:00:00+03:00"), 1709276400000);
    EXPECT_EQ(parseDateText("2024-03-01T07:00:00Z"), 1709276400000);
    // Impossible days, months and hours, words and empty text all give no value. 29.02.2024 passes
    // because 2024 is a leap year, while 29.02.2023 fails.
    for (const char* bad : {"31.02.2024", "31.04.2024", "29.02.2023", "2023-02-29", "32.01.2024",
                            "01.13.2024", "2024-03-01 25:00", "вчера", ""}) {
        EXPECT_FALSE(parseDateText(bad)) << bad;
    }
    EXPECT_TRUE(parseDateText("29.02.2024"));
}

TEST(DateText, TheLocalDayStaysInEveryZone) {
    // Zones from UTC-8 to UTC+14. Read back with localtime, the instant for 2024-03-01 is still
    // day 1 of March (tm_mon is 0-based, so 2).
    for (const char* tz : {"America/Los_Angeles", "UTC", "Europe/Moscow", "Pacific/Kiritimati"}) {
        ZoneGuard zone(tz);
        const auto at = parseDateText("2024-03-01");
        ASSERT_TRUE(at);
        const std::time_t seconds = *at / 1000;
        std::tm local{};
        localtime_r(&seconds, &local);
        EXPECT_EQ(local.tm_mday, 1) << tz;
        EXPECT_EQ(local.tm_mon, 2) << tz;
    }
}

TEST(ColumnRoles, AutomaticRolesOfStatementHeaders) {
    const std::vector<std::string> headers{"Дата операции", "Дата обработки", "Тип карты",
                                           "Номер карты",   "Описание",       "Приход",
                                           "Расход",        "Статус",         ""};
    // Only recognised headers get a role. Headers that are not recognised, and the empty one, are
    // absent from the map, which count() checks.
    const ColumnMapping m = autoMapping(headers);
    EXPECT_EQ(m.at(0), "date");
    EXPECT_FALSE(m.count(1));  // the processing date is not the operation's day
    EXPECT_FALSE(m.count(2));  // a card's type or number names no account
    EXPECT_FALSE(m.count(3));
    EXPECT_EQ(m.at(4), "description");
    EXPECT_EQ(m.at(5), "amount-credit");
    EXPECT_EQ(m.at(6), "amount-debit");
    EXPECT_EQ(m.at(7), "status");
    EXPECT_FALSE(m.count(8));
    // A header is judged as a whole. Счёт назначения maps to description even though it contains
    // the word for account, while a bare Карта is an account and Получатель a counterparty.
    EXPECT_EQ(autoRoleOf("Счёт назначения"), "description");
    EXPECT_EQ(autoRoleOf("Карта"), "account");
    EXPECT_EQ(autoRoleOf("Получатель"), "counterparty");
}

TEST(UniversalPath, BankStatementWithPreambleStatusesAndTwoDigitYears) {
    // The fixture has lines before its header. The first header read is the operation-date column,
    // so the preamble was skipped.
    ReadTable read = readImportTable(test::fixture("statement_preamble.csv"), "vypiska.csv");
    ASSERT_EQ(read.table.headers.front(), "Дата операции");
    const auto preview = previewRows(read.table, autoMapping(read.table.headers));
    ASSERT_EQ(preview.size(), 4u);
    // Row 0 is an expense of 1234.50, with its time of day kept. Row 2 is skipped by its status,
    // and row 3 carries the error for an unreadable date.
    EXPECT_EQ(preview[0].amountMinor, -123450);
    EXPECT_EQ(preview[0].date, localInstant(2017, 5, 31, 14, 2, 0));
    EXPECT_EQ(preview[0].description, "Пятёрочка");
    EXPECT_EQ(preview[1].amountMinor, 25000);
    EXPECT_TRUE(preview[2].skippedStatus);
    EXPECT_EQ(preview[3].error, "Не распознано: дата");
    // Turns previews into import rows for account "acc". Good previews carry a transaction, and
    // the status and date problems become skip reasons.
    const auto rows = universalImportRows(preview, std::string("acc"));
    EXPECT_TRUE(rows[0].tx && rows[1].tx);
    EXPECT_EQ(rows[2].reason, SkipReason::NotCarriedOut);
    EXPECT_EQ(rows[3].reason, SkipReason::NoDate);
}

TEST(UniversalPath, TransferRowsAndCategoryPaths) {
    ColumnMapping m{
        {0, "date"}, {1, "amount"}, {2, "account"}, {3, "account-target"}, {4, "category"}};
    // A row is a transfer only when account and target are both set and differ beyond letter case.
    // With only a target, that target becomes the row's account.
    auto p = previewRow({"2024-01-01", "-100", "Карта", "карта", "Еда > Кафе"}, m, ";");
    EXPECT_FALSE(p.isTransfer);  // names that differ only in case are one account
    p = previewRow({"2024-01-01", "-100", "", "Наличные", ""}, m, ";");
    EXPECT_FALSE(p.isTransfer);
    EXPECT_EQ(p.accountName, "Наличные");
    p = previewRow({"2024-01-01", "-100", "Карта", "Наличные", ""}, m, ";");
    EXPECT_TRUE(p.isTransfer);
    // Category paths split on ">", "/" and ":", with the spaces around each separator dropped.
    EXPECT_EQ(splitCategoryPath("Еда > Кафе"), (std::vector<std::string>{"Еда", "Кафе"}));
    EXPECT_EQ(splitCategoryPath("Дом/Ремонт:Краска"),
              (std::vector<std::string>{"Дом", "Ремонт", "Краска"}));
}

}  // namespace
}  // namespace zorvik::io
