/*
 * Builds the books screen: a two-column grid of tiles for active books, a collapsible list of
 * archived books, and a confirmation card for deleting one of them. reload runs loadBooksView for
 * the store's current book, and apply rebuilds the tiles and archived rows, but only if no newer
 * read has started. Each archived row can restore its book or open the confirmation.
 * pendingDelete_ holds the book awaiting confirmation between askDelete and deleteConfirmed, and
 * apply clears it if that book is no longer archived.
 */
#include "ui/screens/books/books_screen.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ledger/book.h"
#include "ui/kit/money.h"
#include "ui/kit/text.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

// Tiles fill the grid by rows: tile 3 goes to row 1, column 1.
constexpr int kColumns = 2;

// Deletes each item's widget as well as the item.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

QPushButton* button(const QString& caption, const char* role, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    // A null role leaves the button with the default style.
    if (role != nullptr) {
        b->setProperty("role", role);
    }
    b->setAccessibleName(caption);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

BooksScreen::BooksScreen(ShellApi& shell, QWidget* parent)
    : Screen(parent), shell_(shell), page_(this) {
    page_.title->setText(text("books.title"));
    newBook_ = button(text("books.new"), "primary", this);
    newBook_->setObjectName("booksNew");
    newBook_->setVisible(Registry::instance().hasDrawer("new-book"));
    page_.actions->addWidget(newBook_);
    connect(newBook_, &QPushButton::clicked, this, [this] { shell_.openDrawer("new-book"); });

    grid_ = new QWidget(this);
    grid_->setObjectName("booksGrid");
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setSpacing(16);
    // Equal stretch keeps both columns the same width.
    for (int c = 0; c < kColumns; ++c) {
        gridLayout_->setColumnStretch(c, 1);
    }
    page_.body->addWidget(grid_);

    archivedToggle_ = button({}, "ghost", this);
    archivedToggle_->setObjectName("booksArchivedToggle");
    archivedToggle_->setStyleSheet(QStringLiteral("text-align: left; font-weight: 600;"));
    connect(archivedToggle_, &QPushButton::clicked, this,
            [this] { setArchivedOpen(!archivedOpen_); });
    page_.body->addWidget(archivedToggle_, 0, Qt::AlignLeft);
    archived_ = makeCard(this);
    archived_->setObjectName("card");
    archivedColumn_ = new QVBoxLayout(archived_);
    archivedColumn_->setContentsMargins(20, 8, 20, 8);
    archivedColumn_->setSpacing(0);
    archived_->hide();
    page_.body->addWidget(archived_);

    confirm_ = makeCard(this);
    auto* confirmColumn = new QVBoxLayout(confirm_);
    confirmColumn->setContentsMargins(20, 16, 20, 16);
    confirmColumn->setSpacing(10);
    confirmColumn->addWidget(makeLabel(text("books.delete.title"), "section", confirm_));
    confirmText_ = makeLabel({}, nullptr, confirm_);
    confirmText_->setObjectName("booksDeleteText");
    confirmColumn->addWidget(confirmText_);
    auto* confirmButtons = new QHBoxLayout;
    confirmCancel_ = button(text("bookForm.cancel"), nullptr, confirm_);
    // Deleting for good is destructive: red, never the green of a primary action.
    confirmOk_ = button(text("books.delete.ok"), "destructive", confirm_);
    confirmOk_->setObjectName("booksDeleteConfirm");
    confirmButtons->addStretch(1);
    confirmButtons->addWidget(confirmCancel_);
    confirmButtons->addWidget(confirmOk_);
    confirmColumn->addLayout(confirmButtons);
    confirm_->hide();
    page_.body->addWidget(confirm_);
    connect(confirmOk_, &QPushButton::clicked, this, &BooksScreen::deleteConfirmed);
    // Cancelling forgets the pending book, so a later confirm click does nothing.
    connect(confirmCancel_, &QPushButton::clicked, this, [this] {
        pendingDelete_.clear();
        confirm_->hide();
    });
    setArchivedOpen(false);
}

void BooksScreen::setData(const appcore::ScreenData& data) {
    // The id is only checked for being set; the read itself asks the store for its current book.
    if (data.book.id.empty()) {
        return;
    }
    reload();
}

void BooksScreen::reload() {
    // A result is applied only if no newer reload has begun in the meantime.
    const std::uint64_t generation = ++generation_;
    shell_.read(
        this,
        [](db::Store& store) {
            return appcore::loadBooksView(store.db(), ledger::getCurrentBookId(store.db()));
        },
        [this, generation](appcore::BooksView view) {
            if (generation == generation_) {
                apply(std::move(view));
            }
        },
        i18n::t("books.action.load"));
}

QWidget* BooksScreen::makeTile(const appcore::BookTile& book) {
    const Theme* theme = Theme::instance();
    auto* tile = makeCard(grid_);
    tile->setProperty("bookId", qs(book.id));
    tile->setMinimumWidth(260);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* badge = new QLabel(tile);
    badge->setFixedSize(32, 32);
    badge->setAlignment(Qt::AlignCenter);
    if (theme) {
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                 .arg(qs(theme->tokens().accentSoft)));
        // A business book gets the briefcase badge; any other kind gets the home badge.
        badge->setPixmap(iconPixmap(book.kind == "business" ? "briefcase" : "home",
                                    theme->color(theme->tokens().accent), 18));
    }
    head->addWidget(badge);
    auto* name = makeLabel(qs(book.name), "bookName", tile);
    name->setObjectName("bookTileName");
    head->addWidget(name, 1);
    // The "current" pill needs the theme for its colours, so it is left out without one.
    if (book.current && theme) {
        auto* current = new QLabel(text("books.current"), tile);
        current->setObjectName("bookTileCurrent");
        current->setStyleSheet(
            QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 2px 10px;"
                           " font-size: 12px; font-weight: 600;")
                .arg(qs(theme->tokens().accentSoft), qs(theme->tokens().ink)));
        head->addWidget(current, 0, Qt::AlignTop);
    }
    column->addLayout(head);
    // The tax label is joined to the kind with a middle dot only when it is not empty.
    QString kind = qs(book.kindLabel);
    if (!book.taxLabel.empty()) {
        kind += QStringLiteral(" · ") + qs(book.taxLabel);
    }
    column->addWidget(makeLabel(kind, "muted", tile));
    column->addSpacing(6);
    column->addWidget(makeLabel(text("books.totalLabel"), "faint", tile));
    for (const auto& total : book.totals) {
        auto* amount = new MoneyLabel(tile);
        amount->setObjectName("bookTileTotal");
        amount->setPixelSize(20);
        amount->setAmount(qs(total.text), total.negative);
        column->addWidget(amount, 0, Qt::AlignLeft);
    }
    auto* figures = makeLabel(
        qs(book.accountsText) + QStringLiteral(" · ") + qs(book.operationsText), "muted", tile);
    figures->setObjectName("bookTileFigures");
    column->addWidget(figures);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* card = button(text("books.card"), nullptr, tile);
    card->setObjectName("bookTileCard");
    connect(card, &QPushButton::clicked, this, [this, id = qs(book.id)] {
        shell_.openDrawer("book", {{"id", id}});
    });
    buttons->addStretch(1);
    buttons->addWidget(card);
    // The current book has no Open button; other books switch to themselves through the shell.
    if (!book.current) {
        auto* open = button(text("books.open"), "primary", tile);
        open->setObjectName("bookTileOpen");
        connect(open, &QPushButton::clicked, this, [this, id = book.id] { shell_.switchBook(id); });
        buttons->addWidget(open);
    }
    column->addSpacing(6);
    column->addLayout(buttons);
    return tile;
}

