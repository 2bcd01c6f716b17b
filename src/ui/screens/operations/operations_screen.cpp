/*
 * The operations journal screen. It builds a header (list and calendar toggles, search, new,
 * export and import), a bar of filter chips, the journal table with its pager, a calendar view and
 * an empty state. A change of filter goes through setFilter, which sets paging back to the first
 * page and starts three worker reads through shell_.read: the page (reload), the match count
 * (recount, first capped and then exact) and the calendar (reloadCalendar). Each read carries a
 * generation number, and an answer whose generation is no longer the latest is dropped. The view
 * mode and the visible columns are kept per book kind in the local key-value store and read again
 * when the book or its kind changes. In fixed-account mode the screen sits inside an account page:
 * it hides its own header, always shows the list, and sizes itself to its content.
 */
#include "ui/screens/operations/operations_screen.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "appcore/tx_actions.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/search_text.h"
#include "ledger/transaction.h"
#include "ledger/transaction_query.h"
#include "ui/drawers/export/export_dialog.h"
#include "ui/drawers/import/import_wizard.h"
#include "ui/drawers/transaction/scope_dialog.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/period_selector.h"
#include "ui/kit/text.h"
#include "ui/screens/operations/column_picker.h"
#include "ui/screens/operations/journal_calendar.h"
#include "ui/screens/operations/journal_model.h"
#include "ui/shell/app_root.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

using ledger::OperationColumn;

