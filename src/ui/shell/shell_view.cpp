/*
 * Builds and drives the shell of an open book: a sidebar beside a column that holds the notice
 * banner above a stack of screens, each created on first visit, with a drawer host and command
 * palette parented to the shell. Sidebar clicks, palette commands and shortcuts all converge on
 * navigate, openDrawer and switchBook; navigate and openDrawer close the open palette first, and
 * navigate also closes any drawer. Writes and screen-data reads run on the shared background
 * worker. Each successful write calls refreshAll, whose generation counter drops stale reads
 * before applyData pushes fresh data to the sidebar and to every created screen. An
 * application-wide event filter hands each key press once to handleKey, which gives the palette,
 * then an open drawer, then focus-specific keys, and finally the shortcut machine their turn.
 */
#include "ui/shell/shell_view.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include "appcore/command_palette.h"
#include "dataformat/backups.h"
#include "db/statistics.h"
#include "host/log.h"
#include "i18n/describe_error.h"
#include "ui/kit/text.h"
#include "ui/shell/drawer_host.h"
#include "ui/shell/notice_banner.h"
#include "ui/shell/palette_view.h"
#include "ui/shell/recurrence_ticker.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/worker.h"

namespace zorvik::ui {

// Null gives false. Read-only text edits count as not a text field, so shortcut letters still act
// while one has focus. Line edits, combo boxes and spin boxes count whatever their editable state.
bool isTextField(const QWidget* widget) {
    if (widget == nullptr) {
        return false;
    }
    if (auto* edit = qobject_cast<const QTextEdit*>(widget)) {
        return !edit->isReadOnly();
    }
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

namespace {

// Adapts the registry's screen lookup to the predicate type that the appcore navigation and
// palette builders take.
appcore::ScreenExists registryExists() {
    return [](std::string_view id) { return Registry::instance().hasScreen(id); };
}

// Produces the name the shortcut machine sees. Escape and the bare modifier keys get fixed words,
// and Ctrl, Meta or Alt with A–Z gives the lowercase letter. Otherwise printable text is
// lowercased, and anything else becomes "key-" followed by the numeric Qt key code.
std::string keyName(const QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        return "escape";
    }
    if (key == Qt::Key_Control) {
        return "control";
    }
    if (key == Qt::Key_Shift) {
        return "shift";
    }
    if (key == Qt::Key_Alt) {
        return "alt";
    }
    if (key == Qt::Key_Meta) {
        return "meta";
    }
    // With a modifier held the text is a control character: take the key itself.
    if ((event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) &&
        key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Ctrl+Q: Qt::Key_Q is 16 past Qt::Key_A, so this gives 'a' + 16 = 'q'.
        return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    }
    const QString text = event->text();
    // Shift is not in the modifier test above, so Shift+G arrives here with text "G" and becomes
    // "g"; the Shift itself travels in the press's shift flag.
    if (!text.isEmpty() && text.at(0).isPrint()) {
        return text.toLower().toStdString();
    }
    return "key-" + std::to_string(key);
}

}  // namespace

ShellView::ShellView(std::shared_ptr<db::Store> store, const appcore::ScreenData& data,
                     const std::string& initialScreen, BackgroundWorker& worker,
                     AppearanceControl& appearance, QWidget* parent)
    : QWidget(parent),
      store_(std::move(store)),
      worker_(worker),
      appearance_(appearance),
      data_(data),
      clock_(std::make_unique<QElapsedTimer>()) {
    setObjectName("shellView");
    setAttribute(Qt::WA_StyledBackground);
    // Started once per shell, it stamps every key press with milliseconds since the shell was
    // built, so the shortcut machine can time multi-key sequences.
    clock_->start();
    const std::string kind = ledger::bookKindOf(data_.book.kind);
    // This one list feeds both the sidebar's buttons and, in openPalette, the palette's navigation
    // commands.
    navigation_ = appcore::navigationFor(kind, registryExists());

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(navigation_, this);
    row->addWidget(sidebar_);

    auto* area = new QWidget(this);
    area->setObjectName("screenArea");
    area->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bannerRow = new QVBoxLayout;
    bannerRow->setContentsMargins(32, 16, 32, 0);
    banner_ = new NoticeBanner(area);
    bannerRow->addWidget(banner_);
    column->addLayout(bannerRow);
    screens_ = new QStackedWidget(area);
    // Stretch 1 gives the screen stack all the height left below the banner row.
    column->addWidget(screens_, 1);
    row->addWidget(area, 1);

    // Parented to the shell but added to no layout, so the row layout does not place them.
    drawers_ = new DrawerHost(this);
    palette_ = new CommandPaletteView(this);

    // The sidebar gets its book card data before the first navigate, so the card is filled when
    // the shell first shows.
    sidebar_->setData(data_);
    connect(sidebar_, &Sidebar::navigateRequested, this,
            [this](const std::string& id) { navigate(id); });
    connect(sidebar_, &Sidebar::bookCardClicked, this, &ShellView::openBookSwitcher);
    connect(palette_, &CommandPaletteView::commandChosen, this,
            [this](const appcore::PaletteCommand& command) {
                switch (command.kind) {
                    case appcore::CommandKind::Navigate:
                        navigate(command.target);
                        break;
                    // A target that names a registered drawer opens it. Otherwise the current
                    // screen may run it. Failing that, the shell moves to the diary screen and
                    // lets that screen try; if the diary is unregistered or fails to build,
                    // screenWidget returns null and the command has no effect.
                    case appcore::CommandKind::OpenDrawer:
                        if (Registry::instance().drawer(command.target) != nullptr) {
                            openDrawer(command.target);
                            break;
                        }
                        // Not a drawer: a command of the screen, or of the operations
                        // screen, which shows the journal it acts on.
                        if (Screen* screen = screenWidget(current_);
                            screen != nullptr && screen->runCommand(command.target)) {
                            break;
                        }
                        navigate(std::string(appcore::screen::kDiary));
                        if (Screen* screen = screenWidget(std::string(appcore::screen::kDiary))) {
                            screen->runCommand(command.target);
                        }
                        break;
                    case appcore::CommandKind::SwitchBook:
                        switchBook(command.target);
                        break;
                }
            });

    // An unknown initial id leaves current_ empty and shows no screen, because navigate returns on
    // an unregistered id.
    navigate(initialScreen);
    // An application-wide filter sees key presses before the focused widget does; eventFilter
    // narrows them to this shell's window, and the destructor removes it.
    qApp->installEventFilter(this);
    // The ticker is created last, after the first screen exists, and is bound to this book's id.
    recurrence_ = new RecurrenceTicker(*this, data_.book.id, this);
    recurrence_->start();
}

ShellView::~ShellView() {
    qApp->removeEventFilter(this);
}

// Null for an id never visited, and for one whose creation threw, since those are never cached.
Screen* ShellView::screenWidget(const std::string& id) const {
    auto it = screenWidgets_.find(id);
    return it == screenWidgets_.end() ? nullptr : it->second;
}

// Every call closes the drawer and palette first, even for an unregistered id. Revisiting the
// current screen only scrolls it to the top and forwards any args. Any other screen is built once,
// cached, added to the stack and shown, and args are passed only after it is current.
void ShellView::navigate(const std::string& id, const QVariantMap& args) {
    closeDrawer();
    if (palette_->isOpen()) {
        palette_->close();
    }
    const ScreenEntry* entry = Registry::instance().screen(id);
    if (entry == nullptr) {
        return;
    }
    if (id == current_) {
        if (Screen* screen = screenWidget(id)) {
            screen->scrollToTop();
            if (!args.isEmpty()) {
                screen->openWith(args);
            }
        }
        return;
    }
    Screen* screen = screenWidget(id);
    if (screen == nullptr) {
        try {
            screen = entry->create(*this, screens_);
            screen->setObjectName(QString::fromStdString("screen-" + id));
            screen->setData(data_);
        } catch (const std::exception& e) {
            const char* name = "Error";
            if (auto* err = dynamic_cast<const Error*>(&e)) {
                name = err->name();
            }
            Q_EMIT renderCrashed(QString::fromLatin1(name), QString::fromUtf8(e.what()));
            return;
        }
        screenWidgets_[id] = screen;
        screens_->addWidget(screen);
    }
    current_ = id;
    screens_->setCurrentWidget(screen);
    // The sidebar highlights the entry sidebarEntryOf maps this id to; Sidebar::setCurrent
    // unchecks every button when that entry has none.
    sidebar_->setCurrent(std::string(appcore::sidebarEntryOf(id)));
    if (!args.isEmpty()) {
        screen->openWith(args);
    }
}

// An unregistered kind is logged and leaves the palette as it was. A known kind gets a new drawer
// built with the shell and args, handed to the host under its kind.
void ShellView::openDrawer(const std::string& kind, const DrawerArgs& args) {
    const DrawerEntry* entry = Registry::instance().drawer(kind);
    if (entry == nullptr) {
        host::logWarn("[zorvik] no drawer of kind " + kind);
        return;
    }
    if (palette_->isOpen()) {
        palette_->close();
    }
    Drawer* drawer = entry->create(*this, args, drawers_);
    drawers_->open(kind, drawer);
}

void ShellView::closeDrawer() {
    drawers_->close();
}

void ShellView::showBanner(const QString& message, BannerKind kind) {
    banner_->showNotice(message, kind);
}

void ShellView::switchBook(const std::string& bookId) {
    // Only emits; the shell does not switch books itself.
    Q_EMIT switchBookRequested(QString::fromStdString(bookId));
}

void ShellView::reloadBook() {
    Q_EMIT reloadRequested();
}

void ShellView::refreshAll() {
    // The counter is bumped before the read is queued. After two quick writes, the first read
    // carries 1 and the second 2; read 1 finishes with generation_ already at 2 and is dropped, so
    // only read 2 is applied.
    const std::uint64_t generation = ++generation_;
    struct Outcome {
        std::uint64_t generation = 0;
        std::optional<appcore::ScreenData> data;
        std::string error;
    };
    worker_.run(
        this,
        [store = store_, bookId = data_.book.id, generation] {
            Outcome outcome;
            outcome.generation = generation;
            try {
                outcome.data = appcore::loadScreenData(store->db(), bookId);
            } catch (const std::exception& e) {
                outcome.error = e.what();
            }
            return outcome;
        },
        [this](Outcome outcome) {
            if (outcome.generation != generation_) {
                return;  // a newer read is on its way
            }
            // A failed read is only logged: data_ and every screen keep what they had, and no
            // banner is shown.
            if (!outcome.data) {
                host::logWarn("[zorvik] screen data refresh failed: " + outcome.error);
                return;
            }
            applyData(*outcome.data);
        });
}

// Replaces data_, then updates the sidebar, then each created screen in the map's id order. The
// first screen that throws stops the loop with renderCrashed, and dataApplied is then not emitted.
void ShellView::applyData(const appcore::ScreenData& data) {
    data_ = data;
    sidebar_->setData(data_);
    for (auto& [id, screen] : screenWidgets_) {
        try {
            screen->setData(data_);
        } catch (const std::exception& e) {
            Q_EMIT renderCrashed(QStringLiteral("Error"), QString::fromUtf8(e.what()));
            return;
        }
    }
    Q_EMIT dataApplied();
}

void ShellView::reportError(const std::exception& error, std::string_view action) {
    showBanner(QString::fromStdString(i18n::describeError(error, action)), BannerKind::Error);
}

// The job runs on the worker, and its exception comes back to the GUI side as an exception_ptr.
// The backup check runs only after a job that did not throw.
void ShellView::write(std::function<void(db::Store&)> job, std::string_view action,
                      std::function<void(std::exception_ptr)> done) {
    worker_.run(
        this,
        [store = store_, job = std::move(job)]() -> std::exception_ptr {
            try {
                job(*store);
            } catch (...) {
                return std::current_exception();
            }
            // The edit is saved whatever its backup does: the every-N trigger logs its
            // own failures and never fails the write it follows.
            try {
                dataformat::backupAfterEdits(store->db(), dataformat::BackupStore::forProcess(),
                                             store->deviceId());
            } catch (const std::exception& e) {
                host::logWarn(std::string("[zorvik] autobackup every-N-ops check failed: ") +
                              e.what());
            }
            return nullptr;
        },
        [this, action = std::string(action), done = std::move(done)](std::exception_ptr error) {
            // Failure shows a banner through reportError; success queues a refreshAll. done is
            // called in both cases with the same pointer, after the refresh is queued but before
            // its data arrives.
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    reportError(e, action);
                } catch (...) {
                }
            } else {
                refreshAll();
            }
            if (done) {
                done(error);
            }
        });
}

