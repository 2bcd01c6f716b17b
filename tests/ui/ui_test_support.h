// A desktop program in a test: a private home, the main window with the application
// root, and bounded waits for what the background worker posts back.
#pragma once

#include <QMainWindow>
#include <QTest>
#include <memory>
#include <string>

#include "appcore/boot.h"
#include "appcore/first_book.h"
#include "host/app_dirs.h"
#include "support/test_support.h"
#include "ui/shell/app_root.h"
#include "ui/shell/shell_view.h"

namespace zorvik::test {

// Waits until `ready` holds, processing events; false after a generous bound.
template <typename Ready>
bool waitFor(Ready ready) {
    return QTest::qWaitFor(ready, 30000);
}

// Types `text` into `widget` as key presses carrying the characters; unlike
// QTest::keyClicks it also types letters outside ASCII (Cyrillic).
void typeText(QWidget* widget, const QString& text);

// Answers the next modal question box by clicking its button reading `answer` (the box
// runs its own event loop, so the click comes from a timer on `owner`); the box's text is
// kept in `question` when one is given.
void answerNextQuestion(QObject* owner, const QString& answer, QString* question = nullptr);

class DesktopHome {
  public:
    DesktopHome();
    explicit DesktopHome(const std::filesystem::path& root);
    ~DesktopHome();

    const host::AppDirs& dirs() const { return dirs_; }
    // The core's store on this home, outside any window (seeding, checking).
    std::shared_ptr<db::Store> openStore() const;
    // The same without the schema check, for writing a version another program left.
    std::shared_ptr<db::Store> openStoreUnchecked() const;
    // Creates a book through the core, as the first run would.
    std::string seedBook(const appcore::FirstBook& book) const;

    // Starts (or restarts) the window and boots it; waits for the boot to end.
    ui::AppRoot& start();
    void stop();
    ui::AppRoot& root() { return *root_; }
    QMainWindow& window() { return *window_; }
    ui::ShellView& shell();

  private:
    std::unique_ptr<TempDir> temp_;
    host::AppDirs dirs_;
    std::unique_ptr<QMainWindow> window_;
    ui::AppRoot* root_ = nullptr;
};

}  // namespace zorvik::test