namespace {

// The pause after the last edit before the typed text becomes the filter. Each edit restarts the
// single-shot timer set up in buildHeader.
constexpr int kSearchDelayMs = 300;
// Below this width the journal lays out as on a phone: the list alone, with the
// description and amount columns.
constexpr int kNarrowWidth = 640;
// The kind values the kinds chip offers. Each is both the filter value and the suffix of its text
// key, and this order is the order in the chip.
const char* const kKinds[] = {"expense", "income", "transfer"};

// Null when there is no AppRoot instance. The stored-choice helpers below then do nothing, and a
// read gives nullopt.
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

// A failure is swallowed, as in readStored, so only this choice is not kept.
void writeStored(const std::string& key, const std::string& value) {
    try {
        if (auto* s = localStore()) {
            s->set(key, value);
        }
    } catch (const std::exception&) {
    }
}

// A failure is swallowed: the stored choice simply stays.
void removeStored(const std::string& key) {
    try {
        if (auto* s = localStore()) {
            s->remove(key);
        }
    } catch (const std::exception&) {
    }
}

// The ids a chip's entry stands for: none ("all"), one, or the several a drill-down chose.
std::vector<std::string> idsOf(const QComboBox* box, int index) {
    // fillChip gives each entry either a QString id (empty for the "all" entry) or a QStringList
    // for a multi-item drill-down entry. So "all" yields an empty vector, which means no
    // restriction.
    const QVariant data = box->itemData(index);
    std::vector<std::string> out;
    if (data.userType() == QMetaType::QStringList) {
        for (const QString& id : data.toStringList()) {
            out.push_back(id.toStdString());
        }
    } else if (!data.toString().isEmpty()) {
        out.push_back(data.toString().toStdString());
    }
    return out;
}

// Drops empty entries, so ["a", ""] gives {"a"}. A missing key gives an empty QVariant and so an
// empty vector.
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

// What one page read brings back to the UI thread: the generation it was asked under, the page,
// the lookup maps the model uses for its texts, and the id/name pairs that refill the chips.
struct OperationsScreen::Answer {
    quint64 generation = 0;
    insights::JournalPage page;
    insights::JournalLookups lookups;
    std::vector<std::pair<std::string, std::string>> accounts;
    std::vector<std::pair<std::string, std::string>> categories;
    std::vector<std::pair<std::string, std::string>> counterparties;
};

OperationsScreen::OperationsScreen(ShellApi& shell, QWidget* parent, bool fixedAccount)
    : Screen(parent), shell_(shell), page_(this), fixed_(fixedAccount) {
    // Taken once. The period selector, every request and the model's texts all measure against
    // this instant.
    now_ = QDateTime::currentMSecsSinceEpoch();
    buildHeader();
    if (fixed_) {
        // The account page around it has the title, the actions and the scrolling.
        for (QWidget* w : std::initializer_list<QWidget*>{page_.eyebrow, page_.title,
                                                          page_.subtitle, listView_, calendarView_,
                                                          search_, importButton_, newOperation_}) {
            w->hide();
        }
        // With no margins and no scroll bar, the embedded card's height is its content's. The
        // event filter on the scroll body (see eventFilter) asks for new geometry when its layout
        // changes.
        page_.scroll->widget()->layout()->setContentsMargins(0, 0, 0, 0);
        page_.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        page_.scroll->widget()->installEventFilter(this);
        // A fixed vertical policy makes the surrounding layout use exactly the height sizeHint
        // reports.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    auto* card = makeCard(this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    // Must come after the column layout is on the card: buildFilterBar appends its row to
    // card->layout(), cast to QVBoxLayout.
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
    // Hidden until refreshChrome finds the calendar view chosen.
    calendar_->hide();
    column->addWidget(calendar_, 1);
    empty_ = makeLabel(QString(), "muted", card);
    empty_->setObjectName("operationsEmpty");
    empty_->setContentsMargins(0, 16, 0, 16);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->hide();
    column->addWidget(empty_);
    emptyReset_ = new QPushButton(text("operations.empty.reset"), card);
    emptyReset_->setObjectName("operationsEmptyReset");
    emptyReset_->hide();
    column->addWidget(emptyReset_, 0, Qt::AlignHCenter);
    // clear() empties the field. The textChanged handler then restarts the search wait while the
    // filter still holds a search, so the journal is read again without it.
    connect(emptyReset_, &QPushButton::clicked, this, [this] {
        search_->clear();
        search_->setFocus(Qt::OtherFocusReason);
    });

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
    // Beside the count rather than in the header, whose width the subtitle needs.
    pager->addWidget(importButton_);
    // In the full screen the export button is in the header actions (see buildHeader). Here it
    // joins the pager row instead.
    if (fixed_) {
        // An account's page has no room for it in its header: it exports what this
        // journal lists, so it sits with the journal's own controls.
        exportButton_->setProperty("role", "ghost");
        pager->addWidget(exportButton_);
    }
    pager->addStretch(1);
    pager->addWidget(back_);
    pager->addWidget(pageText_);
    pager->addWidget(forward_);
    column->addLayout(pager);
    page_.body->addWidget(card);

    connect(back_, &QPushButton::clicked, this, [this] { flip(-1); });
    connect(forward_, &QPushButton::clicked, this, [this] { flip(1); });
    // PageUp and PageDown from the table take the same path as the arrow buttons, including flip's
    // guards.
    connect(table_, &JournalTable::pageRequested, this, [this](int d) { flip(d); });
    connect(table_, &JournalTable::openRequested, this, [this](const QString& id) {
        shell_.openDrawer("tx", {{"id", id}});
    });
    connect(table_, &JournalTable::deleteRequested, this,
            [this](const QString& id) { askDelete(id); });
    // A header click sorts by that section's column and goes back to the first page.
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { sortBy(section); });

    // Keyboard order: search, export, new operation, the table, then import in the pager row.
    setTabOrder(search_, exportButton_);
    setTabOrder(exportButton_, newOperation_);
    setTabOrder(newOperation_, table_);
    setTabOrder(table_, importButton_);
    // Sets the first visibilities and texts before any data arrives. The pager shows the counting
    // state until a count comes.
    refreshChrome();
}

void OperationsScreen::buildHeader() {
    page_.title->setText(text("operations.title"));
    // It takes the width the header's buttons leave and wraps there: a cut subtitle
    // loses the period, its last and most useful part.
    page_.subtitle->setWordWrap(true);
    page_.subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    listView_ = new QPushButton(text("operations.view.list"), this);
    calendarView_ = new QPushButton(text("operations.view.calendar"), this);
    // Both toggles are checkable, and refreshChrome keeps exactly one checked and gives it the
    // primary role.
    for (auto* b : {listView_, calendarView_}) {
        b->setCheckable(true);
        b->setAccessibleDescription(text("operations.view.label"));
        b->setCursor(Qt::PointingHandCursor);
    }
    listView_->setObjectName("operationsListView");
    calendarView_->setObjectName("operationsCalendarView");
    // The chosen mode is stored under a key per book kind, so each kind of book remembers its own
    // view.
    connect(listView_, &QPushButton::clicked, this, [this] {
        view_ = insights::JournalView::List;
        writeStored(insights::viewModeStorageKey(bookKind()), insights::viewModeToStored(view_));
        refreshChrome();
    });
    // reloadCalendar reads only when the view is Calendar, so view_ has to be set before it is
    // called.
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
    // The field holds no more than a search may ask for, so a pasted page is cut here
    // rather than refused by the read.
    search_->setMaxLength(static_cast<int>(ledger::kMaxSearchTextChars));
    // As wide as its placeholder with the search icon and the clear button, so that the
    // hint is never cut and the subtitle wraps in the rest of the row.
    search_->setMinimumWidth(search_->fontMetrics().horizontalAdvance(search_->placeholderText()) +
                             64);
    // Without a theme the field simply has no search icon.
    if (const Theme* theme = Theme::instance()) {
        search_->addAction(icon("search", theme->color(theme->tokens().inkFaint), 16),
                           QLineEdit::LeadingPosition);
    }
    searchDelay_ = new QTimer(this);
    searchDelay_->setSingleShot(true);
    searchDelay_->setInterval(kSearchDelayMs);
    // Typing only restarts the wait; the read starts when the person pauses.
    connect(search_, &QLineEdit::textEdited, this, [this] { searchDelay_->start(); });
    // Programmatic changes do not emit textEdited. This restarts the wait when the text becomes
    // empty while a search is still applied, so emptying the field re-reads the journal without
    // the search.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.isEmpty() && !filter_.search.empty()) {
            searchDelay_->start();
        }
    });
    // Copies the current filter and replaces only its search. setFilter then returns to the first
    // page.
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

    exportButton_ = new QPushButton(text("operations.export"), this);
    exportButton_->setObjectName("operationsExport");
    exportButton_->setAccessibleName(text("operations.export"));
    exportButton_->setCursor(Qt::PointingHandCursor);
    // Exports under the current filter and, when embedded, the fixed account.
    connect(exportButton_, &QPushButton::clicked, this,
            [this] { openExportDialog(shell_, filter_, fixedAccountId_, this); });

    importButton_ = new QPushButton(text("operations.import"), this);
    importButton_->setObjectName("operationsImport");
    importButton_->setAccessibleName(text("operations.import"));
    importButton_->setCursor(Qt::PointingHandCursor);
    importButton_->setProperty("role", "ghost");
    connect(importButton_, &QPushButton::clicked, this,
            [this] { openImportWizard(shell_, this, false, fixedAccountId_); });

    // Header actions, left to right. Export is added here only for the full screen.
    page_.actions->addWidget(listView_);
    page_.actions->addWidget(calendarView_);
    page_.actions->addWidget(search_);
    if (!fixed_) {
        page_.actions->addWidget(exportButton_);
    }
    page_.actions->addWidget(newOperation_);
}