// The job runs on the worker and returns a continuation. The continuation is then invoked with
// receiver as the worker's context object, and an empty continuation is skipped.
void ShellView::runInBackground(QObject* receiver,
                                std::function<std::function<void()>(db::Store&)> job) {
    worker_.run(
        receiver, [store = store_, job = std::move(job)] { return job(*store); },
        [](std::function<void()> then) {
            if (then) {
                then();
            }
        });
}

// Rebuilds the palette input from the current data on each open. Create entries survive only if
// they are screen commands or their drawer is registered, and the open book is left out of the
// other-books list.
void ShellView::openPalette() {
    const std::string kind = ledger::bookKindOf(data_.book.kind);
    appcore::PaletteInput input;
    input.bookKind = kind;
    input.navigation = navigation_;
    input.screenExists = registryExists();
    for (auto& entry : appcore::createEntriesFor(kind)) {
        if (entry.screenCommand || Registry::instance().hasDrawer(entry.drawer)) {
            input.create.push_back(entry);
        }
    }
    for (const auto& book : data_.books) {
        if (book.id != data_.book.id) {
            input.otherBooks.push_back({book.id, book.name});
        }
    }
    palette_->open(appcore::buildPaletteCommands(input));
}

void ShellView::openBookSwitcher() {
    // A registered books screen takes precedence over the popup menu.
    if (Registry::instance().hasScreen(appcore::screen::kBooks)) {
        navigate(std::string(appcore::screen::kBooks));
        return;
    }
    // The menu lives on the stack; exec runs a nested event loop until a choice or dismissal,
    // after which the menu and its actions are destroyed.
    QMenu menu(this);
    menu.setAccessibleName(text("shell.bookSwitcher.title"));
    menu.addSection(text("shell.bookSwitcher.title"));
    for (const auto& book : data_.books) {
        QAction* action = menu.addAction(qs(book.name));
        action->setCheckable(true);
        action->setChecked(book.id == data_.book.id);
        const std::string id = book.id;
        // The id is copied per book so each action carries its own. Choosing the book already open
        // does nothing.
        connect(action, &QAction::triggered, this, [this, id] {
            if (id != data_.book.id) {
                switchBook(id);
            }
        });
    }
    QWidget* card = reinterpret_cast<QWidget*>(sidebar_->bookCard());
    // The menu opens 4 px below the book card's bottom-left corner.
    menu.exec(card->mapToGlobal(QPoint(0, card->height() + 4)));
}

