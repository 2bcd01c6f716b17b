/*
 * Tests that URLs lose their query and fragment, both in redactUrlsInText and in lines written to
 * the log file, and that debug lines stay out of the file.
 */
#include <gtest/gtest.h>

#include "host/log.h"
#include "support/test_support.h"

namespace zorvik::host {
namespace {

TEST(Log, UrlsLoseQueryAndFragmentWhereverTheyStand) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"zorvik://oauth/return?code=SECRET", "zorvik://oauth/return"},
        {"emitting for https://a.example/p#access_token=T done", "emitting for https://a.example/p done"},
        {"argv[1]=zorvik://x?a='b&code=SECRET' tail", "argv[1]=zorvik://x tail"},
        {"'https://a.example/x' quoted", "'https://a.example/x' quoted"},
        {"no links here: a?b#c", "no links here: a?b#c"},
        {"://odd ?x", "://odd ?x"},
    };
    for (const auto& [in, out] : cases) {
        // A query with quotes is cut through its closing quote, while a quote right after a URL
        // with no query stays. Text with ? or # but no "://", or with "://" and no scheme, is left
        // as it is.
        EXPECT_EQ(redactUrlsInText(in), out) << in;
    }
}

TEST(Log, WritesInfoAndAboveToTheLogFile) {
    test::TempDir dir;
    initLogging(dir.path(), false);
    logDebug("[zorvik] hidden detail");
    logInfo("[zorvik] opened https://a.example/?token=1");
    // flushLog writes buffered lines to disk so the file can be read back.
    flushLog();
    const std::string text = test::readFile(dir.path() / kLogFileName);
    EXPECT_NE(text.find("[info] [zorvik] opened https://a.example/\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("hidden detail"), std::string::npos);
    // Neither the debug line nor the query's token reaches the file.
    EXPECT_EQ(text.find("token"), std::string::npos);
}

}  // namespace
}  // namespace zorvik::host