void OperationsScreen::buildFilterBar(QWidget* card) {
    // The chips wrap onto another row when the card is narrower than they are (a long
    // custom period, English labels, a narrow window), so none is ever cut off; the
    // columns button keeps the top right corner.
    auto* chips = new QWidget(card);
    chips->setObjectName("operationsFilterBar");
    auto* bar = new FlowLayout(chips);
    // Enabled only while isFilterActive holds (see refreshChrome).
    reset_ = new QPushButton(card);
    reset_->setObjectName("operationsReset");
    reset_->setAccessibleName(text("operations.reset.tooltip"));
    if (const Theme* theme = Theme::instance()) {
        reset_->setIcon(icon("refresh", theme->color(theme->tokens().ink), 16));
    }
    // A fresh filter, but the embedded journal keeps its account restriction, so a reset never
    // widens it past the account.
    connect(reset_, &QPushButton::clicked, this, [this] {
        insights::OperationsFilter f;
        if (fixed_) {
            f.accountIds = {fixedAccountId_};
        }
        setFilter(std::move(f));
    });

    period_ = new PeriodSelector(card);
    period_->setObjectName("operationsPeriod");
    period_->setNow(now_);
    connect(period_, &PeriodSelector::stateChanged, this, [this] {
        auto f = filter_;
        f.period = period_->state();
        setFilter(std::move(f));
    });

    // Every chip combo is parented to the card and named for lookup by object name.
    auto combo = [&](const char* name) {
        auto* c = new QComboBox(card);
        c->setObjectName(name);
        return c;
    };
    accounts_ = combo("operationsAccounts");
    categories_ = combo("operationsCategories");
    kinds_ = combo("operationsKinds");
    // The "all" entry's data is an empty QString, which idsOf turns into no restriction.
    kinds_->addItem(text("operations.filter.kind.all"), QString());
    for (const char* k : kKinds) {
        kinds_->addItem(text(std::string("operations.filter.kind.") + k), QString(k));
    }
    accounts_->setAccessibleName(text("operations.filter.accounts"));
    kinds_->setAccessibleName(text("operations.filter.kind.all"));
    // activated fires only on a user's choice, so refilling the chip in fillChip does not set the
    // filter again.
    connect(accounts_, &QComboBox::activated, this, [this](int i) {
        auto f = filter_;
        f.accountIds = idsOf(accounts_, i);
        setFilter(std::move(f));
    });
    // In a business book this same chip lists counterparties and filters counterpartyIds.
    // fillChoices fills it to match.
    connect(categories_, &QComboBox::activated, this, [this](int i) {
        auto f = filter_;
        auto ids = idsOf(categories_, i);
        if (bookKind() == insights::JournalBookKind::Business) {
            f.counterpartyIds = ids;
        } else {
            f.categoryIds = ids;
        }
        setFilter(std::move(f));
    });
    connect(kinds_, &QComboBox::activated, this, [this](int i) {
        auto f = filter_;
        f.kinds = idsOf(kinds_, i);
        setFilter(std::move(f));
    });

    hideFuture_ = new QCheckBox(text("operations.filter.hideFuture"), card);
    hideFuture_->setObjectName("operationsHideFuture");
    // refreshChrome blocks this box's signals when it syncs the box to the filter, so only a
    // user's toggle reaches setFilter.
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
    // An icon: the filter chips need the width, the tooltip names it.
    columnsButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    columnsButton_->setCursor(Qt::PointingHandCursor);
    if (const Theme* theme = Theme::instance()) {
        columnsButton_->setIcon(icon("list-details", theme->color(theme->tokens().ink), 16));
    }
    // Square and as tall as a combo chip's hint, so it lines up with the chips.
    columnsButton_->setFixedSize(kinds_->sizeHint().height(), kinds_->sizeHint().height());
    connect(columnsButton_, &QToolButton::clicked, this, [this] { openColumnPicker(); });

    // The chips' order in the flow. Any of them can wrap onto a new row.
    for (QWidget* chip : std::initializer_list<QWidget*>{reset_, period_, accounts_, categories_,
                                                         kinds_, hideFuture_}) {
        bar->addWidget(chip);
    }
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(chips, 1);
    // AlignTop keeps the button beside the first row of chips when they wrap.
    row->addWidget(columnsButton_, 0, Qt::AlignTop);
    // The cast relies on the constructor having given the card a QVBoxLayout.
    static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
}

// Only the kind string "business" gives Business. Any other string, including an empty one, gives
// Personal.
insights::JournalBookKind OperationsScreen::bookKind() const {
    return ledger::bookKindOf(bookKind_) == "business" ? insights::JournalBookKind::Business
                                                       : insights::JournalBookKind::Personal;
}

