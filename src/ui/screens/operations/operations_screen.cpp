#include "ui/screens/operations/operations_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/transaction.h"
#include "ui/kit/period_selector.h"
#include "ui/kit/text.h"
#include "ui/screens/operations/journal_calendar.h"
#include "ui/screens/operations/journal_model.h"
#include "ui/shell/app_root.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

using ledger::OperationColumn;

namespace {

constexpr int kSearchDelayMs = 300;
const char* const kKinds[] = {"expense", "income", "transfer"};

db::LocalKeyValueStore* localStore() {
    AppRoot* root = AppRoot::instance();
    return root ? &root->localStore() : nullptr;
}

// Storage that is unavailable, full or broken only costs the stored choice.
std::optional<std::string> readStored(const std::string& key) {
    try {
        if (auto* s = localStore()) {
            return s->get(key);
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void writeStored(const std::string& key, const std::string& value) {
    try {
        if (auto* s = localStore()) {
            s->set(key, value);
        }
    } catch (const std::exception&) {
    }
}

void removeStored(const std::string& key) {
    try {
        if (auto* s = localStore()) {
            s->remove(key);
        }
    } catch (const std::exception&) {
    }
}

std::vector<std::string> strings(const QVariant& value) {
    std::vector<std::string> out;
    for (const QString& s : value.toStringList()) {
        if (!s.isEmpty()) {
            out.push_back(s.toStdString());
        }
    }
    return out;
}

}  // namespace

struct OperationsScreen::Answer {
    quint64 generation = 0;
    bool counted = false;
    insights::JournalPage page;
    insights::JournalLookups lookups;
    std::vector<std::pair<std::string, std::string>> accounts;
    std::vector<std::pair<std::string, std::string>> categories;
    std::vector<std::pair<std::string, std::string>> counterparties;
};

OperationsScreen::OperationsScreen(ShellApi& shell, QWidget* parent)
    : Screen(parent), shell_(shell), page_(this) {
    now_ = QDateTime::currentMSecsSinceEpoch();
    buildHeader();

    auto* card = makeCard(this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    buildFilterBar(card);

    model_ = new JournalModel(this);
    table_ = new JournalTable(card);
    table_->setObjectName("operationsTable");
    table_->setAccessibleName(text("operations.title"));
    table_->setModel(model_);
    table_->setItemDelegate(new JournalDelegate(table_));
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionsClickable(true);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->setMinimumHeight(480);
    // The delegate draws selection and hover itself.
    table_->setStyleSheet(QStringLiteral(
        "QTableView::item:selected, QTableView::item:hover { background: transparent; }"));
    column->addWidget(table_, 1);
    calendar_ = new JournalCalendar(card);
    calendar_->setObjectName("operationsCalendar");
    calendar_->setMinimumHeight(420);
    calendar_->hide();
    column->addWidget(calendar_, 1);
    empty_ = makeLabel(QString(), "muted", card);
    empty_->setObjectName("operationsEmpty");
    empty_->setContentsMargins(0, 16, 0, 16);
    empty_->hide();
    column->addWidget(empty_);

    auto* pager = new QHBoxLayout();
    footer_ = makeLabel(QString(), "muted", card);
    footer_->setObjectName("operationsFooter");
    back_ = new QPushButton(QStringLiteral("‹"), card);
    back_->setObjectName("operationsBack");
    back_->setAccessibleName(text("operations.pager.back"));
    pageText_ = makeLabel(QString(), "muted", card);
    pageText_->setObjectName("operationsPage");
    forward_ = new QPushButton(QStringLiteral("›"), card);
    forward_->setObjectName("operationsForward");
    forward_->setAccessibleName(text("operations.pager.forward"));
    pager->addWidget(footer_);
    pager->addStretch(1);
    pager->addWidget(back_);
    pager->addWidget(pageText_);
    pager->addWidget(forward_);
    column->addLayout(pager);
    page_.body->addWidget(card);

    connect(back_, &QPushButton::clicked, this, [this] { flip(-1); });
    connect(forward_, &QPushButton::clicked, this, [this] { flip(1); });
    connect(table_, &JournalTable::pageRequested, this, [this](int d) { flip(d); });
    connect(table_, &JournalTable::openRequested, this, [this](const QString& id) {
        shell_.openDrawer("tx", {{"id", id}});
    });
    connect(table_, &JournalTable::deleteRequested, this,
            [this](const QString& id) { askDelete(id); });
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { sortBy(section); });

    setTabOrder(search_, newOperation_);
    setTabOrder(newOperation_, table_);
    refreshChrome();
}

void OperationsScreen::buildHeader() {
    page_.title->setText(text("operations.title"));
    listView_ = new QPushButton(text("operations.view.list"), this);
    calendarView_ = new QPushButton(text("operations.view.calendar"), this);
    for (auto* b : {listView_, calendarView_}) {
        b->setCheckable(true);
        b->setAccessibleDescription(text("operations.view.label"));
        b->setCursor(Qt::PointingHandCursor);
    }
    listView_->setObjectName("operationsListView");
    calendarView_->setObjectName("operationsCalendarView");
    connect(listView_, &QPushButton::clicked, this, [this] {
        view_ = insights::JournalView::List;
        writeStored(insights::viewModeStorageKey(bookKind()), insights::viewModeToStored(view_));
        refreshChrome();
    });
    connect(calendarView_, &QPushButton::clicked, this, [this] {
        view_ = insights::JournalView::Calendar;
        writeStored(insights::viewModeStorageKey(bookKind()), insights::viewModeToStored(view_));
        refreshChrome();
        reloadCalendar();
    });

    search_ = new QLineEdit(this);
    search_->setObjectName("operationsSearch");
    search_->setPlaceholderText(text("operations.search.placeholder"));
    search_->setAccessibleName(text("operations.search.placeholder"));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(260);
    if (const Theme* theme = Theme::instance()) {
        search_->addAction(icon("search", theme->color(theme->tokens().inkFaint), 16),
                           QLineEdit::LeadingPosition);
    }
    searchDelay_ = new QTimer(this);
    searchDelay_->setSingleShot(true);
    searchDelay_->setInterval(kSearchDelayMs);
    // Typing only restarts the wait; the read starts when the person pauses.
    connect(search_, &QLineEdit::textEdited, this, [this] { searchDelay_->start(); });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.isEmpty() && !filter_.search.empty()) {
            searchDelay_->start();
        }
    });
    connect(searchDelay_, &QTimer::timeout, this, [this] {
        auto f = filter_;
        f.search = search_->text().toStdString();
        setFilter(std::move(f));
    });

