/*
 * Builds the accounts screen and keeps it in step with the book's stored figures. setData records
 * the book and calls reload, which runs loadAccountsView through the shell and passes the result
 * to apply only if no newer read has started since. apply rebuilds the per-currency totals, hands
 * the archived rows to their model and calls refilter, which fills the board from the stored
 * sections and the search text. Drops from the board model and Alt+arrow key presses both end in
 * moveAccount, which writes the new placements and reloads if the write fails. The archived
 * section is a second list whose height is fitted to its rows.
 */
#include "ui/screens/accounts/accounts_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "ledger/account.h"
#include "ui/kit/money.h"
#include "ui/kit/text.h"
#include "ui/screens/accounts/account_board.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

// Draws one archived row from right to left: the balance against the right edge, the closing date
// left of it, and the name over the kind in whatever width is left.
class ArchivedDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Without a theme the row is left blank.
        const Theme* theme = Theme::instance();
        if (theme == nullptr) {
            return;
        }
        const auto& t = theme->tokens();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect.adjusted(0, 1, 0, -1);
        if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(theme->color(t.surfaceSunken));
            painter->drawRoundedRect(r, 6, 6);
        }
        QFont font = option.font;
        font.setPixelSize(14);
        painter->setFont(font);
        const QString balance = index.data(ArchivedAccountsModel::BalanceRole).toString();
        const int balanceWidth = tabularWidth(font, balance);
        painter->setPen(theme->color(t.inkMuted));
        // The balance keeps a 12px margin on the right; its measured width sets where everything
        // to its left may go.
        paintTabular(*painter, r.adjusted(0, 0, -12, 0), balance, Qt::AlignRight);
        font.setPixelSize(12);
        const QString closed = index.data(ArchivedAccountsModel::ClosedRole).toString();
        const int closedWidth = QFontMetrics(font).horizontalAdvance(closed);
        painter->setFont(font);
        painter->setPen(theme->color(t.inkFaint));
        // The date ends 36px left of the right edge plus the balance width, which leaves a 24px
        // gap after the 12px margin.
        painter->drawText(r.adjusted(0, 0, -(balanceWidth + 36), 0),
                          Qt::AlignRight | Qt::AlignVCenter, closed);
        // The name column stops short of both right-hand texts plus 60px. For example, with a
        // balance 80px wide and a date 70px wide, it ends 210px before the row's right edge.
        const QRect texts = r.adjusted(12, 6, -(balanceWidth + closedWidth + 60), -6);
        font.setPixelSize(14);
        painter->setFont(font);
        painter->setPen(theme->color(t.ink));
        // The name sits on the bottom of the upper half and the kind on the top of the lower half,
        // 2px lower, so the pair is centred on the row.
        painter->drawText(
            texts.adjusted(0, 0, 0, -texts.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
            QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, texts.width()));
        font.setPixelSize(12);
        painter->setFont(font);
        painter->setPen(theme->color(t.inkMuted));
        painter->drawText(texts.adjusted(0, texts.height() / 2 + 2, 0, 0),
                          Qt::AlignLeft | Qt::AlignTop,
                          index.data(ArchivedAccountsModel::KindRole).toString());
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // A fixed 52px row height; fitListHeight adds these hints up.
        return {240, 52};
    }
};

// Pins a list's height to the sum of its row hints, since its scroll bars are off. Three 52px rows
// give 160; an empty list still gets 12.
void fitListHeight(QListView* list) {
    int height = 0;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        height += list->sizeHintForRow(row);
    }
    list->setFixedHeight(std::max(height, 8) + 4);
}

}  // namespace

// A full reset, so views drop any index into the old rows.
void ArchivedAccountsModel::setRows(std::vector<appcore::ArchivedAccountRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ArchivedAccountsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ArchivedAccountsModel::data(const QModelIndex& index, int role) const {
    // Returns an empty value for a row past the end of the data.
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) {
        return {};
    }
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return qs(row.name);
        case Qt::AccessibleTextRole:
            // Screen readers hear name, closing date and balance in one string.
            return qs(row.name + ", " + row.closedText + ", " + row.balanceText);
        case IdRole:
            return qs(row.id);
        case KindRole:
            return qs(row.kindLabel);
        case ClosedRole:
            return qs(row.closedText);
        case BalanceRole:
            return qs(row.balanceText);
        case NegativeRole:
            return row.negative;
        default:
            return {};
    }
}