void ShellView::refreshIcons() {
    sidebar_->refreshIcons();
    banner_->refreshIcons();
    drawers_->refreshIcons();
    // Screens are only scheduled for a repaint, not rebuilt.
    for (auto& [id, screen] : screenWidgets_) {
        screen->update();
    }
}

bool ShellView::eventFilter(QObject* watched, QEvent* event) {
    // A key's release ends its journey up the parents. The next press may reuse the same
    // address and go to a parent of the last receiver (the focus left a field on Escape),
    // and it must not be taken for the old press still travelling.
    if (event->type() == QEvent::KeyRelease) {
        lastEvent_ = nullptr;
        return false;
    }
    // Only presses while the shell is visible go on to be handled.
    if (event->type() != QEvent::KeyPress || !isVisible()) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events for widgets in other top-level windows pass through untouched.
    if (widget == nullptr || widget->window() != window()) {
        return false;
    }
    // An unhandled key travels from its receiver up to the parents; act on it once.
    if (event == lastEvent_ && lastReceiver_ && widget != lastReceiver_ &&
        widget->isAncestorOf(lastReceiver_)) {
        return false;
    }
    // The press and its first receiver are remembered so the same press, when it climbs to a
    // parent, is recognised and skipped. lastReceiver_ is a QPointer, so it becomes null if that
    // widget is destroyed.
    lastEvent_ = event;
    lastReceiver_ = widget;
    // A true result consumes the press, and the widget it was sent to never sees it.
    return handleKey(static_cast<QKeyEvent*>(event));
}

