/*
 * Tests the FileAccess gate, which confines file operations to the folders from resolveAppDirs
 * plus files the user picked. SetUp builds a fresh rooted home under a TempDir, creates only
 * localData and log, and adds an outside folder holding secret.txt that no test may reach.
 * Operations go through access_, and denial catches a FileAccessError and returns its text.
 * refused then tells a policy refusal from an ordinary I/O failure by the message prefix. Tests
 * end by reading the disk directly to show nothing outside changed.
 */
#include "host/file_access.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "support/test_support.h"

namespace zorvik::host {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

class FileAccessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The home lives under the temp folder, so every root resolveAppDirs derives is private to
        // this test. Tests that need config or cache create those folders through access_ first.
        dirs_ = resolveAppDirs(tmp_.path() / "home");
        fs::create_directories(dirs_.localData);
        fs::create_directories(dirs_.log);
        outside_ = tmp_.path() / "outside";
        fs::create_directories(outside_);
        // The temporary ofstream is closed at the end of the statement, so the file already holds
        // "secret" when a test starts.
        std::ofstream(outside_ / "secret.txt") << "secret";
        // access_ is an optional so FileAccess can be built only after dirs_ is filled and its
        // folders exist.
        access_.emplace(dirs_);
    }

    // Runs op and returns the FileAccessError message, or "(allowed)" if nothing was thrown. Other
    // exception types pass through and fail the test.
    std::string denial(const std::function<void()>& op) {
        try {
            op();
        } catch (const FileAccessError& e) {
            return e.what();
        }
        return "(allowed)";
    }

    TempDir tmp_;
    AppDirs dirs_;
    fs::path outside_;
    std::optional<FileAccess> access_;
};

// A refusal, as opposed to an operation that was tried and failed.
bool refused(const std::string& message) {
    // rfind at position 0 matches only at the start, so this is a prefix test. A message such as
    // "failed to remove ..." from an attempted operation does not count as a refusal.
    return message.rfind("access denied: ", 0) == 0 ||
           message.rfind("path must be absolute: ", 0) == 0 ||
           message.rfind("refusing to ", 0) == 0;
}

TEST_F(FileAccessTest, ReadsAndWritesWholeFilesInItsFolders) {
    auto file = dirs_.localData / "attachments" / "b1" / "receipt.bin";
    access_->createDir(file.parent_path());
    std::vector<std::uint8_t> bytes{0, 1, 2, 255, 0, 10};
    // The bytes include 0 and 255, so the round trip shows binary content comes back unaltered
    // rather than cut at a NUL.
    access_->writeBytes(file, bytes);
    EXPECT_EQ(access_->readBytes(file), bytes);

    auto text = dirs_.config / "view.json";
    access_->createDir(dirs_.config);
    access_->writeText(text, "{\"a\":1}");
    ::chmod(text.c_str(), 0600);
    // This rewrite replaces a file whose mode was set to 0600 by hand. The stat below checks that
    // the new content kept that mode.
    access_->writeText(text, "{\"a\":2}");
    EXPECT_EQ(access_->readText(text), "{\"a\":2}");
    struct stat info {};
    ::stat(text.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a rewrite keeps the file's permissions";
    // The temporary file of the rewrite is gone.
    auto entries = access_->listDir(dirs_.config);
    // Exactly one entry shows the rewrite left no temporary file beside view.json.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "view.json");
    EXPECT_TRUE(entries[0].isFile);
}

TEST_F(FileAccessTest, EveryOperationWorksInsideTheFolders) {
    auto a = dirs_.log / "a.txt";
    auto b = dirs_.log / "b.txt";
    access_->writeText(a, "0123456789");
    EXPECT_TRUE(access_->exists(a));
    access_->copy(a, b);
    // Truncating the 10-byte copy to 4 bytes leaves "0123" and does not touch a, which the final
    // listing relies on.
    access_->truncate(b, 4);
    EXPECT_EQ(access_->readText(b), "0123");
    access_->rename(b, dirs_.log / "c.txt");
    EXPECT_FALSE(access_->exists(b));
    access_->remove(dirs_.log / "c.txt");
    access_->createDir(dirs_.log / "x" / "y");
    access_->writeText(dirs_.log / "x" / "y" / "z.txt", "z");
    // true asks for a recursive remove, needed because x still holds y/z.txt.
    access_->remove(dirs_.log / "x", true);
    auto names = access_->listDir(dirs_.log);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].name, "a.txt");
    // A missing path inside the folders is tried rather than refused, so the message carries the
    // OS error text and not an access denial.
    EXPECT_EQ(
        denial([&] { access_->remove(dirs_.log / "missing"); }),
        "failed to remove \"" + (dirs_.log / "missing").string() + "\": No such file or directory");
}