AccountsScreen::AccountsScreen(ShellApi& shell, QWidget* parent)
    : Screen(parent), shell_(shell), page_(this) {
    page_.title->setText(text("shell.accounts.title"));
    search_ = new QLineEdit(this);
    search_->setObjectName("accountsSearch");
    search_->setPlaceholderText(text("shell.accounts.search"));
    search_->setAccessibleName(text("shell.accounts.search"));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(240);
    // The search icon is added only when a theme exists, because its colour comes from the theme.
    if (const Theme* theme = Theme::instance()) {
        search_->addAction(icon("search", theme->color(theme->tokens().inkFaint), 16),
                           QLineEdit::LeadingPosition);
    }
    newAccount_ = new QPushButton(text("shell.accounts.new"), this);
    newAccount_->setObjectName("accountsNew");
    newAccount_->setProperty("role", "primary");
    newAccount_->setAccessibleName(text("shell.accounts.new"));
    newAccount_->setCursor(Qt::PointingHandCursor);
    // The button is shown only when a "new-account" drawer is registered.
    newAccount_->setVisible(Registry::instance().hasDrawer("new-account"));
    page_.actions->addWidget(search_);
    page_.actions->addWidget(newAccount_);
    connect(newAccount_, &QPushButton::clicked, this, [this] { shell_.openDrawer("new-account"); });
    // Typing only refilters the data already loaded; nothing is read again.
    connect(search_, &QLineEdit::textChanged, this, [this] { refilter(); });

    // The totals: one line per currency, never added across currencies.
    auto* totalCard = makeCard(this);
    auto* totalColumn = new QVBoxLayout(totalCard);
    totalColumn->setContentsMargins(24, 16, 24, 16);
    totalColumn->setSpacing(4);
    totalColumn->addWidget(makeLabel(text("accounts.total"), "muted", totalCard));
    totals_ = new QWidget(totalCard);
    totals_->setObjectName("accountsTotals");
    totalsColumn_ = new QVBoxLayout(totals_);
    totalsColumn_->setContentsMargins(0, 0, 0, 0);
    totalsColumn_->setSpacing(2);
    totalColumn->addWidget(totals_);
    page_.body->addWidget(totalCard);

    model_ = new AccountBoardModel(this);
    board_ = new AccountBoardView(this);
    board_->setObjectName("accountsBoard");
    board_->setAccessibleName(text("shell.accounts.title"));
    board_->setModel(model_);
    page_.body->addWidget(board_);
    connect(model_, &AccountBoardModel::moveRequested, this, &AccountsScreen::moveAccount);
    // The filter catches Alt+Up and Alt+Down before the list view handles them.
    board_->installEventFilter(this);
    // Header rows are not accounts, so they are skipped. Both click and keyboard activation go to
    // the account page.
    auto openAccount = [this](const QModelIndex& index) {
        if (index.isValid() && !index.data(AccountBoardModel::HeaderRole).toBool()) {
            shell_.navigate("account", {{"id", index.data(AccountBoardModel::IdRole).toString()}});
        }
    };
    connect(board_, &QListView::clicked, this, openAccount);
    connect(board_, &QListView::activated, this, openAccount);
    dragHint_ = makeLabel(text("accounts.dragHint"), "faint", this);
    page_.body->addWidget(dragHint_);
    empty_ = makeLabel(text("accounts.empty"), "muted", this);
    empty_->setObjectName("accountsEmpty");
    empty_->hide();
    page_.body->addWidget(empty_);

    archivedToggle_ = new QPushButton(this);
    archivedToggle_->setObjectName("accountsArchivedToggle");
    archivedToggle_->setProperty("role", "ghost");
    archivedToggle_->setCursor(Qt::PointingHandCursor);
    archivedToggle_->setStyleSheet(QStringLiteral("text-align: left; font-weight: 600;"));
    connect(archivedToggle_, &QPushButton::clicked, this,
            [this] { setArchivedOpen(!archivedOpen_); });
    page_.body->addWidget(archivedToggle_, 0, Qt::AlignLeft);
    archivedModel_ = new ArchivedAccountsModel(this);
    archivedList_ = new QListView(this);
    archivedList_->setObjectName("accountsArchived");
    archivedList_->setModel(archivedModel_);
    archivedList_->setItemDelegate(new ArchivedDelegate(archivedList_));
    archivedList_->setMouseTracking(true);
    archivedList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    archivedList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    archivedList_->setFrameShape(QFrame::NoFrame);
    archivedList_->hide();
    auto openArchived = [this](const QModelIndex& index) {
        if (index.isValid()) {
            shell_.openDrawer("account",
                              {{"id", index.data(ArchivedAccountsModel::IdRole).toString()}});
        }
    };
    connect(archivedList_, &QListView::clicked, this, openArchived);
    connect(archivedList_, &QListView::activated, this, openArchived);
    page_.body->addWidget(archivedList_);
    archivedEmpty_ = makeLabel(text("accounts.archived.empty"), "faint", this);
    archivedEmpty_->hide();
    page_.body->addWidget(archivedEmpty_);

    setTabOrder(search_, newAccount_);
    setTabOrder(newAccount_, board_);
    setTabOrder(board_, archivedToggle_);
    setTabOrder(archivedToggle_, archivedList_);
    // Sets the chevron and hides the empty archived list before the first read arrives.
    setArchivedOpen(false);
}

