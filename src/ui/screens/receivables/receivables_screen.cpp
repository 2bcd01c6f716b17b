/*
 * Builds the settlements screen: a header button for a new income plan, three summary tiles, a
 * filter row, a card holding the tree table with its empty line and footer, and a first-run card
 * shown in place of all of them. setData stores the book id and calls reload, which snapshots the
 * filter and clock and runs appcore::loadReceivablesScreen through the shell's read call. Only the
 * reply of the latest reload reaches apply, which fills the tiles, rebuilds the counterparty list,
 * feeds the model and switches visibility. Table clicks go through activate, which opens a drawer
 * or closes plans through shell writes. The filling_ flag stops filter changes made by code from
 * starting reloads.
 */
#include "ui/screens/receivables/receivables_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ledger/planned_payment.h"
#include "ui/kit/money.h"
#include "ui/kit/text.h"
#include "ui/screens/receivables/receivables_model.h"

namespace zorvik::ui {

// clock_ defaults to wall-clock milliseconds since the epoch; setClock replaces it, and reload
// reads it once per load to fix the "now" of the figures.
ReceivablesScreen::ReceivablesScreen(ShellApi& shell, QWidget* parent)
    : Screen(parent),
      shell_(shell),
      page_(this),
      clock_([] { return QDateTime::currentMSecsSinceEpoch(); }) {
    setObjectName("receivablesScreen");
    page_.title->setText(text("receivables.title"));
    newPlan_ = new QPushButton(text("receivables.new"), this);
    newPlan_->setObjectName("receivablesNew");
    newPlan_->setProperty("role", "primary");
    newPlan_->setCursor(Qt::PointingHandCursor);
    page_.actions->addWidget(newPlan_);
    // The drawer opens preset to the income kind, matching the screen's side of the settlements.
    connect(newPlan_, &QPushButton::clicked, this, [this] {
        shell_.openDrawer("new-planned-payment", {{"kind", "income"}});
    });

    tiles_ = new QWidget(this);
    auto* tileRow = new QHBoxLayout(tiles_);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(16);
    owed_ = makeTile(tiles_, tileRow, "receivablesTileOwed");
    net_ = makeTile(tiles_, tileRow, "receivablesTileNet");
    owe_ = makeTile(tiles_, tileRow, "receivablesTileOwe");
    page_.body->addWidget(tiles_);

    filters_ = new QWidget(this);
    auto* filterRow = new QHBoxLayout(filters_);
    filterRow->setContentsMargins(0, 0, 0, 0);
    filterRow->setSpacing(8);
    counterparty_ = new QComboBox(filters_);
    counterparty_->setObjectName("receivablesCounterparty");
    counterparty_->setMinimumWidth(200);
    counterparty_->setAccessibleName(text("receivables.filter.all-counterparties"));
    kind_ = new QComboBox(filters_);
    kind_->setObjectName("receivablesKind");
    kind_->addItem(text("receivables.filter.kind-all"), QString());
    kind_->addItem(text("receivables.filter.income"), QStringLiteral("income"));
    kind_->addItem(text("receivables.filter.expense"), QStringLiteral("expense"));
    kind_->setAccessibleName(text("receivables.filter.kind-all"));
    overdue_ = new QCheckBox(text("receivables.filter.overdue"), filters_);
    overdue_->setObjectName("receivablesOverdue");
    reset_ = new QPushButton(text("receivables.filter.reset"), filters_);
    reset_->setObjectName("receivablesReset");
    reset_->setProperty("role", "ghost");
    reset_->setCursor(Qt::PointingHandCursor);
    filterRow->addWidget(counterparty_);
    filterRow->addWidget(kind_);
    filterRow->addWidget(overdue_);
    filterRow->addWidget(reset_);
    filterRow->addStretch(1);
    page_.body->addWidget(filters_);
    // Filter widgets changed by the user reload at once; code that sets them (reset, openWith,
    // apply) raises filling_ first, so a batch of changes does not start one read per widget.
    auto refilter = [this] {
        if (!filling_) {
            reload();
        }
    };
    connect(counterparty_, &QComboBox::currentIndexChanged, this, refilter);
    connect(kind_, &QComboBox::currentIndexChanged, this, refilter);
    connect(overdue_, &QCheckBox::toggled, this, refilter);
    // Resetting three widgets would emit up to three change signals; under filling_ they are
    // ignored and a single reload follows.
    connect(reset_, &QPushButton::clicked, this, [this] {
        filling_ = true;
        counterparty_->setCurrentIndex(0);
        kind_->setCurrentIndex(0);
        overdue_->setChecked(false);
        filling_ = false;
        reload();
    });

    card_ = makeCard(this);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(16, 8, 16, 16);
    model_ = new ReceivablesModel(this);
    table_ = new ReceivablesView(card_);
    table_->setObjectName("receivablesTable");
    table_->setAccessibleName(text("receivables.title"));
    table_->setModel(model_);
    column->addWidget(table_);
    emptyLine_ = makeLabel({}, "muted", card_);
    emptyLine_->setObjectName("receivablesEmptyLine");
    emptyLine_->setContentsMargins(0, 16, 0, 8);
    column->addWidget(emptyLine_);
    footer_ = makeLabel({}, "section", card_);
    footer_->setObjectName("receivablesFooter");
    footerHint_ = makeLabel({}, "faint", card_);
    column->addSpacing(8);
    column->addWidget(footer_);
    column->addWidget(footerHint_);
    page_.body->addWidget(card_);
    // clicked keeps the clicked column, so a click in the Action column closes plans, while Enter
    // (activated) is redirected to the Name column and only opens.
    connect(table_, &QTreeView::clicked, this, &ReceivablesScreen::activate);
    connect(table_, &QTreeView::activated, this, [this](const QModelIndex& index) {
        // Enter on a row: the action under the keyboard is the row's own (open it).
        activate(index.siblingAtColumn(ReceivablesModel::Name));
    });
    // ReceivablesView sizes itself to its visible rows, so expanding or collapsing changes its
    // height; updateGeometry lets the scrolled page lay it out again.
    connect(table_, &QTreeView::expanded, table_, [this] { table_->updateGeometry(); });
    connect(table_, &QTreeView::collapsed, table_, [this] { table_->updateGeometry(); });

    firstRun_ = makeCard(this);
    firstRun_->setObjectName("receivablesFirstRun");
    auto* empty = new QVBoxLayout(firstRun_);
    empty->setContentsMargins(32, 32, 32, 32);
    empty->setSpacing(12);
    empty->addWidget(makeLabel(text("receivables.empty.title"), "section", firstRun_));
    empty->addWidget(makeLabel(text("receivables.empty.body"), "muted", firstRun_));
    auto* plan = new QPushButton(text("receivables.new"), firstRun_);
    plan->setObjectName("receivablesFirstRunNew");
    plan->setProperty("role", "primary");
    plan->setCursor(Qt::PointingHandCursor);
    // Forwarding to newPlan_'s click makes both buttons open the same drawer with the same
    // arguments.
    connect(plan, &QPushButton::clicked, newPlan_, &QPushButton::click);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(plan);
    buttonRow->addStretch(1);
    empty->addLayout(buttonRow);
    page_.body->addWidget(firstRun_);
    firstRun_->hide();

    setTabOrder(newPlan_, counterparty_);
    setTabOrder(counterparty_, kind_);
    setTabOrder(kind_, overdue_);
    setTabOrder(overdue_, reset_);
    setTabOrder(reset_, table_);
}

// Builds one summary card with a muted title, a 22 px money value and a faint caption, adds it to
// the given row and returns the three labels; their texts stay empty until apply fills them.
ReceivablesScreen::Tile ReceivablesScreen::makeTile(QWidget* parent, QLayout* row,
                                                    const char* name) {
    auto* card = makeCard(parent);
    card->setObjectName(name);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(4);
    Tile tile{makeLabel({}, "muted", card), new MoneyLabel(card), makeLabel({}, "faint", card)};
    tile.value->setPixelSize(22);
    column->addWidget(tile.title);
    column->addWidget(tile.value, 0, Qt::AlignLeft);
    column->addWidget(tile.caption);
    row->addWidget(card);
    return tile;
}

void ReceivablesScreen::setData(const appcore::ScreenData& data) {
    bookId_ = data.book.id;
    reload();
}

// Preselects a counterparty passed by another screen. If the list does not hold the id yet, for
// example before the first load, an item with the id as both text and data is added so the
// selection can land; apply later rebuilds the list and reselects by that data. An empty or
// missing id leaves the filters untouched.
void ReceivablesScreen::openWith(const QVariantMap& args) {
    const QString id = args.value(QStringLiteral("counterpartyId")).toString();
    if (id.isEmpty()) {
        return;
    }
    filling_ = true;
    if (counterparty_->findData(id) < 0) {
        counterparty_->addItem(id, id);
    }
    counterparty_->setCurrentIndex(counterparty_->findData(id));
    filling_ = false;
    reload();
}

// The first item of each combo carries an empty QString as data, so choosing "all" leaves the
// matching filter field unset rather than set to an empty string.
ledger::ReceivablesFilter ReceivablesScreen::filter() const {
    ledger::ReceivablesFilter f;
    if (const QString id = counterparty_->currentData().toString(); !id.isEmpty()) {
        f.counterpartyId = id.toStdString();
    }
    if (const QString kind = kind_->currentData().toString(); !kind.isEmpty()) {
        f.kind = kind.toStdString();
    }
    f.overdueOnly = overdue_->isChecked();
    return f;
}

// Without a book id there is nothing to load. Each call takes a new generation and the worker
// lambda captures copies of the book id, the current time and the filter, so later widget changes
// do not affect a running read. A reply is applied only if no newer reload began: after two quick
// reloads with generations 4 and 5, the reply of 4 arrives while generation_ is 5 and is dropped.
void ReceivablesScreen::reload() {
    if (bookId_.empty()) {
        return;
    }
    const std::uint64_t generation = ++generation_;
    shell_.read(
        this,
        [bookId = bookId_, now = clock_(), f = filter()](db::Store& store) {
            return appcore::loadReceivablesScreen(store.db(), bookId, now, f);
        },
        [this, generation](appcore::ReceivablesScreenData data) {
            if (generation == generation_) {
                apply(std::move(data));
            }
        },
        i18n::t("receivables.action.load"));
}

// Keeps the loaded data in screen_ so the model rows and the accessors stay valid, then pushes
// every text into the widgets.
void ReceivablesScreen::apply(appcore::ReceivablesScreenData data) {
    screen_ = std::move(data);
    const auto& t = screen_.text;
    page_.subtitle->setText(qs(t.subtitle));
    auto setTile = [](Tile& tile, const appcore::ReceivablesTile& text) {
        tile.title->setText(qs(text.title));
        tile.value->setAmount(qs(text.value), text.negative);
        tile.caption->setText(qs(text.caption));
    };
    setTile(owed_, t.owedToMe);
    setTile(net_, t.net);
    setTile(owe_, t.iOwe);

    // clear and addItem change the current index; filling_ keeps those signals from reloading. The
    // previous choice is found again by its data, and if that counterparty is no longer listed the
    // selection falls back to index 0, "all".
    filling_ = true;
    const QString chosen = counterparty_->currentData().toString();
    counterparty_->clear();
    counterparty_->addItem(text("receivables.filter.all-counterparties"), QString());
    for (const auto& c : screen_.counterparties) {
        counterparty_->addItem(qs(c.name), qs(c.id));
    }
    const int at = counterparty_->findData(chosen);
    counterparty_->setCurrentIndex(at < 0 ? 0 : at);
    filling_ = false;
    // The reset button shows only while the loaded view reports an active filter.
    reset_->setVisible(screen_.view.filtered);

    model_->setRows(t.rows);
    // fitRows runs after the model has its new rows so the view's height matches them.
    table_->fitRows();
    const bool rows = !t.rows.empty();
    table_->setVisible(rows);
    emptyLine_->setText(qs(t.emptyLine));
    emptyLine_->setVisible(!rows);
    footer_->setText(qs(t.footer));
    footer_->setVisible(rows);
    footerHint_->setText(qs(t.footerHint));
    footerHint_->setVisible(rows);
    // On first run the intro card replaces the table card, the tiles and the filters.
    firstRun_->setVisible(t.firstRun);
    card_->setVisible(!t.firstRun);
    tiles_->setVisible(!t.firstRun);
    filters_->setVisible(!t.firstRun);
    // Emitted only after every widget has its new state, so listeners see the finished screen.
    Q_EMIT loaded();
}

// In the Action column a plan row closes that plan at once and a counterparty row asks before
// closing all its plans. Elsewhere a plan row opens its plan, a counterparty row with exactly one
// plan (onlyPlanId set) opens that plan, and any other counterparty row opens the counterparty.
void ReceivablesScreen::activate(const QModelIndex& index) {
    if (!index.isValid()) {
        return;
    }
    const bool plan = index.data(ReceivablesModel::IsPlanRole).toBool();
    const QString id = index.data(ReceivablesModel::IdRole).toString();
    if (index.column() == ReceivablesModel::Action) {
        if (plan) {
            closeOne(id);
        } else {
            askCloseAll(index);
        }
        return;
    }
    if (plan) {
        shell_.openDrawer("planned-payment", {{"id", id}});
        return;
    }
    const auto* row = model_->rowAt(index);
    if (row != nullptr && row->onlyPlanId) {
        shell_.openDrawer("planned-payment", {{"id", qs(*row->onlyPlanId)}});
    } else {
        shell_.openDrawer("counterparty", {{"id", id}});
    }
}

// The box is opened non-modally and deletes itself on close; confirm_ is a QPointer, so
// confirmation() returns null once it is gone. The lambda copies the book and counterparty ids at
// asking time, so a reload while the box is open does not change what gets closed. Only the OK
// button triggers the write.
void ReceivablesScreen::askCloseAll(const QModelIndex& index) {
    const auto* row = model_->rowAt(index);
    if (row == nullptr) {
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Question, text("receivables.close-all.title"),
                                qs(row->closeConfirmText), QMessageBox::NoButton, this);
    box->setObjectName("receivablesCloseAllConfirm");
    box->setInformativeText(qs(row->closeTotalsText));
    auto* ok = box->addButton(text("receivables.close-all.ok"), QMessageBox::AcceptRole);
    ok->setObjectName("receivablesCloseAllOk");
    box->addButton(text("receivables.close-all.cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    confirm_ = box;
    connect(box, &QMessageBox::buttonClicked, this,
            [this, ok, bookId = bookId_, counterpartyId = row->counterpartyId](QAbstractButton* b) {
                if (b != ok) {
                    return;
                }
                shell_.write(
                    [bookId, counterpartyId](db::Store& store) {
                        ledger::closeAllPlannedForCounterparty(store.db(), store.ctx(), bookId,
                                                               counterpartyId);
                    },
                    i18n::t("receivables.action.close-all"));
            });
    box->open();
}

// Closes a single plan with no confirmation step, through the shell's write call.
void ReceivablesScreen::closeOne(const QString& planId) {
    shell_.write(
        [bookId = bookId_, planId = planId.toStdString()](db::Store& store) {
            ledger::closeOnePlanned(store.db(), store.ctx(), bookId, planId);
        },
        i18n::t("receivables.action.close-one"));
}

void ReceivablesScreen::scrollToTop() {
    page_.scroll->verticalScrollBar()->setValue(0);
}

}  // namespace zorvik::ui
