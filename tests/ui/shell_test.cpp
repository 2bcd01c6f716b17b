// The shell of an open book: shortcuts, the command palette, the banner, the drawer
// host, refreshes after writes and the text context menu.
#include <gtest/gtest.h>

#include <atomic>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThread>

#include "ledger/account.h"
#include "ui/drawers/account/account_drawer.h"
#include "ui/screens/accounts/accounts_screen.h"
#include "ui/shell/drawer_host.h"
#include "ui/shell/notice_banner.h"
#include "ui/shell/palette_view.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/text_context_menu.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

// A drawer standing in for the operation drawer, which is not built yet: N opens it.
class ProbeDrawer : public Drawer {
  public:
    using Drawer::Drawer;
    // The title the drawer host shows for this drawer.
    QString title() const override { return "probe"; }
    // Counts submit() calls, so a test can see whether a submit reached this drawer.
    void submit() override { ++submitted; }
    int submitted = 0;
};

// Each test runs on two seeded books, with the first set as the current book before start(). The
// "new-tx" drawer kind is registered to build a ProbeDrawer.
struct Shell : ::testing::Test {
    void SetUp() override {
        i18n::setLanguage(i18n::Language::Ru);
        // The factory ignores the ShellApi and the arguments and parents the new drawer to the
        // given widget.
        Registry::instance().addDrawer({"new-tx", [](ShellApi&, const DrawerArgs&, QWidget* p) {
                                            return static_cast<Drawer*>(new ProbeDrawer(p));
                                        }});
        appcore::FirstBook book;
        book.name = "Дом";
        bookId = home.seedBook(book);
        book.name = "Дача";
        otherId = home.seedBook(book);
        {
            auto store = home.openStore();
            // The current book is set before start(), so the shell opens on bookId. The
            // book-switch and palette-order tests rely on otherId not being open.
            ledger::setCurrentBookId(store->db(), bookId);
        }
        home.start();
        ASSERT_EQ(home.root().status(), appcore::BootStatus::Ready);
    }

    ShellView& shell() { return home.shell(); }
    QWidget* focus() { return QApplication::focusWidget(); }

    // Navigates to accounts and focuses its search field. processEvents lets the focus change
    // settle before callers compare it with QApplication::focusWidget().
    QLineEdit* openAccountsSearch() {
        shell().navigate("accounts");
        auto* screen = static_cast<AccountsScreen*>(shell().screenWidget("accounts"));
        // The static_cast requires the accounts screen's search field to be a QLineEdit.
        auto* search = static_cast<QLineEdit*>(screen->searchField());
        search->setFocus();
        QApplication::processEvents();
        return search;
    }

    test::DesktopHome home;
    std::string bookId;
    std::string otherId;
};

TEST_F(Shell, NWhileTypingInASearchFieldOnlyTypes) {
    QLineEdit* search = openAccountsSearch();
    ASSERT_EQ(focus(), search);
    // A letter typed into a focused text field is text for the field, so N must not open a drawer.
    QTest::keyClick(search, Qt::Key_N);
    EXPECT_FALSE(shell().drawerHost()->isOpen());
    EXPECT_EQ(search->text(), "n");
}

TEST_F(Shell, NOutsideAFieldOpensTheOperationDrawerAndNotAgainInsideIt) {
    // With the focus on the shell itself, N acts as a shortcut and opens the "new-tx" drawer.
    shell().setFocus();
    QTest::keyClick(&shell(), Qt::Key_N);
    ASSERT_TRUE(shell().drawerHost()->isOpen());
    EXPECT_EQ(shell().drawerHost()->kind(), "new-tx");
    Drawer* first = shell().drawerHost()->drawer();
    // The open drawer keeps what is typed in it: N and G-chords are not taken.
    QTest::keyClick(focus() ? focus() : &shell(), Qt::Key_N);
    // The same drawer object shows the second N went into the drawer and did not open another one.
    EXPECT_EQ(shell().drawerHost()->drawer(), first);
    // Navigating closes the drawer, so it is reopened on accounts to check that G then S leaves
    // the screen as it was.
    shell().navigate("accounts");
    ASSERT_FALSE(shell().drawerHost()->isOpen());
    shell().openDrawer("new-tx");
    QTest::keyClick(focus(), Qt::Key_G);
    QTest::keyClick(focus(), Qt::Key_S);
    EXPECT_EQ(shell().currentScreen(), "accounts");
    EXPECT_TRUE(shell().drawerHost()->isOpen());
}