void OperationsScreen::setData(const appcore::ScreenData& data) {
    // Both comparisons are made before the fields are overwritten below.
    const bool bookChanged = data.book.id != bookId_;
    const bool kindChanged = data.book.kind != bookKind_;
    bookId_ = data.book.id;
    bookName_ = data.book.name;
    bookKind_ = data.book.kind;
    if (bookChanged) {
        // The filter lives as long as the open book.
        filter_ = {};
        if (fixed_ && !fixedAccountId_.empty()) {
            filter_.accountIds = {fixedAccountId_};
        }
        // filter_ is already reset, so the textChanged from this call finds no search applied and
        // does not restart the wait.
        search_->setText({});
    }
    // The storage keys depend on the book kind, so the stored view and columns are read again when
    // it changes.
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

// Does nothing outside fixed mode or for the account already shown. Otherwise it starts from a
// bare filter on that account with the default sort and an empty field.
void OperationsScreen::setFixedAccount(const std::string& accountId) {
    if (!fixed_ || accountId == fixedAccountId_) {
        return;
    }
    fixedAccountId_ = accountId;
    insights::OperationsFilter f;
    f.accountIds = {accountId};
    sort_ = {};
    model_->setSort(sort_);
    // Clearing the field may restart the search wait while the old filter still has a search;
    // setFilter stops the timer first thing.
    search_->setText({});
    setFilter(std::move(f));
}

QSize OperationsScreen::sizeHint() const {
    if (!fixed_) {
        return Screen::sizeHint();
    }
    // Embedded: as tall as its card at the width it has (the chips may take more rows on a
    // narrow page); the page around it scrolls.
    const QWidget* body = page_.scroll->widget();
    QSize hint = body->sizeHint();
    // Before the first resize the width is zero, and the plain hint stands.
    if (width() > 0 && body->layout() != nullptr && body->layout()->hasHeightForWidth()) {
        hint.setHeight(body->layout()->totalHeightForWidth(width()));
    }
    return hint;
}

void OperationsScreen::readStoredChoices() {
    // Embedded journals always show the list. Elsewhere the mode comes from storage, falling back
    // to whatever viewModeFromStored gives for a missing or unreadable value.
    view_ =
        fixed_ ? insights::JournalView::List
               : insights::viewModeFromStored(readStored(insights::viewModeStorageKey(bookKind())));
    // Read from storage, so nothing is written back (store is false).
    showColumns(
        insights::visibleColumnsFromStored(
            readStored(insights::columnsStorageKey(bookKind(), fixed_)), bookKind(), fixed_),
        false);
}

void OperationsScreen::showColumns(std::vector<OperationColumn> columns, bool store) {
    columns_ = std::move(columns);
    if (store) {
        writeStored(insights::columnsStorageKey(bookKind(), fixed_),
                    insights::columnsToStored(columns_));
    }
    // The narrow layout shows its two columns whatever is chosen; the choice stays.
    model_->setColumns(narrow_ ? insights::narrowColumns() : columns_);
    // An open picker is kept in step with the new choice.
    if (columnPicker_) {
        columnPicker_->setColumns(insights::availableColumns(fixed_), columns_);
    }
    // Column widths depend on which columns are shown, so the table is measured again.
    layoutTable();
    refreshChrome();
}

void OperationsScreen::openColumnPicker() {
    // Created lazily and parented to the window. It is reused afterwards, and its connections are
    // made once.
    if (!columnPicker_) {
        columnPicker_ = new ColumnPicker(window());
        connect(columnPicker_, &ColumnPicker::toggled, this, [this](OperationColumn c) {
            // Each toggle or reorder is stored at once under the key for this book kind and mode.
            showColumns(insights::toggleColumn(columns_, c), true);
        });
        connect(columnPicker_, &ColumnPicker::reordered, this,
                [this](OperationColumn moved, OperationColumn over) {
                    showColumns(insights::moveColumn(columns_, moved, over), true);
                });
        // Removes the stored choice and shows the defaults without storing them, so nothing is
        // kept until the next change.
        connect(columnPicker_, &ColumnPicker::resetRequested, this, [this] {
            removeStored(insights::columnsStorageKey(bookKind(), fixed_));
            showColumns(insights::defaultColumns(bookKind(), fixed_), false);
        });
        connect(columnPicker_, &ColumnPicker::closed, this,
                [this] { columnsButton_->setFocus(Qt::PopupFocusReason); });
    }
    // A second click on the button closes the open picker.
    if (columnPicker_->isVisible()) {
        columnPicker_->dismiss();
        return;
    }
    columnPicker_->setColumns(insights::availableColumns(fixed_), columns_);
    columnPicker_->popUp(columnsButton_);
}

bool OperationsScreen::eventFilter(QObject* watched, QEvent* event) {
    // Only the embedded screen installs this filter, on its scroll body, in the constructor.
    if (fixed_ && watched == page_.scroll->widget() && event->type() == QEvent::LayoutRequest) {
        // A chip changed its width: the rows, and so the embedded height, may have too.
        updateGeometry();
    }
    return Screen::eventFilter(watched, event);
}

void OperationsScreen::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    // The columns' share of the width depends on the width.
    QTimer::singleShot(0, this, [this] { layoutTable(); });
    // Below kNarrowWidth (640 px) the phone layout applies. applyNarrow does nothing unless this
    // flips the state.
    applyNarrow(event->size().width() < kNarrowWidth);
    // In embedded mode a width change can rewrap the chips and so change the height sizeHint
    // reports.
    if (fixed_ && event->oldSize().width() != event->size().width()) {
        updateGeometry();
    }
}

void OperationsScreen::applyNarrow(bool narrow) {
    if (narrow == narrow_) {
        return;
    }
    narrow_ = narrow;
    // reload(false) reads the page again without a new count, since the filter is unchanged.
    if (narrow_ && view_ == insights::JournalView::Calendar) {
        // Forced for the layout only: the stored view mode stays as chosen.
        view_ = insights::JournalView::List;
        reload(false);
    }
    // Widening restores the stored mode (the embedded journal stays a list). reloadCalendar reads
    // only if that mode is Calendar.
    if (!narrow_ && !fixed_) {
        view_ = insights::viewModeFromStored(readStored(insights::viewModeStorageKey(bookKind())));
        reloadCalendar();
    }
    if (columnPicker_) {
        columnPicker_->dismiss();
    }
    // Applies either the narrow columns or the chosen ones, then measures the table and refreshes
    // the chrome.
    showColumns(columns_, false);
}

