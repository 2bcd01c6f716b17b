// zorvik-cli attach add/list/remove, run as a separate process on a private home.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/hash.h"
#include "base/json.h"
#include "host/app_dirs.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

namespace fs = std::filesystem;
using test::runCli;

// Keeps separate temporary directories for the CLI home and for the source files. SetUp creates a
// book, two RUB accounts and a transfer, whose source and target operations provide two ids to
// attach to.
struct AttachCli : ::testing::Test {
    test::TempDir home;
    test::TempDir files;
    std::string bookId;
    std::string op1, op2;

    void SetUp() override {
        bookId = json({"book", "add", "Личная"})["id"];
        const std::string a =
            json({"account", "add", "Карта", "--currency", "RUB", "--book", bookId})["id"];
        const std::string b =
            json({"account", "add", "Наличные", "--currency", "RUB", "--book", bookId})["id"];
        // A transfer gives two operations to attach to.
        const Json t =
            json({"transfer", "add", "--book", bookId, "--from", a, "--to", b, "--amount", "10"});
        op1 = t["source"]["id"];
        op2 = t["target"]["id"];
    }

    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runCli(home.path(), all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }

    // Writes the bytes in binary mode into the files directory and returns the path to hand to the
    // CLI.
    std::string file(const std::string& name, const std::string& bytes) {
        const fs::path p = files.path() / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }

    // Stored attachment bytes live under the local data directory in attachments/<book id>. The
    // tests inspect that folder directly.
    fs::path bookFolder() {
        return host::resolveAppDirs(home.path()).localData / "attachments" / bookId;
    }

    // Counts entries in the book folder, returning zero when the folder was never created.
    std::size_t storedFiles() {
        if (!fs::exists(bookFolder())) {
            return 0;
        }
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(bookFolder())) {
            (void)e;
            ++n;
        }
        return n;
    }
};

TEST_F(AttachCli, OneFileUnderItsHashHoweverManyOperationsShareIt) {
    const std::string photo = file("чек.jpg", "JPEG receipt bytes");
    const Json first = json({"attach", "add", op1, photo});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["kind"], "image");
    EXPECT_EQ(first[0]["mime_type"], "image/jpeg");
    EXPECT_EQ(first[0]["original_filename"], "чек.jpg");
    // The recorded hash is the SHA-256 of the file content, so it can be compared with the test's
    // own digest.
    EXPECT_EQ(first[0]["sha256"], sha256Hex("JPEG receipt bytes"));
    const Json second = json({"attach", "add", op2, photo});
    // The same bytes attached to a second operation are stored only once, in a file named by their
    // SHA-256.
    EXPECT_EQ(storedFiles(), 1u);
    EXPECT_TRUE(fs::is_regular_file(bookFolder() / sha256Hex("JPEG receipt bytes")));

    const Json listed = json({"attach", "list", op1});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["display_name"], "чек.jpg");
    // The content is 18 bytes long, shown as "18 Б".
    EXPECT_EQ(listed[0]["size_text"], "18 Б");
    EXPECT_EQ(listed[0]["available_locally"], true);
    auto human = runCli(home.path(), {"attach", "list", op1});
    EXPECT_NE(human.out.find("Файл сохраняется только на этом устройстве."), std::string::npos);

    // The file goes with the last record that refers to it.
    json({"attach", "remove", first[0]["id"]});
    // The file stays after the first record is removed, because the second record still refers to
    // it.
    EXPECT_EQ(storedFiles(), 1u);
    json({"attach", "remove", second[0]["id"]});
    EXPECT_EQ(storedFiles(), 0u);
    EXPECT_TRUE(json({"attach", "list", op1}).empty());

    // Removing an attachment that is already gone fails with exit 1.
    EXPECT_EQ(runCli(home.path(), {"attach", "remove", first[0]["id"]}).exitCode, 1);
}

TEST_F(AttachCli, MoreThan25MiBIsRefusedAndNothingIsStored) {
    const fs::path big = files.path() / "scan.pdf";
    std::ofstream(big).put('x');
    // One byte over 25 MiB is refused before anything is written: no file is stored and no record
    // is created.
    fs::resize_file(big, 25 * 1024 * 1024 + 1);  // sparse: nothing is really written
    auto r = runCli(home.path(), {"attach", "add", op1, big.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Суммарный размер вложений превышает 25 МБ — выберите меньше файлов."),
              std::string::npos)
        << r.err;
    EXPECT_EQ(storedFiles(), 0u);
    EXPECT_TRUE(json({"attach", "list", op1}).empty());

    // Attaching to an unknown operation id is refused with exit 1 and a message naming the id.
    auto missingOp = runCli(home.path(), {"attach", "add", "no-such-op", file("a.pdf", "x")});
    EXPECT_EQ(missingOp.exitCode, 1);
    EXPECT_NE(missingOp.err.find("Транзакция no-such-op не найдена для прикрепления файла."),
              std::string::npos)
        << missingOp.err;
}

}  // namespace
}  // namespace zorvik