    newOperation_ = new QPushButton(text("operations.new"), this);
    newOperation_->setObjectName("operationsNew");
    newOperation_->setProperty("role", "primary");
    newOperation_->setToolTip(text("operations.new.tooltip"));
    newOperation_->setAccessibleName(text("operations.new"));
    newOperation_->setCursor(Qt::PointingHandCursor);
    connect(newOperation_, &QPushButton::clicked, this, [this] { shell_.openDrawer("new-tx"); });

    page_.actions->addWidget(listView_);
    page_.actions->addWidget(calendarView_);
    page_.actions->addWidget(search_);
    page_.actions->addWidget(newOperation_);
}

void OperationsScreen::buildFilterBar(QWidget* card) {
    auto* bar = new QHBoxLayout();
    bar->setSpacing(8);
    reset_ = new QPushButton(card);
    reset_->setObjectName("operationsReset");
    reset_->setAccessibleName(text("operations.reset.tooltip"));
    if (const Theme* theme = Theme::instance()) {
        reset_->setIcon(icon("refresh", theme->color(theme->tokens().ink), 16));
    }
    connect(reset_, &QPushButton::clicked, this, [this] { setFilter({}); });

    period_ = new PeriodSelector(card);
    period_->setObjectName("operationsPeriod");
    period_->setNow(now_);
    connect(period_, &PeriodSelector::stateChanged, this, [this] {
        auto f = filter_;
        f.period = period_->state();
        setFilter(std::move(f));
    });

    auto combo = [&](const char* name) {
        auto* c = new QComboBox(card);
        c->setObjectName(name);
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return c;
    };
    accounts_ = combo("operationsAccounts");
    categories_ = combo("operationsCategories");
    kinds_ = combo("operationsKinds");
    kinds_->addItem(text("operations.filter.kind.all"), QString());
    for (const char* k : kKinds) {
        kinds_->addItem(text(std::string("operations.filter.kind.") + k), QString(k));
    }
    accounts_->setAccessibleName(text("operations.filter.accounts"));
    kinds_->setAccessibleName(text("operations.filter.kind.all"));
    connect(accounts_, &QComboBox::activated, this, [this](int i) {
        auto f = filter_;
        const QString id = accounts_->itemData(i).toString();
        f.accountIds = id.isEmpty() ? std::vector<std::string>{} : std::vector{id.toStdString()};
        setFilter(std::move(f));
    });
    connect(categories_, &QComboBox::activated, this, [this](int i) {
        auto f = filter_;
        const QString id = categories_->itemData(i).toString();
        auto ids = id.isEmpty() ? std::vector<std::string>{} : std::vector{id.toStdString()};
        if (bookKind() == insights::JournalBookKind::Business) {
            f.counterpartyIds = ids;
        } else {
            f.categoryIds = ids;
        }
        setFilter(std::move(f));
    });
    connect(kinds_, &QComboBox::activated, this, [this](int i) {
        auto f = filter_;
        const QString k = kinds_->itemData(i).toString();
        f.kinds = k.isEmpty() ? std::vector<std::string>{} : std::vector{k.toStdString()};
        setFilter(std::move(f));
    });

    hideFuture_ = new QCheckBox(text("operations.filter.hideFuture"), card);
    hideFuture_->setObjectName("operationsHideFuture");
    connect(hideFuture_, &QCheckBox::toggled, this, [this](bool on) {
        auto f = filter_;
        f.hideFuture = on;
        setFilter(std::move(f));
    });

    columnsButton_ = new QToolButton(card);
    columnsButton_->setObjectName("operationsColumns");
    columnsButton_->setText(text("operations.columns.title"));
    columnsButton_->setToolTip(text("operations.columns.button"));
    columnsButton_->setAccessibleName(text("operations.columns.button"));
    columnsButton_->setPopupMode(QToolButton::InstantPopup);
    columnsButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    columnsButton_->setMinimumWidth(
        columnsButton_->fontMetrics().horizontalAdvance(columnsButton_->text()) + 40);
    columnsButton_->setMenu(new QMenu(columnsButton_));
    connect(columnsButton_->menu(), &QMenu::aboutToShow, this, [this] { rebuildColumnMenu(); });

    bar->addWidget(reset_);
    bar->addWidget(period_);
    bar->addWidget(accounts_);
    bar->addWidget(categories_);
    bar->addWidget(kinds_);
    bar->addWidget(hideFuture_);
    bar->addStretch(1);
    bar->addWidget(columnsButton_);
    static_cast<QVBoxLayout*>(card->layout())->addLayout(bar);
}