// Returns whether the id was one of the two commands this screen runs: importing a file or
// exporting operations.
bool OperationsScreen::runCommand(std::string_view id) {
    if (id == "import-file") {
        openImportWizard(shell_, this, false, fixedAccountId_);
        return true;
    }
    if (id != "export-operations") {
        return false;
    }
    openExportDialog(shell_, filter_, fixedAccountId_, this);
    return true;
}

// Builds a fresh filter from the arguments, so nothing of the current filter, not even the period,
// is kept. Missing keys give empty lists. For example, {"accountIds": ["a1"], "from": 1000} gives
// account a1, a start of 1000 and an unset end.
void OperationsScreen::openWith(const QVariantMap& args) {
    insights::OperationsFilter f;
    f.accountIds = strings(args.value("accountIds"));
    f.categoryIds = strings(args.value("categoryIds"));
    f.counterpartyIds = strings(args.value("counterpartyIds"));
    f.kinds = strings(args.value("kinds"));
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
    if (args.contains("from")) {
        // toLongLong gives 0 for a value that is not a number.
        from = args.value("from").toLongLong();
    }
    if (args.contains("to")) {
        to = args.value("to").toLongLong();
    }
    insights::setCustomInstants(f, from, to);
    search_->setText({});
    setFilter(std::move(f));
}

// Every filter change ends here. It cancels any pending search wait, puts the filter's search into
// the field, returns to the first page, reads the page with a count and the calendar, and scrolls
// to the top.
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

// Sections outside the chosen columns are ignored. The new sort is derived from the old one and
// the clicked column, so repeated clicks on one column cycle through sortAfterClick's states.
void OperationsScreen::sortBy(int section) {
    if (section < 0 || section >= static_cast<int>(columns_.size())) {
        return;
    }
    sort_ = ledger::sortAfterClick(sort_, columns_[section]);
    model_->setSort(sort_);
    pageIndex_ = 0;
    pageStarts_.clear();
    // A sort does not change how many operations match, so no recount is needed.
    reload(false);
    scrollToTop();
}