// Gives the key to the open palette, then the open drawer, then the focus-specific keys, and last
// the shortcut machine; the first that takes it returns true.
bool ShellView::handleKey(QKeyEvent* event) {
    const auto modifiers = event->modifiers();
    appcore::KeyPress press;
    press.key = keyName(event);
    press.ctrl = modifiers & Qt::ControlModifier;
    press.meta = modifiers & Qt::MetaModifier;
    press.alt = modifiers & Qt::AltModifier;
    press.shift = modifiers & Qt::ShiftModifier;
    // The text-field flag comes from the focus widget, not from the widget the event was filtered
    // on.
    press.inTextField = isTextField(QApplication::focusWidget());
    press.atMs = clock_->elapsed();
    if (palette_->isOpen()) {
        // The palette's field handles its keys; quitting alone passes it.
        if (appcore::ShortcutMachine().press(press) != appcore::ShortcutAction::Quit) {
            return false;
        }
        run(appcore::ShortcutAction::Quit);
        return true;
    }
    // With a drawer open, Escape closes it and Ctrl or Meta with Enter submits it. Other keys fall
    // through, and shortcuts_ is told the drawer is open.
    if (drawers_->isOpen()) {
        if (event->key() == Qt::Key_Escape) {
            closeDrawer();
            return true;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
            drawers_->submit();
            return true;
        }
    }
    if (handleFocusKey(event)) {
        return true;
    }
    const auto action = shortcuts_.press(press, {drawers_->isOpen()});
    if (action == appcore::ShortcutAction::None) {
        return false;
    }
    run(action);
    return true;
}