TEST_F(Shell, CtrlKOpensThePaletteEvenWhileTyping) {
    QLineEdit* search = openAccountsSearch();
    QTest::keyClick(search, Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(shell().palette()->isOpen());
    EXPECT_EQ(focus(), shell().palette()->searchField());
    EXPECT_EQ(search->text(), "");
    // Escape closes it and gives the focus back.
    QTest::keyClick(focus(), Qt::Key_Escape);
    EXPECT_FALSE(shell().palette()->isOpen());
    EXPECT_EQ(focus(), search);
}

// Ctrl+Q waits for the write already on the worker, then asks the program to end; it
// passes a text field and the open palette alike.
TEST_F(Shell, CtrlQQuitsAfterTheWriteInFlight) {
    // wait(5000) returns false if quitRequested does not come within five seconds.
    QSignalSpy quit(&shell(), &ShellView::quitRequested);
    std::atomic<bool> written{false};
    // The write sleeps 200 ms on the worker; written must already be true when the spy sees the
    // quit signal.
    shell().write(
        [&written](db::Store&) {
            QThread::msleep(200);
            written = true;
        },
        "test");
    QLineEdit* search = openAccountsSearch();
    QTest::keyClick(search, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(quit.wait(5000));
    EXPECT_TRUE(written.load());
    EXPECT_EQ(quit.count(), 1);

    // The second Ctrl+Q is sent from the palette's field, so the palette must not take the
    // shortcut either.
    shell().openPalette();
    QTest::keyClick(shell().palette()->searchField(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(quit.wait(5000));
}

TEST_F(Shell, ThePaletteListsTheImportAndTheExport) {
    shell().setFocus();
    QTest::keyClick(&shell(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(shell().palette()->isOpen());
    // The highlighted entry is the first match for the typed word, and its target names the
    // command it runs.
    test::typeText(shell().palette()->searchField(), QString::fromUtf8("импорт"));
    ASSERT_NE(shell().palette()->highlighted(), nullptr);
    EXPECT_EQ(shell().palette()->highlighted()->target, "import-file");
    shell().palette()->searchField()->clear();
    test::typeText(shell().palette()->searchField(), QString::fromUtf8("экспорт"));
    ASSERT_NE(shell().palette()->highlighted(), nullptr);
    EXPECT_EQ(shell().palette()->highlighted()->target, "export-operations");
    QTest::keyClick(shell().palette()->searchField(), Qt::Key_Escape);
}

TEST_F(Shell, TypingSchetaAndEnterOpensTheAccounts) {
    // The shell starts on the summary, so ending on accounts shows that Return ran the highlighted
    // command.
    ASSERT_EQ(shell().currentScreen(), "summary");
    shell().setFocus();
    QTest::keyClick(&shell(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(shell().palette()->isOpen());
    test::typeText(shell().palette()->searchField(), QString::fromUtf8("счета"));
    ASSERT_NE(shell().palette()->highlighted(), nullptr);
    EXPECT_EQ(shell().palette()->highlighted()->target, "accounts");
    QTest::keyClick(shell().palette()->searchField(), Qt::Key_Return);
    EXPECT_FALSE(shell().palette()->isOpen());
    EXPECT_EQ(shell().currentScreen(), "accounts");
}

TEST_F(Shell, PaletteKeysMoveClampAndTabStays) {
    shell().openPalette();
    QLineEdit* field = shell().palette()->searchField();
    // highlighted() is dereferenced unchecked, so with no query the palette must list at least one
    // entry.
    const std::string first = shell().palette()->highlighted()->id;
    // Up on the first entry clamps and keeps it.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(shell().palette()->highlighted()->id, first);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_NE(shell().palette()->highlighted()->id, first);
    QTest::keyClick(field, Qt::Key_End);
    const std::string last = shell().palette()->highlighted()->id;
    // The last entry's id is "book:" followed by the other book's id.
    EXPECT_EQ(last, "book:" + otherId);
    // Down on the last entry clamps as well.
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(shell().palette()->highlighted()->id, last);
    QTest::keyClick(field, Qt::Key_Home);
    EXPECT_EQ(shell().palette()->highlighted()->id, first);
    // Tab leaves the focus in the palette's field.
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(focus(), field);
    // A new query brings the highlight back to its first match; none shows the notice.
    QTest::keyClicks(field, "zzqqxx");
    EXPECT_EQ(shell().palette()->highlighted(), nullptr);
    EXPECT_TRUE(shell().palette()->findChild<QLabel*>("paletteEmpty")->isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
}

TEST_F(Shell, PaletteBookCommandSwitchesTheBook) {
    shell().openPalette();
    // Return on the book command switches the book, which rebuilds the shell, so the wait goes
    // through home.root().shell().
    test::typeText(shell().palette()->searchField(), QString::fromUtf8("Книга: Дача"));
    QTest::keyClick(shell().palette()->searchField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] {
        return home.root().status() == appcore::BootStatus::Ready && home.root().shell() &&
               home.root().shell()->data()->book.id == otherId;
    }));
    // home.shell() is now the rebuilt shell, and its book card shows the other book's name.
    EXPECT_EQ(home.shell().sidebar()->bookCard()->name(), QString::fromUtf8("Дача"));
}

TEST_F(Shell, GThenSGoesToTheSummary) {
    shell().navigate("accounts");
    shell().setFocus();
    // G and S are two separate key clicks: G starts the chord and S picks the summary.
    QTest::keyClick(&shell(), Qt::Key_G);
    QTest::keyClick(&shell(), Qt::Key_S);
    EXPECT_EQ(shell().currentScreen(), "summary");
}

TEST_F(Shell, SlashFocusesTheScreensSearchField) {
    shell().navigate("accounts");
    shell().setFocus();
    QTest::keyClick(&shell(), Qt::Key_Slash);
    // Slash moves the focus to the current screen's own search field when it has one.
    EXPECT_EQ(focus(), shell().screenWidget("accounts")->searchField());
}

TEST_F(Shell, SlashWithoutASearchFieldOpensTheOperationsSearch) {
    ASSERT_EQ(shell().currentScreen(), "summary");
    // The summary has no search field, so slash navigates to the diary and focuses its search
    // field.
    ASSERT_EQ(shell().screenWidget("summary")->searchField(), nullptr);
    shell().setFocus();
    QTest::keyClick(&shell(), Qt::Key_Slash);
    ASSERT_EQ(shell().currentScreen(), "diary");
    ASSERT_NE(shell().screenWidget("diary")->searchField(), nullptr);
    EXPECT_EQ(focus(), shell().screenWidget("diary")->searchField());
}

// Disabled: the keys do not yet reach the shortcuts after Escape offscreen (to be mended).
TEST_F(Shell, EscapeInASearchFieldClearsItAndShortcutsWorkAgain) {
    QLineEdit* search = openAccountsSearch();
    // Escape in a field with text clears it and moves the focus away, so the next G and S act as
    // the chord and are not typed.
    test::typeText(search, "zzzz");
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(search->text(), "");
    EXPECT_NE(focus(), search);
    // The keys now reach the shortcuts, not the field.
    QTest::keyClick(focus(), Qt::Key_G);
    QTest::keyClick(focus(), Qt::Key_S);
    EXPECT_EQ(shell().currentScreen(), "summary");
    EXPECT_EQ(search->text(), "");
}

TEST_F(Shell, PageKeysScrollTheSummary) {
    // At 420 px high the summary overflows; the ASSERT_GT checks there is a scroll range before
    // any key is sent.
    home.window().resize(900, 420);
    QApplication::processEvents();
    Screen* summary = shell().screenWidget("summary");
    auto* scroll = summary->findChild<QScrollArea*>("screenScroll");
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    summary->setFocus();
    // PageDown moves off the top, End reaches the maximum, PageUp moves back below it, and Home
    // returns to zero.
    QTest::keyClick(focus(), Qt::Key_PageDown);
    EXPECT_GT(bar->value(), 0);
    QTest::keyClick(focus(), Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(focus(), Qt::Key_PageUp);
    EXPECT_LT(bar->value(), bar->maximum());
    QTest::keyClick(focus(), Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(Shell, EnterPressesAFocusedButton) {
    shell().navigate("accounts");
    // The button is parented to the accounts screen, which owns it.
    auto* button = new QPushButton("probe", shell().screenWidget("accounts"));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    button->show();
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Space);
    // Return and Space each click a focused button once.
    EXPECT_EQ(clicks, 2);
}

TEST_F(Shell, PaletteFindsACommandTypedOnTheOtherLayout) {
    shell().openPalette();
    // The query is typed as Latin keys, and the palette must still highlight the accounts command.
    QTest::keyClicks(shell().palette()->searchField(), "Cxtnf");
    ASSERT_NE(shell().palette()->highlighted(), nullptr);
    EXPECT_EQ(shell().palette()->highlighted()->target, "accounts");
    QTest::keyClick(shell().palette()->searchField(), Qt::Key_Escape);
}

TEST_F(Shell, BannerShowsOneNoticeAndAClickDismissesIt) {
    NoticeBanner* banner = shell().banner();
    EXPECT_FALSE(banner->isVisible());
    // The second call replaces the first, since the banner holds one notice, and it also takes the
    // Error kind.
    shell().showBanner(QString::fromUtf8("Первое"));
    shell().showBanner(QString::fromUtf8("Второе"), BannerKind::Error);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->text(), QString::fromUtf8("Второе"));
    EXPECT_EQ(banner->property("kind").toString(), "error");
    // A click inside the banner, here 10 px from its top-left corner, hides it.
    QTest::mouseClick(banner, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(banner->isVisible());
    shell().showBanner(QString::fromUtf8("Третье"));
    // Without a kind, the banner shows a warning; an empty text then hides it.
    EXPECT_EQ(banner->property("kind").toString(), "warning");
    shell().showBanner({});
    EXPECT_FALSE(banner->isVisible());
}

TEST_F(Shell, DrawerOverTheScreenEscClosesCtrlEnterSubmits) {
    shell().navigate("accounts");
    QWidget* screen = shell().screenWidget("accounts");
    shell().openDrawer("new-account");
    auto* drawer = qobject_cast<AccountDrawer*>(shell().drawerHost()->drawer());
    ASSERT_NE(drawer, nullptr);
    // The drawer opens over the screen without hiding it, and the name field takes the focus.
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(focus(), drawer->nameField());
    EXPECT_EQ(shell().drawerHost()->findChild<QLabel*>("drawerHint")->text(),
              QString::fromUtf8("Esc · отменить · Ctrl+↵ · сохранить"));
    QTest::keyClick(focus(), Qt::Key_Escape);
    EXPECT_FALSE(shell().drawerHost()->isOpen());

    // Ctrl+Enter with an empty name keeps the drawer open with the error.
    shell().openDrawer("new-account");
    drawer = qobject_cast<AccountDrawer*>(shell().drawerHost()->drawer());
    // Ctrl+Enter with an empty name leaves the drawer open and shows its error label.
    QTest::keyClick(focus(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(shell().drawerHost()->isOpen());
    EXPECT_FALSE(drawer->errorLabel()->isHidden());

    QSignalSpy applied(&shell(), &ShellView::dataApplied);
    test::typeText(drawer->nameField(), QString::fromUtf8("Копилка"));
    // "1500,5" with a comma reads as 1500.50 and is stored as 150050 minor units, as checked
    // below.
    QTest::keyClicks(drawer->balanceField(), "1500,5");
    QTest::keyClick(drawer->balanceField(), Qt::Key_Return, Qt::ControlModifier);
    // The write goes through the worker, so the test waits for the drawer to close and for
    // dataApplied before reading shell().data().
    ASSERT_TRUE(
        test::waitFor([&] { return !shell().drawerHost()->isOpen() && applied.count() > 0; }));
    const auto* data = shell().data();
    // The seeded account plus the new one gives 2 active accounts, and the Russian hint shows the
    // form for 2.
    EXPECT_EQ(data->activeAccountCount, 2);
    EXPECT_EQ(shell().sidebar()->bookCard()->hint(), QString::fromUtf8("2 счёта · ₽"));
    bool found = false;
    for (const auto& section : data->sections) {
        for (const auto& account : section.accounts) {
            if (account.name == "Копилка") {
                found = true;
                EXPECT_EQ(account.balanceMinor, 150050);
            }
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(Shell, OnlyTheNewestScreenDataIsApplied) {
    QSignalSpy applied(&shell(), &ShellView::dataApplied);
    // Three refreshes are queued back to back. After drain() empties the worker, exactly one
    // dataApplied must arrive, so the answers of older refreshes are dropped.
    shell().refreshAll();
    shell().refreshAll();
    shell().refreshAll();
    home.root().worker().drain();
    ASSERT_TRUE(test::waitFor([&] { return applied.count() >= 1; }));
    // qWait(0) and processEvents give any late queued signal the chance to arrive before the count
    // is checked.
    QTest::qWait(0);
    QApplication::processEvents();
    EXPECT_EQ(applied.count(), 1);
}

TEST_F(Shell, NavigationClosesTheDrawerAndTheSidebarFollows) {
    shell().openDrawer("new-account");
    // A click on a sidebar entry closes the open drawer, navigates and checks that entry.
    QTest::mouseClick(shell().sidebar()->entry("settings"), Qt::LeftButton);
    EXPECT_FALSE(shell().drawerHost()->isOpen());
    EXPECT_EQ(shell().currentScreen(), "settings");
    EXPECT_TRUE(shell().sidebar()->entry("settings")->isChecked());
    // Screens that do not exist yet are not offered.
    EXPECT_EQ(shell().sidebar()->entry("family"), nullptr);
    EXPECT_NE(shell().sidebar()->entry("accounts"), nullptr);
    EXPECT_NE(shell().sidebar()->entry("diary"), nullptr);
}

TEST_F(Shell, TextContextMenuOffersCopyCutPaste) {
    QLineEdit* search = openAccountsSearch();
    QApplication::clipboard()->setText("abc");
    // The caller owns the menu build() returns, held here in a unique_ptr. Its actions come in the
    // order copy, cut, paste.
    std::unique_ptr<QMenu> menu(TextContextMenu::build(search));
    ASSERT_TRUE(menu);
    QStringList labels;
    for (QAction* action : menu->actions()) {
        labels << action->text();
    }
    EXPECT_EQ(labels, (QStringList{QString::fromUtf8("Копировать"), QString::fromUtf8("Вырезать"),
                                   QString::fromUtf8("Вставить")}));
    // With nothing selected, copy is disabled; paste is enabled because the clipboard holds "abc".
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_TRUE(menu->actions()[2]->isEnabled());
    menu->actions()[2]->trigger();
    EXPECT_EQ(search->text(), "abc");
    search->selectAll();
    // The menu is built again after selectAll, since its enabled states follow the field as it was
    // at build time.
    menu.reset(TextContextMenu::build(search));
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    // Cut empties the field and leaves the selected "abc" on the clipboard.
    menu->actions()[1]->trigger();
    EXPECT_EQ(search->text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "abc");
    // A plain label offers nothing.
    QLabel plain("x");
    // A plain label is not a text field, so build() returns null.
    EXPECT_EQ(TextContextMenu::build(&plain), nullptr);
}

TEST_F(Shell, ScreenReadsAnswerOnTheWindowThreadAndFailuresReachTheBanner) {
    // receiver is the context object for the answer: the second lambda runs with the store, and
    // the third gets its result.
    QObject receiver;
    std::string name;
    bool onWindowThread = false;
    shell().read(
        &receiver,
        [id = bookId](db::Store& store) { return ledger::requireBook(store.db(), id).name; },
        [&](std::string got) {
            name = std::move(got);
            // The answer must run on the application's main thread, where widgets may be touched.
            onWindowThread = QThread::currentThread() == qApp->thread();
        });
    ASSERT_TRUE(test::waitFor([&] { return !name.empty(); }));
    EXPECT_EQ(name, "Дом");
    EXPECT_TRUE(onWindowThread);

    bool answered = false;
    // A read that throws Error never calls its answer lambda; the failure reaches the banner,
    // whose text must not be empty.
    shell().read(
        &receiver, [](db::Store&) -> int { throw Error("Сбой чтения"); },
        [&](int) { answered = true; });
    ASSERT_TRUE(test::waitFor([&] { return shell().banner()->isVisible(); }));
    EXPECT_FALSE(answered);
    EXPECT_FALSE(shell().banner()->text().isEmpty()) << shell().banner()->text().toStdString();
}

}  // namespace
}  // namespace zorvik::ui