insights::JournalBookKind OperationsScreen::bookKind() const {
    return ledger::bookKindOf(bookKind_) == "business" ? insights::JournalBookKind::Business
                                                       : insights::JournalBookKind::Personal;
}

void OperationsScreen::setData(const appcore::ScreenData& data) {
    const bool bookChanged = data.book.id != bookId_;
    const bool kindChanged = data.book.kind != bookKind_;
    bookId_ = data.book.id;
    bookName_ = data.book.name;
    bookKind_ = data.book.kind;
    if (bookChanged) {
        // The filter lives as long as the open book.
        filter_ = {};
        search_->setText({});
    }
    if (bookChanged || kindChanged) {
        readStoredChoices();
    }
    if (bookChanged) {
        sort_ = {};
        model_->setSort(sort_);
    }
    // Every write refreshes the screen data: the page is read again where it stands.
    reload(true);
    reloadCalendar();
}

void OperationsScreen::readStoredChoices() {
    columns_ = insights::visibleColumnsFromStored(
        readStored(insights::columnsStorageKey(bookKind(), false)), bookKind(), false);
    view_ = insights::viewModeFromStored(readStored(insights::viewModeStorageKey(bookKind())));
    model_->setColumns(columns_);
    refreshChrome();
}

void OperationsScreen::storeColumns() {
    writeStored(insights::columnsStorageKey(bookKind(), false),
                insights::columnsToStored(columns_));
    model_->setColumns(columns_);
    refreshChrome();
}