void ShellView::quitAfterWrites() {
    // The worker runs its jobs in order, so this one starts once every write in flight
    // has finished; it brings the planner's statistics up to date on the way out.
    worker_.run(
        this,
        [store = store_] {
            // A null store skips the statistics step; the true result only gives the GUI-side
            // callback a value to receive.
            if (store) {
                db::optimizeStatistics(store->db());
            }
            return true;
        },
        [this](bool) { Q_EMIT quitRequested(); });
}

bool ShellView::handleFocusKey(QKeyEvent* event) {
    QWidget* focus = QApplication::focusWidget();
    // The keypad flag is stripped so keypad Enter and the keypad page keys count as unmodified.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    Screen* screen = screenWidget(current_);
    // Escape in the screen's search field empties it and hands the keys back to the
    // screen, so that the next "G S" is a shortcut and not more search text.
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier && !drawers_->isOpen() &&
        screen != nullptr && focus != nullptr && focus == screen->searchField()) {
        if (auto* line = qobject_cast<QLineEdit*>(focus)) {
            line->clear();
        }
        screen->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // Enter presses a focused button or pick tile as Space does.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        // Only an enabled, visible button is clicked; click emits clicked just as Space would.
        if (auto* button = qobject_cast<QAbstractButton*>(focus);
            button != nullptr && button->isEnabled() && button->isVisible()) {
            button->click();
            return true;
        }
    }
    // The page keys scroll a scrolling screen unless the focus is in something that
    // scrolls or edits by itself (a table, a list, a text field).
    const bool pageKey = key == Qt::Key_PageDown || key == Qt::Key_PageUp || key == Qt::Key_Home ||
                         key == Qt::Key_End;
    if (pageKey && modifiers == Qt::NoModifier && !drawers_->isOpen() && screen != nullptr &&
        !isTextField(focus) && qobject_cast<QAbstractScrollArea*>(focus) == nullptr) {
        // Only a QScrollArea named "screenScroll" inside the current screen is scrolled; a screen
        // without one lets the key pass.
        auto* area = screen->findChild<QScrollArea*>(QStringLiteral("screenScroll"));
        if (area != nullptr) {
            QScrollBar* bar = area->verticalScrollBar();
            switch (key) {
                case Qt::Key_PageDown:
                    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
                    break;
                case Qt::Key_PageUp:
                    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
                    break;
                case Qt::Key_Home:
                    bar->triggerAction(QAbstractSlider::SliderToMinimum);
                    break;
                // Key_End is the only page key left here, so it goes to the bottom.
                default:
                    bar->triggerAction(QAbstractSlider::SliderToMaximum);
                    break;
            }
            return true;
        }
    }
    return false;
}

// Falls back to the diary screen when the current one has no search field and the diary is
// registered. If that navigate fails, no field is found and the key does nothing. Selecting all
// lets the next typing replace the old query.
void ShellView::focusSearch() {
    Screen* screen = screenWidget(current_);
    QWidget* field = screen != nullptr ? screen->searchField() : nullptr;
    if (field == nullptr && Registry::instance().hasScreen(appcore::screen::kDiary)) {
        // A screen without a search field sends "/" to the operations search.
        navigate(std::string(appcore::screen::kDiary));
        screen = screenWidget(current_);
        field = screen != nullptr ? screen->searchField() : nullptr;
    }
    if (field != nullptr) {
        field->setFocus(Qt::ShortcutFocusReason);
        if (auto* line = qobject_cast<QLineEdit*>(field)) {
            line->selectAll();
        }
    }
}

// Maps each shortcut action to its shell call. A "new-tx" drawer that is not registered is only
// logged by openDrawer.
void ShellView::run(appcore::ShortcutAction action) {
    switch (action) {
        case appcore::ShortcutAction::NewOperation:
            openDrawer("new-tx");
            break;
        case appcore::ShortcutAction::FocusSearch:
            focusSearch();
            break;
        case appcore::ShortcutAction::GoSummary:
            navigate(std::string(appcore::screen::kSummary));
            break;
        case appcore::ShortcutAction::GoDiary:
            navigate(std::string(appcore::screen::kDiary));
            break;
        case appcore::ShortcutAction::OpenPalette:
            openPalette();
            break;
        case appcore::ShortcutAction::Quit:
            quitAfterWrites();
            break;
        case appcore::ShortcutAction::None:
            break;
    }
}

}  // namespace zorvik::ui