// Keyset paging: pageStarts_[i] holds the cursor after which page i starts, and page 0 has none.
// Going forward stores the shown page's next_ at the target index; going back reuses the stored
// cursor. Example: on page 0 with next_ = C1, flip(1) makes pageStarts_[1] = C1 and pageIndex_ =
// 1, and request() then sets after = C1.
void OperationsScreen::flip(int delta) {
    const int target = pageIndex_ + delta;
    // Ignored while a page loads, because next_ still belongs to the page on screen.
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

// The page read never counts; counting is recount's separate job. after is set only for a page
// past the first whose start is stored.
insights::JournalRequest OperationsScreen::request() const {
    insights::JournalRequest r;
    r.bookId = bookId_;
    r.bookKind = bookKind();
    r.filter = filter_;
    r.sort = sort_;
    r.nowMs = now_;
    r.withCount = false;
    if (pageIndex_ > 0 && pageIndex_ < static_cast<int>(pageStarts_.size())) {
        r.after = pageStarts_[pageIndex_];
    }
    return r;
}

void OperationsScreen::reload(bool withCount) {
    // Nothing is read without a book, or in embedded mode before an account is set.
    if (bookId_.empty() || (fixed_ && fixedAccountId_.empty())) {
        return;
    }
    const insights::JournalRequest r = request();
    // The answer carries this number, and showAnswer drops any answer that is not from the latest
    // reload.
    const quint64 generation = ++generation_;
    // While loading_ is set, flip refuses to move and refreshChrome disables the pager.
    loading_ = true;
    refreshChrome();
    shell_.read(
        this,
        [r, generation](db::Store& store) {
            const db::Db& db = store.db();
            Answer a;
            a.generation = generation;
            a.page = insights::readJournalPage(db, r);
            if (auto book = ledger::getBook(db, r.bookId)) {
                a.lookups.bookCurrency = book->defaultCurrency;
            }
            a.lookups.actorNames = insights::journalActorNames(db, r.bookId);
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
    // The page comes first: counting every match of a common word takes longer than
    // listing twenty of them, and the worker answers in order.
    if (withCount) {
        recount();
    }
}

void OperationsScreen::recount() {
    const insights::JournalRequest r = request();
    const quint64 generation = ++countGeneration_;
    // latestCount_ is shared with the worker jobs, so a queued exact count can see from the worker
    // that a newer count has replaced it.
    latestCount_->store(generation);
    totalKnown_ = false;
    counting_ = true;
    pastQuickCount_ = false;
    // A keystroke's count stops past kJournalQuickCount, so the next keystroke's page does
    // not wait behind every match of a common word; a larger set is then counted exactly
    // in a job of its own, which a newer filter makes skip.
    shell_.read(
        this,
        [r](db::Store& store) {
            // Stops counting past kJournalQuickCount matches.
            return insights::countJournal(store.db(), r, insights::kJournalQuickCount);
        },
        [this, r, generation](std::int64_t quick) {
            // A newer recount has started: this result counts an older filter.
            if (generation != countGeneration_) {
                return;
            }
            // A result at or under the cap is shown as the total.
            if (quick <= insights::kJournalQuickCount) {
                showCount(generation, quick);
                return;
            }
            // refreshChrome then passes the cap to journalPagerCounting while the exact count
            // runs.
            pastQuickCount_ = true;
            refreshChrome();
            shell_.read(
                this,
                [r, generation, latest = latestCount_](db::Store& store) -> std::int64_t {
                    // Checked on the worker when the job starts. A job that is already stale
                    // returns -1 without counting.
                    return latest->load() == generation ? insights::countJournal(store.db(), r)
                                                        : -1;
                },
                [this, generation](std::int64_t total) {
                    // A negative total means the job skipped itself.
                    if (total >= 0) {
                        showCount(generation, total);
                    }
                },
                i18n::t("operations.action.load"));
        },
        i18n::t("operations.action.load"));
}

void OperationsScreen::showCount(quint64 generation, std::int64_t total) {
    // A newer filter's count is on its way: this one counts the old filter.
    if (generation != countGeneration_) {
        return;
    }
    total_ = total;
    totalKnown_ = true;
    everCounted_ = true;
    counting_ = false;
    // Rows before this page plus the rows shown must agree with the total. For example, page index
    // 1 with 5 rows shown checks kJournalPageRows + 5 against total_, and a disagreement is logged
    // as a warning.
    if (auto line = insights::journalInvariantViolation(
            pageIndex_ * insights::kJournalPageRows + shownRows_, total_)) {
        qWarning().noquote() << qs(*line);
    }
    refreshChrome();
    // Emitted only for a count that is current and shown.
    Q_EMIT countShown();
}

void OperationsScreen::reloadCalendar() {
    // Reads only in the calendar view, so a list-only session never computes the calendar.
    if (bookId_.empty() || view_ != insights::JournalView::Calendar) {
        return;
    }
    insights::CalendarRequest r;
    r.bookId = bookId_;
    r.filter = filter_;
    r.nowMs = now_;
    // The calendar has its own generation counter, separate from the page's and the count's.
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
    // The cursor flip stores when it moves forward. An empty next_ disables the forward button.
    next_ = a.page.next;
    // Until a count arrives, the subtitle and pager rely on this number of rows on the page.
    shownRows_ = static_cast<std::int64_t>(a.page.rows.size());
    // With no total yet there is nothing to check the page against.
    if (totalKnown_) {
        if (auto line = insights::journalInvariantViolation(
                pageIndex_ * insights::kJournalPageRows + shownRows_, total_)) {
            qWarning().noquote() << qs(*line);
        }
    }
    fillChoices(a);
    // The lookups move into the model, which computes the cell texts from them.
    model_->setPage(std::move(a.page.rows), std::move(a.lookups), sort_, now_);
    // Widths are measured from this page's cells, so the table is laid out again for each page.
    layoutTable();
    // Selects the first operation when the table has focus or no current cell, so keyboard use
    // carries on after a page turn.
    if (table_->hasFocus() || !table_->currentIndex().isValid()) {
        table_->selectFirstOperation();
    }
    refreshChrome();
    Q_EMIT pageShown();
}

void OperationsScreen::layoutTable() {
    const auto& shown = model_->columns();
    // The rows have changed, so the old day-header spans are cleared and set again at the end.
    table_->clearSpans();
    // Every column but the description is as wide as its widest cell on the page (twenty
    // rows: measuring them all costs nothing, and no amount or name gets elided); the
    // description takes the rest, or a filler does when it is hidden.
    auto* header = table_->horizontalHeader();
    const auto description = std::find(shown.begin(), shown.end(), OperationColumn::Description);
    // With no description column, the last section stretches as a filler.
    header->setStretchLastSection(description == shown.end());
    const QFontMetrics cells(table_->font());
    std::vector<int> widths(static_cast<std::size_t>(model_->columnCount()), 0);
    auto isText = [](OperationColumn c) {
        return c == OperationColumn::Name || c == OperationColumn::Counterparty ||
               c == OperationColumn::Account;
    };
    const QFontMetrics heads(header->font());
    int widestDescription = 0;
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (description != shown.end() && c == description - shown.begin()) {
            // The description stretches, and its widest text and note line are measured for
            // descriptionMin below.
            header->setSectionResizeMode(c, QHeaderView::Stretch);
            for (int row = 0; row < model_->rowCount(); ++row) {
                if (!model_->isHeader(row)) {
                    const QModelIndex at = model_->index(row, c);
                    widestDescription = std::max(
                        {widestDescription, cells.horizontalAdvance(at.data().toString()) + 32,
                         cells.horizontalAdvance(at.data(JournalModel::NoteRole).toString()) + 32});
                }
            }
            continue;
        }
        // Columns other than the description can be resized by dragging.
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        // The header's label with room for the sort arrow.
        int width = heads.horizontalAdvance(
                        model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
                    36;
        for (int row = 0; row < model_->rowCount(); ++row) {
            if (!model_->isHeader(row)) {
                const QModelIndex at = model_->index(row, c);
                const int text =
                    std::max(cells.horizontalAdvance(at.data().toString()),
                             cells.horizontalAdvance(at.data(JournalModel::NoteRole).toString()));
                width = std::max(width, text + 32);
            }
        }
        widths[static_cast<std::size_t>(c)] = width;
    }
    // The description is the row's main cell: when the others leave it too little, the
    // text columns give way (their cells elide) down to a floor. It asks for no more than
    // its own widest cell, so short categories leave the names their room.
    const int descriptionMin = std::min(180, std::max(widestDescription, 120));
    constexpr int kTextFloor = 90;
    const int available = table_->viewport()->width();
    if (description != shown.end() && available > 0) {
        int used = 0;
        int give = 0;
        for (int c = 0; c < model_->columnCount(); ++c) {
            used += widths[static_cast<std::size_t>(c)];
            if (isText(shown[static_cast<std::size_t>(c)])) {
                give += std::max(0, widths[static_cast<std::size_t>(c)] - kTextFloor);
            }
        }
        // How far the measured columns plus the description's minimum overrun the viewport.
        const int deficit = used + descriptionMin - available;
        if (deficit > 0 && give > 0) {
            for (int c = 0; c < model_->columnCount(); ++c) {
                int& w = widths[static_cast<std::size_t>(c)];
                if (isText(shown[static_cast<std::size_t>(c)]) && w > kTextFloor) {
                    // Each text column gives up a share of the deficit in proportion to its width
                    // above the floor, plus one pixel for rounding, and never drops below the
                    // floor. Example: widths 200 and 150 give 110 + 60 = 170, and a deficit of 85
                    // takes 56 and 31, leaving 144 and 119.
                    w -= std::min(w - kTextFloor, (w - kTextFloor) * deficit / give + 1);
                }
            }
        }
    }
    // The description column's width stays 0 and is skipped. The last column is left alone when it
    // is the stretched filler.
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (widths[static_cast<std::size_t>(c)] > 0 &&
            (c + 1 < model_->columnCount() || description != shown.end())) {
            header->resizeSection(c, widths[static_cast<std::size_t>(c)]);
        }
    }
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (model_->isHeader(row)) {
            // Day headers span every column, so the delegate draws them across the row. max guards
            // a model with no columns.
            table_->setSpan(row, 0, 1, std::max(1, model_->columnCount()));
        }
    }
    // The delegate's size hints set the row heights, so two-line descriptions get their room.
    table_->resizeRowsToContents();
    if (fixed_) {
        updateGeometry();
    }
}

void OperationsScreen::fillChip(QComboBox* box, const QString& all,
                                const std::vector<std::pair<std::string, std::string>>& items,
                                const std::vector<std::string>& chosen) {
    // No signals while the entries are replaced and the current one is set.
    QSignalBlocker block(box);
    box->clear();
    // The "all" entry always sits at index 0 with an empty id.
    box->addItem(all, QString());
    std::vector<std::string> names;
    for (const auto& [id, name] : items) {
        box->addItem(qs(name), qs(id));
        // The names of the chosen ids, in the order of the items, for the multi-item entry.
        if (std::find(chosen.begin(), chosen.end(), id) != chosen.end()) {
            names.push_back(name);
        }
    }
    box->setToolTip({});
    // Several chosen ids share one entry at index 1 whose data is the QStringList of ids, so
    // choosing it again gives idsOf all of them.
    if (chosen.size() > 1) {
        // A drill-down's several items: one entry standing for all of them, named by
        // the first and how many more; the tooltip lists them.
        QStringList ids;
        for (const auto& id : chosen) {
            ids << qs(id);
        }
        box->insertItem(1, qs(insights::journalChipText(i18n::currentLanguage(), names)), ids);
        QStringList all;
        for (const auto& n : names) {
            all << qs(n);
        }
        box->setToolTip(all.join(QStringLiteral(", ")));
        box->setCurrentIndex(1);
        return;
    }
    // One chosen id is found by its data. An id not in the list shows "all", but the filter itself
    // keeps the id.
    const int at = chosen.empty() ? 0 : box->findData(qs(chosen.front()));
    box->setCurrentIndex(at < 0 ? 0 : at);
}

void OperationsScreen::fitChip(QComboBox* box) {
    // The chip is as wide as what it shows (the style sheet's padding and arrow are not
    // in the combo's own size hint), its list as wide as its longest entry.
    const QFontMetrics fm = box->fontMetrics();
    // Left padding, the right padding and the arrow drawn inside it again, borders, air.
    constexpr int kChrome = 10 + 30 + 28 + 2 + 6;
    box->setFixedWidth(std::clamp(fm.horizontalAdvance(box->currentText()) + kChrome, 100, 280));
    int widest = 0;
    for (int i = 0; i < box->count(); ++i) {
        widest = std::max(widest, fm.horizontalAdvance(box->itemText(i)));
    }
    // The drop-down list is as wide as its longest entry plus 48 px, but no wider than 420.
    box->view()->setMinimumWidth(std::min(widest + 48, 420));
}

void OperationsScreen::fillChoices(const Answer& a) {
    fillChip(accounts_, text("operations.filter.accounts"), a.accounts, filter_.accountIds);
    // The second chip's content follows the book kind, matching the filtering in its activated
    // handler.
    if (bookKind() == insights::JournalBookKind::Business) {
        fillChip(categories_, text("operations.filter.counterparties"), a.counterparties,
                 filter_.counterpartyIds);
    } else {
        fillChip(categories_, text("operations.filter.categories"), a.categories,
                 filter_.categoryIds);
    }
    std::vector<std::pair<std::string, std::string>> kinds;
    for (const char* k : kKinds) {
        // Each kind is paired with its translated label, so fillChip can match it against
        // filter_.kinds.
        kinds.emplace_back(k, i18n::t(std::string("operations.filter.kind.") + k));
    }
    fillChip(kinds_, text("operations.filter.kind.all"), kinds, filter_.kinds);
    for (QComboBox* box : {accounts_, categories_, kinds_}) {
        fitChip(box);
    }
}

// Derives every enabled state, visibility and text from the current state. It is called after each
// change instead of updating widgets one by one.
void OperationsScreen::refreshChrome() {
    const auto lang = i18n::currentLanguage();
    const bool active = isFilterActive(filter_, fixed_);
    reset_->setEnabled(active);
    reset_->setToolTip(text(active ? "operations.reset.tooltip" : "operations.reset.idle"));
    {
        // Blocked so that syncing the period and the check box does not call setFilter again.
        QSignalBlocker b1(period_);
        period_->setState(filter_.period);
        QSignalBlocker b2(hideFuture_);
        hideFuture_->setChecked(filter_.hideFuture);
    }
    hideFuture_->setVisible(bookKind() == insights::JournalBookKind::Personal);
    listView_->setChecked(view_ == insights::JournalView::List);
    calendarView_->setChecked(view_ == insights::JournalView::Calendar);
    for (QPushButton* b : {listView_, calendarView_}) {
        // The style sheet matches on the role property, so each button is repolished to take the
        // new value.
        b->setProperty("role", b->isChecked() ? "primary" : "");
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
    const bool list = view_ == insights::JournalView::List;
    // The embedded journal's account is fixed, so its account chip is hidden.
    accounts_->setVisible(!fixed_);
    for (QWidget* w : std::initializer_list<QWidget*>{listView_, calendarView_}) {
        w->setVisible(!fixed_ && !narrow_);
    }
    search_->setVisible(!fixed_ && !narrow_);
    page_.subtitle->setVisible(!fixed_ && !narrow_);
    // The narrow layout's columns are fixed: nothing to choose there.
    columnsButton_->setVisible(list && !narrow_);
    table_->setVisible(list);
    calendar_->setVisible(!list);
    for (QWidget* w : std::initializer_list<QWidget*>{back_, forward_, pageText_, footer_}) {
        w->setVisible(list);
    }
    // Until the first count arrives the subtitle counts the rows on the page; later
    // counts replace the last one when they come.
    const std::int64_t count = everCounted_ ? total_ : shownRows_;
    page_.subtitle->setText(qs(insights::journalSubtitle(lang, bookName_, count, filter_.period,
                                                         QDateTime::currentMSecsSinceEpoch())));
    // With a known total the pager shows a full count. Otherwise it shows a counting state, with
    // the cap once the quick count has been passed.
    const auto pager =
        totalKnown_
            ? insights::journalPager(lang, total_, pageIndex_, shownRows_, loading_)
            : insights::journalPagerCounting(
                  lang, pageIndex_, shownRows_,
                  pastQuickCount_ ? std::optional(insights::kJournalQuickCount) : std::nullopt);
    pageText_->setText(qs(pager.pageText));
    footer_->setText(qs(pager.footer));
    back_->setEnabled(pager.canGoBack && !loading_);
    // Forward needs a next cursor. Without a total, the cursor alone allows moving on.
    forward_->setEnabled((pager.canGoForward || !totalKnown_) && next_.has_value() && !loading_);
    const bool none = !loading_ && model_->operationCount() == 0;
    empty_->setText(qs(insights::journalEmptyText(lang, active, filter_.search)));
    empty_->setVisible(none && list);
    // No rows: the empty state stands in for an empty table frame.
    table_->setVisible(list && !none);
    // The reset link appears only when the empty result comes with a non-blank search.
    emptyReset_->setVisible(none && list && !ledger::trimText(filter_.search).empty());
}

void OperationsScreen::askDelete(const QString& id) {
    // The question depends on what the row is (a series instance, a leg of a transfer
    // between books), which only the book knows.
    const std::string opId = id.toStdString();
    // Loads the mode on the worker, and the confirmation opens when it arrives.
    shell_.read(
        this, [opId](db::Store& store) { return appcore::tx::loadMode(store.db(), opId); },
        [this](appcore::tx::Mode mode) { confirmDelete(mode); },
        i18n::t("tx-drawer.action.delete"));
}

void OperationsScreen::confirmDelete(const appcore::tx::Mode& mode) {
    // A mode without an operation leads to no dialog and no deletion.
    if (!mode.op) {
        return;
    }
    auto scope = ledger::SeriesScope::Single;
    // A series instance asks for the scope of the deletion. Cancelling the dialog stops here.
    if (mode.recurrence) {
        ScopeDialog dialog(
            appcore::tx::scopeDialog(true, mode.op->description.value_or(""), mode.op->occurredAt),
            this);
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        scope = dialog.scope();
    } else {
        // Without a warning from deleteWarning, the generic question is shown.
        const std::string warning = appcore::tx::deleteWarning(mode);
        QMessageBox box(QMessageBox::Question, text("operations.delete.title"),
                        warning.empty() ? text("operations.delete.question") : qs(warning),
                        QMessageBox::NoButton, this);
        box.setObjectName("operationsDeleteBox");
        auto* yes =
            box.addButton(text("tx-drawer.button.delete-confirm"), QMessageBox::DestructiveRole);
        box.addButton(text("operations.delete.cancel"), QMessageBox::RejectRole);
        // Enter confirms. Closing the box or pressing cancel leaves the operation.
        box.setDefaultButton(yes);
        box.exec();
        if (box.clickedButton() != yes) {
            return;
        }
    }
    // Deletes on the store with the chosen scope (Single unless the dialog chose another). The
    // refreshed screen data then reloads the page through setData.
    shell_.write(
        [mode, scope](db::Store& store) { appcore::tx::executeDelete(store, mode, scope); },
        appcore::tx::deleteAction(mode, mode.recurrence.has_value()));
}

QWidget* OperationsScreen::searchField() const {
    return search_;
}

QLabel* OperationsScreen::subtitle() const {
    return page_.subtitle;
}

void OperationsScreen::scrollToTop() {
    // Resets both the page's scroll area and the table's own scroll.
    page_.scroll->verticalScrollBar()->setValue(0);
    table_->scrollToTop();
}

}  // namespace zorvik::ui