void AccountsScreen::setData(const appcore::ScreenData& data) {
    // A book with an empty id is ignored, and the previous book stays in place.
    if (data.book.id.empty()) {
        return;
    }
    bookId_ = data.book.id;
    reload();
}

void AccountsScreen::reload() {
    if (bookId_.empty()) {
        return;
    }
    // Each read gets a number. A read that finishes after a newer one has started is dropped, so a
    // slow old result cannot overwrite a newer one.
    const std::uint64_t generation = ++generation_;
    shell_.read(
        this,
        [bookId = bookId_](db::Store& store) {
            // bookId is captured by value, so the read uses the book that was current when reload
            // was called.
            return appcore::loadAccountsView(store.db(), bookId);
        },
        [this, generation](appcore::AccountsView view) {
            if (generation == generation_) {
                apply(std::move(view));
            }
        },
        i18n::t("accounts.action.load"));
}

void AccountsScreen::apply(appcore::AccountsView view) {
    view_ = std::move(view);
    page_.subtitle->setText(qs(view_.subtitle));
    // Deletes the old amount labels along with their layout items before building new ones.
    while (QLayoutItem* item = totalsColumn_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& total : view_.totals) {
        auto* amount = new MoneyLabel(totals_);
        // Several currencies get the smaller 22px size so the lines stack; a single total gets
        // 28px.
        amount->setPixelSize(view_.totals.size() > 1 ? 22 : 28);
        amount->setAmount(qs(total.text), total.negative);
        totalsColumn_->addWidget(amount, 0, Qt::AlignLeft);
    }
    archivedModel_->setRows(view_.archived);
    archivedToggle_->setText(qs(view_.archivedTitle));
    archivedToggle_->setAccessibleName(qs(view_.archivedTitle));
    // Applied again with the same state, so the archived list's height and visibility match the
    // new row count.
    setArchivedOpen(archivedOpen_);
    refilter();
    // Lay the page out now, so that what is drawn next already has its new height.
    if (QLayout* layout = page_.scroll->widget()->layout()) {
        layout->activate();
    }
    Q_EMIT viewApplied();
}