QWidget* BooksScreen::makeArchivedRow(const appcore::BookTile& book) {
    auto* row = new QWidget(archived_);
    row->setObjectName("archivedBook");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 10, 0, 10);
    line->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeLabel(qs(book.name), nullptr, row));
    texts->addWidget(makeLabel(qs(book.kindLabel + " · " + book.archivedText + " · " +
                                  book.accountsText + " · " + book.operationsText),
                               "faint", row));
    line->addLayout(texts, 1);
    auto* restoreButton = button(text("books.restore"), nullptr, row);
    restoreButton->setObjectName("archivedBookRestore");
    auto* deleteButton = button(text("books.delete"), "ghost", row);
    deleteButton->setObjectName("archivedBookDelete");
    if (const Theme* theme = Theme::instance()) {
        // The delete button is tinted with the theme's negative colour.
        deleteButton->setStyleSheet(QStringLiteral("color: %1;").arg(qs(theme->tokens().negative)));
    }
    line->addWidget(restoreButton);
    line->addWidget(deleteButton);
    const QString id = qs(book.id);
    connect(restoreButton, &QPushButton::clicked, this, [this, id] { restore(id); });
    connect(deleteButton, &QPushButton::clicked, this, [this, id] { askDelete(id); });
    return row;
}

void BooksScreen::apply(appcore::BooksView view) {
    view_ = std::move(view);
    // The subtitle counts only the active books.
    page_.subtitle->setText(text("books.subtitle", {{"count", view_.active.size()}}));
    clearLayout(gridLayout_);
    int index = 0;
    for (const auto& book : view_.active) {
        gridLayout_->addWidget(makeTile(book), index / kColumns, index % kColumns);
        ++index;
    }
    clearLayout(archivedColumn_);
    for (const auto& book : view_.archived) {
        archivedColumn_->addWidget(makeArchivedRow(book));
    }
    if (view_.archived.empty()) {
        // An empty archive still shows a line once the section is opened.
        archivedColumn_->addWidget(makeLabel(text("books.archived.empty"), "faint", archived_));
    }
    archivedToggle_->setText(qs(view_.archivedTitle));
    archivedToggle_->setAccessibleName(qs(view_.archivedTitle));
    // If the book awaiting confirmation is no longer archived after this read, the confirmation
    // closes.
    if (!pendingDelete_.isEmpty()) {
        bool still = false;
        for (const auto& book : view_.archived) {
            still = still || qs(book.id) == pendingDelete_;
        }
        if (!still) {
            pendingDelete_.clear();
            confirm_->hide();
        }
    }
    // Called with the current state to refresh the chevron after the rebuild.
    setArchivedOpen(archivedOpen_);
    Q_EMIT viewApplied();
}

