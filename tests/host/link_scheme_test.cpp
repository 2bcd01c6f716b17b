/*
 * Tests registering the program as the handler of its own URL scheme. linkSchemeTarget chooses the
 * applications folder and the environment. registerLinkScheme writes the desktop entry there and
 * runs the given xdg-mime to make it the default. linkSchemeDesktopEntry builds the entry text. A
 * recorder script stands in for xdg-mime, so tests can read the exact arguments it received.
 */
#include "host/link_scheme.h"

#include <gtest/gtest.h>

#include <fstream>

#include "host/host_test_util.h"
#include "host/spawn.h"

namespace zorvik::host {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

// Returns the LinkSchemeError text, or "(no error)"; any other exception fails the test.
std::string errorOf(const std::function<void()>& op) {
    try {
        op();
    } catch (const LinkSchemeError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(LinkScheme, WritesTheEntryAndMakesItTheDefault) {
    TempDir tmp;
    auto dirs = resolveAppDirs(tmp.path() / "home");
    // true asks for the rooted target, which places the entry under the rooted home's data folder.
    auto target = linkSchemeTarget(dirs, true);
    EXPECT_EQ(target.applicationsDir, dirs.data / "applications");

    auto record = tmp.path() / "xdg-mime.out";
    // The recorder also appends XDG_CONFIG_HOME, showing which config folder the registration
    // pointed xdg-mime at.
    auto fakeXdgMime = test::writeRecorder(tmp.path(), record, 0, "XDG_CONFIG_HOME");
    auto file = registerLinkScheme("/opt/zorvik/bin/zorvik", target, fakeXdgMime.string());

    EXPECT_EQ(file, target.applicationsDir / "app.zorvik.ledger-url-handler.desktop");
    EXPECT_EQ(test::readFile(file),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=zorvik\n"
              "Exec=\"/opt/zorvik/bin/zorvik\" %u\n"
              "Terminal=false\n"
              "NoDisplay=true\n"
              "MimeType=x-scheme-handler/zorvik;\n");
    // xdg-mime gets the entry's name and the scheme, and the rooted home's config
    // folder instead of the user's.
    EXPECT_EQ(test::splitNul(test::readFile(record)),
              (std::vector<std::string>{"default", "app.zorvik.ledger-url-handler.desktop",
                                        "x-scheme-handler/zorvik", dirs.config.string()}));

    // The next start from elsewhere rewrites the entry.
    registerLinkScheme("/home/anna/apps/zorvik", target, fakeXdgMime.string());
    // Registering again replaces the Exec line with the new executable path.
    EXPECT_NE(test::readFile(file).find("Exec=\"/home/anna/apps/zorvik\" %u\n"), std::string::npos);
}

TEST(LinkScheme, ExecLineSurvivesAwkwardPaths) {
    auto entry = linkSchemeDesktopEntry("/opt/my apps/a$b%c\\d\"e/zorvik");
    // Tracing the input: spaces stay inside the quotes, $ becomes \\$, one backslash becomes four,
    // the quote becomes \\", and % becomes %%.
    EXPECT_NE(entry.find("Exec=\"/opt/my apps/a\\\\$b%%c\\\\\\\\d\\\\\"e/zorvik\" %u\n"),
              std::string::npos)
        << entry;
    // A newline in the path is rejected, since it would start a new line in the entry, such as a
    // second Exec key.
    EXPECT_NE(errorOf([] { linkSchemeDesktopEntry("/opt/a\nExec=evil"); }), "(no error)");
}

TEST(LinkScheme, RealXdgMimeStaysInsideTheRootedHome) {
    // This test runs against a real xdg-mime only when one is found.
    if (!findExecutable("xdg-mime")) {
        GTEST_SKIP() << "xdg-mime is not installed";
    }
    TempDir tmp;
    auto dirs = resolveAppDirs(tmp.path() / "home");
    registerLinkScheme("/opt/zorvik/bin/zorvik", linkSchemeTarget(dirs, true));
    // The rooted registration must write mimeapps.list under the rooted config folder.
    auto list = test::readFile(dirs.config / "mimeapps.list");
    EXPECT_NE(list.find("x-scheme-handler/zorvik=app.zorvik.ledger-url-handler.desktop"),
              std::string::npos)
        << list;
}

TEST(LinkScheme, FailuresAreReported) {
    TempDir tmp;
    auto dirs = resolveAppDirs(tmp.path() / "home");
    auto target = linkSchemeTarget(dirs, true);
    auto failing = test::writeRecorder(tmp.path(), tmp.path() / "rec", 3);
    // A nonzero exit from xdg-mime becomes an error that carries its status.
    EXPECT_EQ(errorOf([&] { registerLinkScheme("/opt/zorvik", target, failing.string()); }),
              "xdg-mime exited with status 3");
    // Without xdg-mime the entry alone is written.
    EXPECT_EQ(errorOf([&] { registerLinkScheme("/opt/zorvik", target, "no-such-xdg-mime-tool"); }),
              "(no error)");

    fs::create_directories(dirs.data);
    fs::remove_all(target.applicationsDir);
    // A plain file where the applications folder belongs makes folder creation fail, and the
    // message starts with that folder's path.
    std::ofstream(target.applicationsDir) << "not a folder";
    std::string error =
        errorOf([&] { registerLinkScheme("/opt/zorvik", target, failing.string()); });
    EXPECT_EQ(error.rfind("cannot create " + target.applicationsDir.string(), 0), 0u) << error;
    // A relative executable path is reported as an error as well.
    EXPECT_NE(errorOf([&] { registerLinkScheme("zorvik", target, failing.string()); }),
              "(no error)");
}

TEST(LinkScheme, UserTargetFollowsXdgDataHome) {
    TempDir tmp;
    // ScopedEnv restores XDG_DATA_HOME when the test ends.
    test::ScopedEnv dataHome("XDG_DATA_HOME", (tmp.path() / "share").string());
    auto target = linkSchemeTarget(resolveAppDirs(tmp.path() / "home"), false);
    EXPECT_EQ(target.applicationsDir, tmp.path() / "share" / "applications");
    // The user target passes no extra environment to xdg-mime.
    EXPECT_TRUE(target.env.empty());
}

}  // namespace
}  // namespace zorvik::host