void AccountsScreen::refilter() {
    model_->setSections(view_.sections, search_->text().trimmed());
    board_->fitRows();
    // After a keyboard move, the moved card is selected again in the rebuilt rows, and the id is
    // then cleared so later rebuilds leave the selection alone.
    if (!keepSelected_.isEmpty()) {
        for (int row = 0; row < model_->rowCount(); ++row) {
            const QModelIndex index = model_->index(row);
            if (index.data(AccountBoardModel::IdRole).toString() == keepSelected_ &&
                !index.data(AccountBoardModel::HeaderRole).toBool()) {
                board_->setCurrentIndex(index);
            }
        }
        keepSelected_.clear();
    }
    const bool none = model_->rowCount() == 0;
    board_->setVisible(!none);
    // The drag hint appears only when there are rows, at least two active accounts and no filter.
    dragHint_->setVisible(!none && view_.activeCount > 1 && search_->text().trimmed().isEmpty());
    // One text for a book with no active accounts, another for a filter that matches nothing.
    empty_->setText(view_.activeCount == 0 ? text("accounts.empty") : text("shell.accounts.empty"));
    empty_->setVisible(none);
}

void AccountsScreen::setArchivedOpen(bool open) {
    archivedOpen_ = open;
    if (const Theme* theme = Theme::instance()) {
        archivedToggle_->setIcon(icon(open ? "chevron-down" : "chevron-right",
                                      theme->color(theme->tokens().inkMuted), 16));
    }
    fitListHeight(archivedList_);
    // An open section shows either the list or the empty label, depending on whether there are
    // archived rows.
    archivedList_->setVisible(open && archivedModel_->rowCount() > 0);
    archivedEmpty_->setVisible(open && archivedModel_->rowCount() == 0);
}

void AccountsScreen::moveAccount(const QString& accountId, const QString& kind,
                                 const QString& beforeId) {
    // A copy of the order before the move. It is used to compute the placements and is later
    // compared with the result to decide on a banner.
    const auto before = view_.all;
    const auto placements = ledger::placementsAfterDrop(before, accountId.toStdString(),
                                                        kind.toStdString(), beforeId.toStdString());
    auto result = std::make_shared<ledger::ReorderResult>();
    // The completion callback reaches the shell through this reference and the screen only through
    // the QPointer, which is null if the screen has been destroyed before the write ends.
    ShellApi& shell = shell_;
    QPointer<AccountsScreen> self(this);
    shell.write(
        [bookId = bookId_, placements, result](db::Store& store) {
            *result = ledger::reorderAccounts(store.db(), store.ctx(), bookId, placements);
        },
        i18n::t("accounts.action.reorder"),
        [self, &shell, before, result](std::exception_ptr error) {
            if (!self) {
                return;
            }
            if (error) {
                // The screen shows the stored order again.
                self->reload();
                return;
            }
            // A banner is shown only when movedToKindBanner returns one for this result.
            if (auto banner = appcore::movedToKindBanner(before, *result)) {
                shell.showBanner(qs(*banner));
            }
        });
}

bool AccountsScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == board_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only Alt on its own counts; Alt+Shift+Up, for example, is passed on.
        if (key->modifiers() == Qt::AltModifier &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            moveSelected(key->key() == Qt::Key_Up ? -1 : 1);
            // Returning true keeps the list from also moving its current row.
            return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

void AccountsScreen::moveSelected(int step) {
    const QModelIndex current = board_->currentIndex();
    if (!current.isValid() || current.data(AccountBoardModel::HeaderRole).toBool() ||
        !search_->text().trimmed().isEmpty()) {
        return;
    }
    // One place up is before the row above; one place down is before the row after next.
    const int row = current.row();
    // For card B at row 2 under a header at row 0 (A at 1, C at 3), up targets row 1, before A,
    // and down targets row 4, just past C.
    const int before = step < 0 ? row - 1 : row + 2;
    // The first row cannot move up, and the last row cannot move down.
    if (before < 0 || (step > 0 && row + 1 >= model_->rowCount())) {
        return;
    }
    const auto [kind, beforeId] = model_->dropTarget(before);
    const QString id = current.data(AccountBoardModel::IdRole).toString();
    // If the target is the card itself, the order would not change, so nothing is written.
    if (beforeId == id) {
        return;
    }
    keepSelected_ = id;
    moveAccount(id, kind, beforeId);
}

QWidget* AccountsScreen::searchField() const {
    return search_;
}

void AccountsScreen::scrollToTop() {
    page_.scroll->verticalScrollBar()->setValue(0);
}

}  // namespace zorvik::ui