void BooksScreen::setArchivedOpen(bool open) {
    archivedOpen_ = open;
    if (const Theme* theme = Theme::instance()) {
        archivedToggle_->setIcon(icon(open ? "chevron-down" : "chevron-right",
                                      theme->color(theme->tokens().inkMuted), 16));
    }
    archived_->setVisible(open);
}

void BooksScreen::restore(const QString& bookId) {
    // No completion callback is passed, so this screen shows no banner for a restore.
    shell_.write([id = bookId.toStdString()](
                     db::Store& store) { ledger::unarchiveBook(store.db(), store.ctx(), id); },
                 i18n::t("books.action.restore"));
}

void BooksScreen::askDelete(const QString& bookId) {
    // An id not in the archived list leaves the confirmation closed.
    for (const auto& book : view_.archived) {
        if (qs(book.id) == bookId) {
            pendingDelete_ = bookId;
            confirmText_->setText(qs(appcore::deleteBookConfirmText(book)));
            confirm_->show();
            // Focus goes to Cancel rather than to the delete button.
            confirmCancel_->setFocus();
            return;
        }
    }
}

void BooksScreen::deleteConfirmed() {
    if (pendingDelete_.isEmpty()) {
        return;
    }
    // The name is looked up before pendingDelete_ is cleared, because the banner needs it. It
    // stays empty if the book is not found.
    std::string name;
    for (const auto& book : view_.archived) {
        if (qs(book.id) == pendingDelete_) {
            name = book.name;
        }
    }
    // The id is copied before clearing, since the write runs after this method returns.
    const std::string id = pendingDelete_.toStdString();
    pendingDelete_.clear();
    confirm_->hide();
    ShellApi& shell = shell_;
    shell.write(
        [id](db::Store& store) {
            // Only an archived book can go: the ledger refuses an active one.
            ledger::deleteBook(store.db(), store.ctx(), id);
        },
        i18n::t("books.action.delete"),
        [&shell, name](std::exception_ptr error) {
            // A banner is shown only when the write succeeds.
            if (!error) {
                shell.showBanner(text("books.deleted", {{"name", name}}));
            }
        });
}

void BooksScreen::scrollToTop() {
    page_.scroll->verticalScrollBar()->setValue(0);
}

}  // namespace zorvik::ui