void OperationsScreen::rebuildColumnMenu() {
    QMenu* menu = columnsButton_->menu();
    menu->clear();
    auto* reset = menu->addAction(text("operations.columns.reset"));
    connect(reset, &QAction::triggered, this, [this] {
        removeStored(insights::columnsStorageKey(bookKind(), false));
        columns_ = insights::defaultColumns(bookKind(), false);
        model_->setColumns(columns_);
        refreshChrome();
    });
    menu->addSeparator();
    auto addToggle = [&](OperationColumn c, bool shown) {
        auto* a = menu->addAction(qs(insights::columnLabel(i18n::currentLanguage(), c)));
        a->setCheckable(true);
        a->setChecked(shown);
        connect(a, &QAction::triggered, this, [this, c] {
            columns_ = insights::toggleColumn(columns_, c);
            storeColumns();
        });
    };
    for (auto c : columns_) {
        addToggle(c, true);
    }
    menu->addSeparator();
    for (auto c : insights::availableColumns(false)) {
        if (std::find(columns_.begin(), columns_.end(), c) == columns_.end()) {
            addToggle(c, false);
        }
    }
}

void OperationsScreen::openWith(const QVariantMap& args) {
    insights::OperationsFilter f;
    f.accountIds = strings(args.value("accountIds"));
    f.categoryIds = strings(args.value("categoryIds"));
    f.counterpartyIds = strings(args.value("counterpartyIds"));
    f.kinds = strings(args.value("kinds"));
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
    if (args.contains("from")) {
        from = args.value("from").toLongLong();
    }
    if (args.contains("to")) {
        to = args.value("to").toLongLong();
    }
    insights::setCustomInstants(f, from, to);
    search_->setText({});
    setFilter(std::move(f));
}

void OperationsScreen::setFilter(insights::OperationsFilter filter) {
    searchDelay_->stop();
    if (QString::fromStdString(filter.search) != search_->text()) {
        search_->setText(QString::fromStdString(filter.search));
    }
    filter_ = std::move(filter);
    pageIndex_ = 0;
    pageStarts_.clear();
    reload(true);
    reloadCalendar();
    scrollToTop();
}

void OperationsScreen::sortBy(int section) {
    if (section < 0 || section >= static_cast<int>(columns_.size())) {
        return;
    }
    sort_ = ledger::sortAfterClick(sort_, columns_[section]);
    model_->setSort(sort_);
    pageIndex_ = 0;
    pageStarts_.clear();
    reload(false);
    scrollToTop();
}

void OperationsScreen::flip(int delta) {
    const int target = pageIndex_ + delta;
    if (target < 0 || loading_) {
        return;
    }
    if (delta > 0 && !next_) {
        return;
    }
    if (delta > 0) {
        if (static_cast<int>(pageStarts_.size()) <= target) {
            pageStarts_.resize(target + 1);
        }
        pageStarts_[target] = next_;
    }
    pageIndex_ = target;
    reload(false);
}