TEST_F(FileAccessTest, PathsOutsideAreRefused) {
    // These links sit inside localData but point outside, so they must be judged by their target,
    // not by where they appear to live.
    fs::create_symlink(outside_ / "secret.txt", dirs_.localData / "link.txt");
    fs::create_directory_symlink(outside_, dirs_.localData / "linkdir");
    fs::create_directories(tmp_.path() / "home" / "data-evil");
    // The entries escape in different ways: a direct outside path, .. segments, a file link, a
    // folder link to an existing and to a not-yet-existing file, a sibling whose name only starts
    // like a root, the common parent, and a relative path.
    const fs::path refusedPaths[] = {
        outside_ / "secret.txt",
        dirs_.localData / ".." / ".." / "outside" / "secret.txt",
        dirs_.localData / "link.txt",
        dirs_.localData / "linkdir" / "secret.txt",
        dirs_.localData / "linkdir" / "new.txt",
        tmp_.path() / "home" / "data-evil" / "x",  // shares the root's name as a prefix
        tmp_.path() / "home",                      // the parent of all roots
        "relative/path.txt",
    };
    // A readable source inside log makes sure the copy-outward case can fail only because of its
    // destination.
    access_->writeText(dirs_.log / "source.txt", "source");
    for (const auto& p : refusedPaths) {
        SCOPED_TRACE(p.string());
        EXPECT_TRUE(refused(denial([&] { access_->readText(p); })));
        EXPECT_TRUE(refused(denial([&] { access_->writeText(p, "overwritten"); })));
        // Even exists is refused, so its answer cannot reveal whether an outside file is there.
        EXPECT_TRUE(refused(denial([&] { access_->exists(p); })));
        EXPECT_TRUE(refused(denial([&] { access_->truncate(p, 0); })));
        EXPECT_TRUE(refused(denial([&] { access_->copy(p, dirs_.log / "copy.txt"); })));
        EXPECT_TRUE(refused(denial([&] { access_->copy(dirs_.log / "source.txt", p); })));
    }
    // After every attempt, the outside file still holds its text, and new.txt was not created
    // through the folder link.
    EXPECT_EQ(test::readFile(outside_ / "secret.txt"), "secret");
    EXPECT_FALSE(fs::exists(outside_ / "new.txt"));
    // The full message quotes the path and names both allowed sources.
    EXPECT_EQ(denial([&] { access_->readText(outside_ / "secret.txt"); }),
              "access denied: \"" + (outside_ / "secret.txt").string() +
                  "\" is outside the program's folders and the files you picked");
}

TEST_F(FileAccessTest, MovingAndRemovingCannotReachOutside) {
    access_->writeText(dirs_.log / "mine.txt", "mine");
    EXPECT_TRUE(
        refused(denial([&] { access_->rename(dirs_.log / "mine.txt", outside_ / "stolen.txt"); })));
    EXPECT_TRUE(
        refused(denial([&] { access_->rename(outside_ / "secret.txt", dirs_.log / "got.txt"); })));
    EXPECT_TRUE(refused(denial([&] { access_->remove(outside_, true); })));
    // A root itself cannot be removed, even without the recursive flag, and neither can it be
    // reached again through "..".
    EXPECT_TRUE(refused(denial([&] { access_->remove(dirs_.log); })));
    EXPECT_TRUE(refused(denial([&] { access_->remove(dirs_.log / ".." / "logs", true); })));
    EXPECT_TRUE(fs::exists(dirs_.log / "mine.txt"));
    EXPECT_TRUE(fs::exists(outside_ / "secret.txt"));

    // Removing a link that points outside removes the link, never its target.
    fs::create_directory_symlink(outside_, dirs_.log / "linkdir");
    // The link lies inside log, so removing it is allowed. The checks that follow show that only
    // the link went away.
    access_->remove(dirs_.log / "linkdir", true);
    EXPECT_FALSE(fs::exists(dirs_.log / "linkdir"));
    EXPECT_EQ(test::readFile(outside_ / "secret.txt"), "secret");
}

TEST_F(FileAccessTest, PickedFilesAreAllowedOneByOne) {
    auto picked = outside_ / "statement.csv";
    std::ofstream(picked) << "date;sum";
    // allowPicked opens this one file only; its sibling secret.txt stays refused below.
    access_->allowPicked(picked);
    EXPECT_EQ(access_->readText(picked), "date;sum");
    access_->createDir(dirs_.cache);
    // A picked file may serve as a copy source into the program's own folders.
    access_->copy(picked, dirs_.cache / "import.csv");
    EXPECT_TRUE(refused(denial([&] { access_->readText(outside_ / "secret.txt"); })));

    // A save dialog picks a file that does not exist yet.
    auto exportFile = outside_ / "export.xlsx";
    // Allowing a path that does not exist yet lets the write that follows create it.
    access_->allowPicked(exportFile);
    access_->writeText(exportFile, "PK");
    EXPECT_EQ(test::readFile(exportFile), "PK");

    // A picked folder opens everything below it.
    auto folder = tmp_.path() / "backups";
    fs::create_directories(folder / "2024");
    // true extends the pick to the whole tree below backups, so a file in the 2024 subfolder can
    // be written.
    access_->allowPicked(folder, true);
    access_->writeText(folder / "2024" / "b.zip", "z");
    EXPECT_EQ(access_->listDir(folder).size(), 1u);
    // Climbing out of the picked folder with ".." is still refused, so the pick is judged against
    // the resolved path.
    EXPECT_TRUE(
        refused(denial([&] { access_->readText(folder / ".." / "outside" / "secret.txt"); })));
}

}  // namespace
}  // namespace zorvik::host