void OperationsScreen::reload(bool withCount) {
    if (bookId_.empty()) {
        return;
    }
    insights::JournalRequest r;
    r.bookId = bookId_;
    r.bookKind = bookKind();
    r.filter = filter_;
    r.sort = sort_;
    r.nowMs = now_;
    r.withCount = withCount;
    if (pageIndex_ > 0 && pageIndex_ < static_cast<int>(pageStarts_.size())) {
        r.after = pageStarts_[pageIndex_];
    }
    const quint64 generation = ++generation_;
    loading_ = true;
    refreshChrome();
    shell_.read(
        this,
        [r, generation](db::Store& store) {
            const db::Db& db = store.db();
            Answer a;
            a.generation = generation;
            a.counted = r.withCount;
            a.page = insights::readJournalPage(db, r);
            if (auto book = ledger::getBook(db, r.bookId)) {
                a.lookups.bookCurrency = book->defaultCurrency;
            }
            for (const auto& acc : ledger::listAccounts(db, r.bookId)) {
                a.lookups.accountNames[acc.id] = acc.name;
                a.lookups.accountCurrencies[acc.id] = acc.currency;
                a.accounts.emplace_back(acc.id, acc.name);
            }
            for (const auto& c : ledger::listCategories(db, r.bookId)) {
                a.lookups.categoryNames[c.id] = c.name;
                a.categories.emplace_back(c.id, c.name);
            }
            for (const auto& cp : ledger::listCounterparties(db, r.bookId)) {
                a.lookups.counterpartyNames[cp.id] = cp.name;
                a.counterparties.emplace_back(cp.id, cp.name);
            }
            return a;
        },
        [this](Answer a) { showAnswer(std::move(a)); }, i18n::t("operations.action.load"));
}

void OperationsScreen::reloadCalendar() {
    if (bookId_.empty() || view_ != insights::JournalView::Calendar) {
        return;
    }
    insights::CalendarRequest r;
    r.bookId = bookId_;
    r.filter = filter_;
    r.nowMs = now_;
    const quint64 generation = ++calendarGeneration_;
    calendar_->setLoading(true);
    shell_.read(
        this,
        [r, generation](db::Store& store) {
            return std::make_pair(
                generation, insights::readCalendarView(store.db(), i18n::currentLanguage(), r));
        },
        [this](std::pair<quint64, insights::CalendarView> answer) {
            // A newer request is on its way: this answer is already stale.
            if (answer.first == calendarGeneration_) {
                calendar_->setView(std::move(answer.second));
            }
        },
        i18n::t("operations.action.load"));
}

void OperationsScreen::showAnswer(Answer a) {
    // A newer request is on its way: this answer is already stale.
    if (a.generation != generation_) {
        return;
    }
    loading_ = false;
    if (a.counted) {
        total_ = a.page.total;
    }
    next_ = a.page.next;
    shownRows_ = static_cast<std::int64_t>(a.page.rows.size());
    fillChoices(a);
    model_->setPage(std::move(a.page.rows), std::move(a.lookups), sort_, now_);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    const auto description =
        std::find(columns_.begin(), columns_.end(), OperationColumn::Description);
    table_->horizontalHeader()->setStretchLastSection(description == columns_.end());
    if (description != columns_.end()) {
        table_->horizontalHeader()->setSectionResizeMode(
            static_cast<int>(description - columns_.begin()), QHeaderView::Stretch);
    }
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (model_->isHeader(row)) {
            table_->setSpan(row, 0, 1, std::max(1, model_->columnCount()));
        }
    }
    table_->resizeRowsToContents();
    if (table_->hasFocus() || !table_->currentIndex().isValid()) {
        table_->selectFirstOperation();
    }
    refreshChrome();
    Q_EMIT pageShown();
}

void OperationsScreen::fillChoices(const Answer& a) {
    auto refill = [](QComboBox* box, const QString& all,
                     const std::vector<std::pair<std::string, std::string>>& items,
                     const std::vector<std::string>& chosen) {
        QSignalBlocker block(box);
        box->clear();
        box->addItem(all, QString());
        for (const auto& [id, name] : items) {
            box->addItem(qs(name), qs(id));
        }
        const int at = chosen.empty() ? 0 : box->findData(qs(chosen.front()));
        box->setCurrentIndex(at < 0 ? 0 : at);
    };
    refill(accounts_, text("operations.filter.accounts"), a.accounts, filter_.accountIds);
    if (bookKind() == insights::JournalBookKind::Business) {
        refill(categories_, text("operations.filter.counterparties"), a.counterparties,
               filter_.counterpartyIds);
    } else {
        refill(categories_, text("operations.filter.categories"), a.categories,
               filter_.categoryIds);
    }
    QSignalBlocker block(kinds_);
    const int k = filter_.kinds.empty() ? 0 : kinds_->findData(qs(filter_.kinds.front()));
    kinds_->setCurrentIndex(k < 0 ? 0 : k);
}

void OperationsScreen::refreshChrome() {
    const auto lang = i18n::currentLanguage();
    const bool active = isFilterActive(filter_, false);
    reset_->setEnabled(active);
    reset_->setToolTip(text(active ? "operations.reset.tooltip" : "operations.reset.idle"));
    {
        QSignalBlocker b1(period_);
        period_->setState(filter_.period);
        QSignalBlocker b2(hideFuture_);
        hideFuture_->setChecked(filter_.hideFuture);
    }
    hideFuture_->setVisible(bookKind() == insights::JournalBookKind::Personal);
    listView_->setChecked(view_ == insights::JournalView::List);
    calendarView_->setChecked(view_ == insights::JournalView::Calendar);
    for (QPushButton* b : {listView_, calendarView_}) {
        b->setProperty("role", b->isChecked() ? "primary" : "");
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
    const bool list = view_ == insights::JournalView::List;
    columnsButton_->setVisible(list);
    table_->setVisible(list);
    calendar_->setVisible(!list);
    for (QWidget* w : std::initializer_list<QWidget*>{back_, forward_, pageText_, footer_}) {
        w->setVisible(list);
    }
    page_.subtitle->setText(qs(insights::journalSubtitle(lang, bookName_, total_, filter_.period)));
    const auto pager = insights::journalPager(lang, total_, pageIndex_, shownRows_, loading_);
    pageText_->setText(qs(pager.pageText));
    footer_->setText(qs(pager.footer));
    back_->setEnabled(pager.canGoBack && !loading_);
    forward_->setEnabled(pager.canGoForward && next_.has_value() && !loading_);
    const bool none = !loading_ && model_->operationCount() == 0;
    empty_->setText(qs(insights::journalEmptyText(lang, active)));
    empty_->setVisible(none && list);
}

void OperationsScreen::askDelete(const QString& id) {
    QMessageBox box(QMessageBox::Question, text("operations.delete.title"),
                    text("operations.delete.question"), QMessageBox::NoButton, this);
    auto* yes = box.addButton(text("operations.delete.confirm"), QMessageBox::DestructiveRole);
    box.addButton(text("operations.delete.cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.exec();
    if (box.clickedButton() != yes) {
        return;
    }
    const std::string opId = id.toStdString();
    shell_.write(
        [opId](db::Store& store) { ledger::softDeleteTransaction(store.db(), store.ctx(), opId); },
        i18n::t("tx-drawer.action.delete"));
}

QWidget* OperationsScreen::searchField() const {
    return search_;
}

QLabel* OperationsScreen::subtitle() const {
    return page_.subtitle;
}

void OperationsScreen::scrollToTop() {
    page_.scroll->verticalScrollBar()->setValue(0);
    table_->scrollToTop();
}

}  // namespace zorvik::ui
