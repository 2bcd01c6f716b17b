/*
 * Creates or edits one operation (an expense, an income or a transfer) in a drawer registered as
 * "new-tx" and "tx". The constructor builds every widget once, then starts a background read whose
 * result, passed to apply, fills catalog_, mode_ and stored_ and derives state_ through the core.
 * After that, each widget handler writes into state_ and calls refresh, which redraws visibility,
 * enabled states and texts from catalog_, mode_ and state_. fillChoices refills the combos when
 * the lists themselves change, and syncing_ is raised while code sets widgets so their signals do
 * not write back. Saving runs submit, then checkSave, then an optional ScopeDialog, then runSave
 * on the shell's writer. Deleting, series actions, quick creation and attachment removal follow
 * the same write-then-callback pattern, guarded by a QPointer.
 */
#include "ui/drawers/transaction/transaction_drawer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>
#include <fstream>
#include <iterator>

#include "appcore/tx_pickers.h"
#include "db/local_kv.h"
#include "host/app_dirs.h"
#include "i18n/describe_error.h"
#include "ledger/attachment.h"
#include "ledger/category_style.h"
#include "ledger/currency.h"
#include "ledger/money.h"
#include "ui/drawers/transaction/date_time_field.h"
#include "ui/drawers/transaction/recurrence_section.h"
#include "ui/drawers/transaction/scope_dialog.h"
#include "ui/kit/drawer_footer.h"
#include "ui/kit/quick_create_dialog.h"
#include "ui/kit/text.h"
#include "ui/kit/tree_picker.h"
#include "ui/kit/wrapping_label.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace tx = appcore::tx;

// What the background read in load hands to apply: the book's catalog, the mode (left default for
// a new operation) and the stored attachment rows of an edited one.
struct TransactionDrawer::Loaded {
    tx::Catalog catalog;
    tx::Mode mode;
    std::vector<ledger::AttachmentListRow> attachments;
};

namespace {

// Reads one theme string through a pointer to a ThemeTokens member; with no theme instance it
// returns an empty string, and the style sheets built from it then carry an empty colour.
QString token(const std::string appcore::ThemeTokens::*member) {
    if (const Theme* theme = Theme::instance()) {
        return qs(theme->tokens().*member);
    }
    return {};
}

// Error labels start hidden, wrapped and tinted with the theme's error ink. The object name lets
// each one be found by name.
QLabel* makeErrorLabel(QWidget* parent, const char* name) {
    auto* label = makeLabel({}, "faint", parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(token(&appcore::ThemeTokens::errorInk)));
    label->hide();
    return label;
}

// An argument that is missing and one that is an empty string both come back as nullopt, so
// callers treat them the same.
std::optional<std::string> argText(const DrawerArgs& args, const char* key) {
    const QString value = args.value(QString::fromLatin1(key)).toString();
    if (value.isEmpty()) {
        return std::nullopt;
    }
    return value.toStdString();
}

// Reads the rate basis last remembered for a source and target currency pair from the local config
// store. Any exception gives nullopt, and the caller then falls back to the default basis.
std::optional<ledger::RateBasis> rememberedBasis(std::string_view src, std::string_view dst) {
    try {
        const auto storage = db::LocalKeyValueStore::inConfigDir(host::processAppDirs().config);
        return ledger::loadRememberedRateBasis(storage, src, dst);
    } catch (const std::exception&) {
        return std::nullopt;  // a preference: its storage failing changes nothing else
    }
}

// Writes the chosen basis for the pair; a failing store is ignored, so the basis only goes
// unremembered.
void rememberBasis(std::string_view src, std::string_view dst, ledger::RateBasis basis) {
    try {
        auto storage = db::LocalKeyValueStore::inConfigDir(host::processAppDirs().config);
        ledger::rememberRateBasis(storage, src, dst, basis);
    } catch (const std::exception&) {
    }
}

// Combo text is the account's name, a middle dot and the currency symbol.
QString accountLabel(const ledger::Account& a) {
    QString label = qs(a.name) + QStringLiteral(" · ") + qs(ledger::currencySymbol(a.currency));
    return label;
}

// Runs inside the write closure, off the drawer's widgets. Each file is read whole into a string.
// The first file that fails to open throws AttachmentStoreError naming it, and the files already
// read are dropped with it.
std::vector<ledger::PickedFile> readFiles(const std::vector<std::pair<QString, QString>>& files) {
    std::vector<ledger::PickedFile> out;
    for (const auto& [path, name] : files) {
        std::ifstream in(path.toStdString(), std::ios::binary);
        if (!in) {
            throw ledger::AttachmentStoreError("Не удалось прочитать файл: " + name.toStdString());
        }
        out.push_back({name.toStdString(), std::string(std::istreambuf_iterator<char>(in),
                                                       std::istreambuf_iterator<char>())});
    }
    return out;
}

}  // namespace

// build must come before load: the load callback, apply, writes into the widgets that build
// creates. existing is set by the registry entry that made the drawer.
TransactionDrawer::TransactionDrawer(ShellApi& shell, const DrawerArgs& args, bool existing,
                                     QWidget* parent)
    : Drawer(parent), shell_(shell), args_(args), existing_(existing) {
    setObjectName("transactionDrawer");
    setAcceptDrops(true);
    build();
    load();
}

// existing_ can turn true after a first save (see afterSave), so the title is computed on each
// call.
QString TransactionDrawer::title() const {
    return text(existing_ ? "tx-drawer.title.edit" : "tx-drawer.title.new");
}

// The amount field is where focus lands when the drawer opens.
QWidget* TransactionDrawer::firstField() const {
    return amount_;
}

// tabs_ is indexed by the Kind's int value, which is how build filled it.
QPushButton* TransactionDrawer::tab(tx::Kind kind) const {
    return tabs_[static_cast<int>(kind)];
}

// Maps a field to the label that shows its error. Rate errors go to the rate footnote, and
// Field::None or any unlisted value falls through to the general error label at the bottom.
QLabel* TransactionDrawer::errorLabel(tx::Field field) const {
    switch (field) {
        case tx::Field::Amount:
            return amountError_;
        case tx::Field::Date:
            return dateError_;
        case tx::Field::Account:
            return accountError_;
        case tx::Field::SourceAccount:
            return sourceError_;
        case tx::Field::TargetAccount:
            return targetError_;
        case tx::Field::TargetBook:
            return targetBookError_;
        case tx::Field::Rate:
            return footnote_;
        case tx::Field::Attachments:
            return attachError_;
        case tx::Field::None:
            break;
    }
    return generalError_;
}

// The store's clock when a store is present, otherwise the wall clock. The date field's "now" uses
// this too.
std::int64_t TransactionDrawer::now() const {
    if (auto store = shell_.store()) {
        return store->now();
    }
    return QDateTime::currentMSecsSinceEpoch();
}

// ---- building

void TransactionDrawer::build() {
    // The body scrolls while the delete note and the footer, added to outer later, stay fixed
    // below it.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // No horizontal scroll bar: the wrapping labels reflow to the drawer's width instead.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName("txBody");
    // The form sits on the drawer's own surface, not on a second panel.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QWidget#txBody { background: transparent; }"));
    // Both the viewport and the body are left unfilled so the transparent style sheet above really
    // shows the drawer behind them.
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(6);

    // A banner for the core's top warning; refresh fills it and hides it when the text is empty.
    warning_ = makeLabel({}, "muted", body);
    warning_->setObjectName("txWarning");
    warning_->setWordWrap(true);
    warning_->setStyleSheet(
        QStringLiteral("background: %1; color: %2; padding: 8px; border-radius: 6px;")
            .arg(token(&appcore::ThemeTokens::warningSurface),
                 token(&appcore::ThemeTokens::warningInk)));
    warning_->hide();
    column->addWidget(warning_);

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(4);
    const char* tabKeys[3] = {"tx-drawer.tab.expense", "tx-drawer.tab.income",
                              "tx-drawer.tab.transfer"};
    // Tab i stands for Kind i, and tabStates in refresh uses the same order of expense, income,
    // transfer.
    for (int i = 0; i < 3; ++i) {
        tabs_[i] = new QPushButton(text(tabKeys[i]), body);
        tabs_[i]->setCheckable(true);
        tabs_[i]->setProperty("role", "segment");
        tabs_[i]->setAccessibleName(tabs_[i]->text());
        tabs->addWidget(tabs_[i], 1);
        const auto kind = static_cast<tx::Kind>(i);
        connect(tabs_[i], &QPushButton::clicked, this, [this, kind] { chooseKind(kind); });
    }
    column->addLayout(tabs);
    column->addSpacing(4);

    column->addWidget(makeLabel(text("tx-drawer.field.amount"), "muted", body));
    amount_ = new QLineEdit(body);
    amount_->setObjectName("txAmount");
    amount_->setPlaceholderText(QStringLiteral("0,00"));
    amount_->setAccessibleName(text("tx-drawer.field.amount"));
    column->addWidget(amount_);
    amountHint_ = makeLabel(text("tx-drawer.hint.empty"), "faint", body);
    amountHint_->setObjectName("txAmountHint");
    column->addWidget(amountHint_);
    amountError_ = makeErrorLabel(body, "txAmountError");
    column->addWidget(amountError_);
    // textEdited fires only on typing, never on setText. When the filter drops characters, the
    // cursor moves back by the number dropped: typing "12a3" with the cursor at 4 gives "123" and
    // a cursor at 3. The value is clamped at 0.
    connect(amount_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString cleaned = qs(ledger::filterAmountInput(typed.toStdString()));
        if (cleaned != typed) {
            const int cursor = amount_->cursorPosition() - (typed.size() - cleaned.size());
            amount_->setText(cleaned);
            amount_->setCursorPosition(std::max(0, cursor));
        }
        // New typing clears any amount error and brings back the hint the error had replaced.
        state_.amountText = cleaned.toStdString();
        amountError_->hide();
        amountHint_->show();
        refresh();
    });

    // Transfers: the books, the two accounts and the rate block.
    transferBlock_ = new QWidget(body);
    // The transfer block holds the cross-book switch, the source and target account pickers, the
    // target book picker and the rate card; refresh shows it only for transfers.
    auto* transfer = new QVBoxLayout(transferBlock_);
    transfer->setContentsMargins(0, 4, 0, 0);
    transfer->setSpacing(6);
    crossBook_ = new QCheckBox(text("tx-drawer.field.cross-book"), transferBlock_);
    crossBook_->setObjectName("txCrossBook");
    crossBook_->setAccessibleName(crossBook_->text());
    crossBookSub_ = makeLabel(text("tx-drawer.field.cross-book-sub"), "faint", transferBlock_);
    crossBookSub_->setWordWrap(true);
    transfer->addWidget(crossBook_);
    transfer->addWidget(crossBookSub_);
    // The source and target section headings join two texts with a middle dot.
    sourceTitle_ = makeLabel(
        text("tx-drawer.field.from") + QStringLiteral(" · ") + text("tx-drawer.field.from-sub"),
        "section", transferBlock_);
    transfer->addWidget(sourceTitle_);
    sourceBookLabel_ = makeLabel({}, "muted", transferBlock_);
    transfer->addWidget(sourceBookLabel_);
    sourceLabel_ = makeLabel(text("tx-drawer.field.source"), "muted", transferBlock_);
    transfer->addWidget(sourceLabel_);
    source_ = new QComboBox(transferBlock_);
    source_->setObjectName("txSource");
    source_->setAccessibleName(text("tx-drawer.field.source"));
    transfer->addWidget(source_);
    sourceError_ = makeErrorLabel(transferBlock_, "txSourceError");
    transfer->addWidget(sourceError_);
    targetTitle_ = makeLabel(
        text("tx-drawer.field.to") + QStringLiteral(" · ") + text("tx-drawer.field.to-sub"),
        "section", transferBlock_);
    transfer->addWidget(targetTitle_);
    targetBookTitle_ = makeLabel(text("tx-drawer.field.target-book"), "muted", transferBlock_);
    transfer->addWidget(targetBookTitle_);
    targetBook_ = new QComboBox(transferBlock_);
    targetBook_->setObjectName("txTargetBook");
    targetBook_->setAccessibleName(text("tx-drawer.field.target-book"));
    transfer->addWidget(targetBook_);
    targetBookError_ = makeErrorLabel(transferBlock_, "txTargetBookError");
    transfer->addWidget(targetBookError_);
    targetLabel_ = makeLabel(text("tx-drawer.field.target"), "muted", transferBlock_);
    transfer->addWidget(targetLabel_);
    target_ = new QComboBox(transferBlock_);
    target_->setObjectName("txTarget");
    target_->setAccessibleName(text("tx-drawer.field.target"));
    transfer->addWidget(target_);
    targetError_ = makeErrorLabel(transferBlock_, "txTargetError");
    transfer->addWidget(targetError_);

    // The rate card shows the source amount, the rate and the received amount side by side, then
    // the basis and a footnote; refresh shows it only when the core's rate block says so.
    rateBlock_ = makeCard(transferBlock_);
    rateBlock_->setObjectName("txRateBlock");
    auto* rate = new QVBoxLayout(rateBlock_);
    rate->setContentsMargins(10, 8, 10, 8);
    rate->setSpacing(4);
    auto* rateRow = new QHBoxLayout;
    auto* sourceCol = new QVBoxLayout;
    sourceCol->addWidget(makeLabel(text("tx-drawer.fx.source"), "faint", rateBlock_));
    rateSource_ = makeLabel({}, "muted", rateBlock_);
    rateSource_->setObjectName("txRateSource");
    rateSource_->setMinimumHeight(30);  // level with the two inputs beside it
    sourceCol->addWidget(rateSource_);
    auto* rateCol = new QVBoxLayout;
    rateCol->addWidget(makeLabel(text("tx-drawer.fx.rate"), "faint", rateBlock_));
    rate_ = new QLineEdit(rateBlock_);
    rate_->setObjectName("txRate");
    rate_->setPlaceholderText(QStringLiteral("0,0000"));
    rate_->setAccessibleName(text("tx-drawer.fx.rate"));
    rate_->setMinimumHeight(30);
    rateCol->addWidget(rate_);
    auto* receivedCol = new QVBoxLayout;
    receivedCol->addWidget(makeLabel(text("tx-drawer.fx.received"), "faint", rateBlock_));
    received_ = new QLineEdit(rateBlock_);
    received_->setObjectName("txReceived");
    received_->setPlaceholderText(QStringLiteral("0,00"));
    received_->setAccessibleName(text("tx-drawer.fx.received"));
    received_->setMinimumHeight(30);
    receivedCol->addWidget(received_);
    rateRow->addLayout(sourceCol, 1);
    rateRow->addLayout(rateCol, 1);
    rateRow->addLayout(receivedCol, 1);
    rate->addLayout(rateRow);
    auto* basisRow = new QHBoxLayout;
    basisRow->addWidget(makeLabel(text("tx-drawer.fx.basis"), "faint", rateBlock_));
    basis_ = new QComboBox(rateBlock_);
    basis_->setObjectName("txRateBasis");
    basis_->setAccessibleName(text("tx-drawer.fx.basis"));
    basisRow->addWidget(basis_);
    basisRow->addStretch(1);
    rate->addLayout(basisRow);
    // A WrappingLabel because the footnote doubles as the error label for Field::Rate (see
    // errorLabel and markError).
    footnote_ = new WrappingLabel(rateBlock_);
    footnote_->setProperty("role", "faint");
    footnote_->setObjectName("txRateFootnote");
    footnote_->setWordWrap(true);
    rate->addWidget(footnote_);
    transfer->addWidget(rateBlock_);
    column->addWidget(transferBlock_);

    // toggled also fires when refresh calls setChecked, so the guard drops those. A user toggle
    // lets the core switch the transfer mode, and the lists are refilled because the target
    // accounts come from another book.
    connect(crossBook_, &QCheckBox::toggled, this, [this](bool on) {
        if (syncing_) {
            return;
        }
        tx::setCrossBook(catalog_, state_, on);
        fillChoices();
        refresh();
    });
    // activated fires only on a user pick, not on setCurrentIndex, so no guard is needed. The
    // lists are refilled because the target list leaves out the source account.
    connect(source_, &QComboBox::activated, this, [this] {
        tx::chooseSource(catalog_, state_, source_->currentData().toString().toStdString());
        sourceError_->hide();
        fillChoices();
        refresh();
    });
    // A new target book changes the target account list, so the choices are refilled before the
    // redraw.
    connect(targetBook_, &QComboBox::activated, this, [this] {
        tx::chooseTargetBook(catalog_, state_, targetBook_->currentData().toString().toStdString());
        targetBookError_->hide();
        fillChoices();
        refresh();
    });
    // Only the chosen target changes; no list depends on it, so only refresh runs.
    connect(target_, &QComboBox::activated, this, [this] {
        state_.targetAccountId = target_->currentData().toString().toStdString();
        targetError_->hide();
        refresh();
    });
    // Rate and received amount can both be typed; lastEdited records which was typed last, and
    // markError focuses that field on a rate error.
    connect(rate_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString cleaned = qs(ledger::filterRateInput(typed.toStdString()));
        if (cleaned != typed) {
            rate_->setText(cleaned);
        }
        state_.rateText = cleaned.toStdString();
        state_.lastEdited = ledger::FxLastEdited::Rate;
        refresh();
    });
    connect(received_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString cleaned = qs(ledger::filterRateInput(typed.toStdString()));
        if (cleaned != typed) {
            received_->setText(cleaned);
        }
        state_.receivedText = cleaned.toStdString();
        state_.lastEdited = ledger::FxLastEdited::Target;
        refresh();
    });
    // When the field loses focus the received amount is put into display form; refresh runs only
    // if that changed the text, and it pushes the new text into the field.
    connect(received_, &QLineEdit::editingFinished, this, [this] {
        const std::string shown = ledger::formatTargetAmountInput(state_.receivedText);
        if (shown != state_.receivedText) {
            state_.receivedText = shown;
            refresh();
        }
    });
    // The chosen basis is stored per currency pair, so the next new transfer between the same two
    // currencies starts in it (see rememberedBasis in refresh).
    connect(basis_, &QComboBox::activated, this, [this] {
        const auto basis = static_cast<ledger::RateBasis>(basis_->currentData().toInt());
        tx::switchBasis(state_, basis);
        if (auto pair = tx::transferCurrencies(catalog_, mode_, state_)) {
            rememberBasis(pair->first, pair->second, basis);
        }
        refresh();
    });

    // Account and date side by side.
    auto* accountDate = new QHBoxLayout;
    accountDate->setSpacing(8);
    // The account picker is for expenses and incomes; transfers use the source and target pickers
    // instead.
    accountColumn_ = new QWidget(body);
    auto* accountCol = new QVBoxLayout(accountColumn_);
    accountCol->setContentsMargins(0, 0, 0, 0);
    accountCol->setSpacing(4);
    accountCol->addWidget(makeLabel(text("tx-drawer.field.account"), "muted", accountColumn_));
    account_ = new QComboBox(accountColumn_);
    account_->setObjectName("txAccount");
    account_->setAccessibleName(text("tx-drawer.field.account"));
    accountCol->addWidget(account_);
    accountError_ = makeErrorLabel(accountColumn_, "txAccountError");
    accountCol->addWidget(accountError_);
    accountDate->addWidget(accountColumn_, 1);
    auto* dateColumn = new QWidget(body);
    auto* dateCol = new QVBoxLayout(dateColumn);
    dateCol->setContentsMargins(0, 0, 0, 0);
    dateCol->setSpacing(4);
    dateCol->addWidget(makeLabel(text("tx-drawer.field.date"), "muted", dateColumn));
    // The date field reads time through the drawer, so its "now" follows the store's clock when
    // there is one.
    date_ = new DateTimeField([this] { return now(); }, dateColumn);
    dateCol->addWidget(date_);
    dateError_ = makeErrorLabel(dateColumn, "txDateError");
    dateCol->addWidget(dateError_);
    accountDate->addWidget(dateColumn, 1);
    column->addLayout(accountDate);
    connect(account_, &QComboBox::activated, this, [this] {
        state_.sourceAccountId = account_->currentData().toString().toStdString();
        accountError_->hide();
        refresh();
    });
    // When the text parses to a minute, the recurrence anchor moves with it. The draft is copied
    // right away because setAnchor does not emit changed. Unparsable text leaves the anchor where
    // it was.
    connect(date_, &DateTimeField::edited, this, [this](const QString& value) {
        state_.dateText = value.toStdString();
        dateError_->hide();
        if (auto at = tx::parseLocalMinutes(state_.dateText).value) {
            recurrence_->setAnchor(*at);
            state_.recurrence = recurrence_->draft();
        }
        refresh();
    });

    categoryTitle_ = makeLabel(text("tx-drawer.field.category"), "muted", body);
    column->addWidget(categoryTitle_);
    category_ = new TreePicker(body);
    category_->setObjectName("txCategory");
    category_->setAccessibleName(text("tx-drawer.field.category"));
    column->addWidget(category_);
    // Called by the picker for each query. The operation's kind picks the category kind, Transfer
    // for transfers, and the list comes from the categories the core offers for that kind.
    category_->setRowsProvider([this](const std::string& query) {
        const auto kind = state_.kind == tx::Kind::Income    ? ledger::CategoryKind::Income
                          : state_.kind == tx::Kind::Expense ? ledger::CategoryKind::Expense
                                                             : ledger::CategoryKind::Transfer;
        return tx::categoryPickerRows(tx::offeredCategories(catalog_, mode_, state_.kind), kind,
                                      query, i18n::t("tx-drawer.field.category-none"), true);
    });
    // An empty id is the "none" row and clears the category.
    connect(category_, &TreePicker::chosen, this, [this](const QString& id) {
        state_.categoryId =
            id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString());
        refresh();
    });
    connect(category_, &TreePicker::createRequested, this, &TransactionDrawer::quickCreateCategory);

    counterpartyColumn_ = new QWidget(body);
    auto* cpCol = new QVBoxLayout(counterpartyColumn_);
    cpCol->setContentsMargins(0, 0, 0, 0);
    cpCol->setSpacing(4);
    cpCol->addWidget(makeLabel(text("tx-drawer.field.counterparty"), "muted", counterpartyColumn_));
    counterparty_ = new TreePicker(counterpartyColumn_);
    counterparty_->setObjectName("txCounterparty");
    counterparty_->setAccessibleName(text("tx-drawer.field.counterparty"));
    cpCol->addWidget(counterparty_);
    column->addWidget(counterpartyColumn_);
    // Counterparty rows are built straight from the catalog's list with a "none" row, for the
    // current query.
    counterparty_->setRowsProvider([this](const std::string& query) {
        return tx::counterpartyPickerRows(catalog_.counterparties, query,
                                          i18n::t("tx-drawer.field.counterparty-none"), true);
    });
    connect(counterparty_, &TreePicker::chosen, this, [this](const QString& id) {
        state_.counterpartyId =
            id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString());
        refresh();
    });
    connect(counterparty_, &TreePicker::createRequested, this,
            &TransactionDrawer::quickCreateCounterparty);

    column->addWidget(makeLabel(text("tx-drawer.field.description"), "muted", body));
    description_ = new QLineEdit(body);
    description_->setObjectName("txDescription");
    description_->setPlaceholderText(text("tx-drawer.field.description-placeholder"));
    description_->setAccessibleName(text("tx-drawer.field.description"));
    column->addWidget(description_);
    // The description only goes into state_; nothing on screen depends on it, and submit reads the
    // field again anyway.
    connect(description_, &QLineEdit::textEdited, this,
            [this](const QString& value) { state_.description = value.toStdString(); });

    recurrence_ = new RecurrenceSection(body);
    column->addWidget(recurrence_);
    // The section's draft is copied into state_ on every change, so checkSave sees the schedule as
    // shown.
    connect(recurrence_, &RecurrenceSection::changed, this, [this] {
        state_.recurrence = recurrence_->draft();
        refresh();
    });

    seriesBanner_ = makeCard(body);
    seriesBanner_->setObjectName("txSeriesBanner");
    auto* series = new QVBoxLayout(seriesBanner_);
    series->setContentsMargins(10, 8, 10, 8);
    seriesHead_ = makeLabel({}, "section", seriesBanner_);
    seriesHead_->setWordWrap(true);
    seriesTail_ = makeLabel({}, "muted", seriesBanner_);
    seriesTail_->setWordWrap(true);
    series->addWidget(seriesHead_);
    series->addWidget(seriesTail_);
    auto* seriesButtons = new QVBoxLayout;
    skip_ = new QPushButton(text("tx-drawer.series.skip"), seriesBanner_);
    stop_ = new QPushButton(text("tx-drawer.series.stop"), seriesBanner_);
    seriesButtons->addWidget(skip_, 0, Qt::AlignLeft);
    seriesButtons->addWidget(stop_, 0, Qt::AlignLeft);
    series->addLayout(seriesButtons);
    column->addWidget(seriesBanner_);
    // Does nothing without a series or while busy. The instance is copied so the write closure
    // holds no reference into the drawer. The QPointer lets the callback tell whether the drawer
    // still exists.
    auto seriesAction = [this](bool skipNext) {
        if (!mode_.recurrence || busy_) {
            return;
        }
        const tx::RecurrenceInstance instance = *mode_.recurrence;
        setBusy(true);
        QPointer<TransactionDrawer> self(this);
        ShellApi& shell = shell_;
        shell.write(
            [instance, skipNext](db::Store& store) {
                skipNext ? tx::skipNext(store, instance) : tx::stopSeries(store, instance);
            },
            i18n::t(skipNext ? "tx-drawer.action.skip" : "tx-drawer.action.stop"),
            [self, &shell](std::exception_ptr error) {
                // The drawer may have been closed while the write ran; then there is nothing left
                // to update.
                if (!self) {
                    return;
                }
                self->setBusy(false);
                if (!error) {
                    // Only a successful write closes the drawer; on failure it stays open with its
                    // controls enabled again.
                    shell.closeDrawer();
                }
            });
    };
    connect(skip_, &QPushButton::clicked, this, [seriesAction] { seriesAction(true); });
    connect(stop_, &QPushButton::clicked, this, [seriesAction] { seriesAction(false); });

    attachBlock_ = new QWidget(body);
    auto* attach = new QVBoxLayout(attachBlock_);
    attach->setContentsMargins(0, 4, 0, 0);
    attach->setSpacing(4);
    attach->addWidget(makeLabel(text("tx-drawer.attach.title"), "muted", attachBlock_));
    files_ = new QListWidget(attachBlock_);
    files_->setObjectName("txFiles");
    files_->setAccessibleName(text("tx-drawer.attach.title"));
    files_->setIconSize(QSize(32, 32));
    files_->setMaximumHeight(120);
    attach->addWidget(files_);
    auto* fileButtons = new QHBoxLayout;
    pick_ = new QPushButton(text("tx-drawer.attach.pick"), attachBlock_);
    pick_->setObjectName("txAttachPick");
    removeFile_ = new QPushButton(text("tx-drawer.attach.remove"), attachBlock_);
    removeFile_->setProperty("role", "ghost");
    fileButtons->addWidget(pick_);
    fileButtons->addWidget(removeFile_);
    fileButtons->addStretch(1);
    attach->addLayout(fileButtons);
    attach->addWidget(makeLabel(text("tx-drawer.attach.drop"), "faint", attachBlock_));
    attachError_ = makeErrorLabel(attachBlock_, "txAttachError");
    attach->addWidget(attachError_);
    column->addWidget(attachBlock_);
    // The picked paths go through addFiles, the same size check that dropped files get.
    connect(pick_, &QPushButton::clicked, this, [this] {
        const QStringList paths =
            QFileDialog::getOpenFileNames(this, text("tx-drawer.attach.pick"));
        addFiles(paths);
    });
    connect(removeFile_, &QPushButton::clicked, this, &TransactionDrawer::removeSelectedAttachment);
    // Only stored rows carry an index of 0 or more under UserRole + 1; pending rows carry -1 there
    // and are ignored. The read produces a local preview path, which is then opened with the
    // desktop's default handler.
    connect(files_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int stored = item->data(Qt::UserRole + 1).toInt();
        if (stored < 0 || stored >= static_cast<int>(stored_.size())) {
            return;
        }
        const ledger::Attachment attachment = stored_[static_cast<std::size_t>(stored)].attachment;
        shell_.read(
            this,
            [attachment](db::Store& store) {
                return QString::fromStdString(
                    ledger::previewAttachment(store.db(), ledger::AttachmentStore::forProcess(),
                                              attachment)
                        .string());
            },
            [](QString path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); },
            i18n::t("tx-drawer.attach.open"));
    });

    // The general error sits at the end of the form and takes any error whose field has no label
    // of its own.
    generalError_ = makeErrorLabel(body, "txGeneralError");
    column->addWidget(generalError_);
    column->addStretch(1);

    // The delete note sits outside the scroll area, just above the footer, so it stays in view
    // next to the delete button.
    deleteNote_ = makeLabel({}, "muted", this);
    deleteNote_->setObjectName("txDeleteNote");
    deleteNote_->setWordWrap(true);
    deleteNote_->hide();
    outer->addWidget(deleteNote_);
    const DrawerFooter footer =
        makeDrawerFooter(this, "tx", text("tx-drawer.button.delete"), "ghost",
                         text("tx-drawer.button.cancel"), text("tx-drawer.button.save"));
    delete_ = footer.remove;
    cancel_ = footer.cancel;
    save_ = footer.save;
    outer->addLayout(footer.row);
    // A new operation has nothing to delete; afterSave shows the button once a first save has
    // created one.
    delete_->setVisible(existing_);
    connect(delete_, &QPushButton::clicked, this, &TransactionDrawer::startDelete);
    connect(cancel_, &QPushButton::clicked, this, [this] { shell_.closeDrawer(); });
    connect(save_, &QPushButton::clicked, this, &TransactionDrawer::submit);

    // Everything that depends on the kind starts hidden, and the tabs disabled, until apply has
    // loaded the data and refresh draws the real state.
    transferBlock_->hide();
    rateBlock_->hide();
    seriesBanner_->hide();
    recurrence_->hide();
    for (auto* b : {tabs_[0], tabs_[1], tabs_[2]}) {
        b->setEnabled(false);
    }
}

// ---- loading

void TransactionDrawer::load() {
    // A new operation goes into the shell's current book; an edit takes its id from the "id"
    // argument.
    const auto* data = shell_.data();
    const std::string bookId = data ? data->book.id : std::string();
    const std::optional<std::string> opId = existing_ ? argText(args_, "id") : std::nullopt;
    shell_.read(
        this,
        [bookId, opId](db::Store& store) {
            Loaded loaded;
            std::string book = bookId;
            // An edited operation's own book is the one loaded, which may differ from the book
            // currently open.
            if (opId) {
                loaded.mode = tx::loadMode(store.db(), *opId);
                book = loaded.mode.op->bookId;
                loaded.attachments = ledger::attachmentListRows(
                    store.db(), ledger::AttachmentStore::forProcess(), *opId);
            }
            // The catalog is read for the current member, from the book chosen above.
            loaded.catalog = tx::loadCatalog(store.db(), book, store.currentMemberId());
            return loaded;
        },
        [this](Loaded loaded) { apply(std::move(loaded)); }, i18n::t("tx-drawer.action.load"));
}

// Runs on the UI side with the read's result. It stores the data, builds the starting state from
// the drawer arguments and the remembered choices, then fills and draws every widget.
void TransactionDrawer::apply(Loaded loaded) {
    catalog_ = std::move(loaded.catalog);
    mode_ = std::move(loaded.mode);
    stored_ = std::move(loaded.attachments);
    tx::NewDefaults defaults;
    if (auto kind = argText(args_, "kind")) {
        defaults.kind = tx::parseKind(*kind);
    }
    defaults.accountId = argText(args_, "accountId");
    defaults.categoryId = argText(args_, "categoryId");
    defaults.counterpartyId = argText(args_, "counterpartyId");
    const tx::Remembered remembered = tx::remembered();
    defaults.lastUsedAccountId = remembered.accountId;
    defaults.now = now();
    // The function itself is handed over, so the core can ask for the remembered basis of any
    // currency pair it settles on.
    defaults.rememberedBasis = rememberedBasis;
    // Read before initialState replaces state_; the amount field is the only one usable before
    // loading finishes.
    const std::string typed = amount_->text().toStdString();
    state_ = tx::initialState(catalog_, mode_, defaults);
    // What was typed while the book was being read stays.
    if (mode_.isNew() && !typed.empty()) {
        state_.amountText = ledger::filterAmountInput(typed);
    }
    // The recurrence anchor is set from the starting date before the first refresh, so the preview
    // matches the date shown.
    if (auto at = tx::parseLocalMinutes(state_.dateText).value) {
        recurrence_->setAnchor(*at);
        state_.recurrence = recurrence_->draft();
    }
    // loaded_ turns on before the widgets are filled, and syncing_ covers any signals the setters
    // below may raise.
    loaded_ = true;
    syncing_ = true;
    amount_->setText(qs(state_.amountText));
    if (!mode_.isNew()) {
        // Selecting the whole amount of an edited operation lets typing replace it.
        amount_->selectAll();
    }
    description_->setText(qs(state_.description));
    date_->setTextValue(qs(state_.dateText));
    rate_->setText(qs(state_.rateText));
    received_->setText(qs(state_.receivedText));
    syncing_ = false;
    fillChoices();
    refresh();
    refreshAttachments();
    // Save pressed before the load had finished is carried out now, with the loaded state.
    if (pendingSubmit_) {
        pendingSubmit_ = false;
        submit();
    }
}

// Refills every combo from the catalog and state_. Filling changes the current index, so syncing_
// is raised for the whole refill.
void TransactionDrawer::fillChoices() {
    syncing_ = true;
    // Lists the accounts except the one whose id equals exclude, then selects chosen. A chosen id
    // not in the list leaves index -1, an empty selection.
    auto fillAccounts = [](QComboBox* box, const std::vector<ledger::Account>& accounts,
                           const std::string& chosen, const std::string& exclude) {
        box->clear();
        for (const auto& a : accounts) {
            if (a.id == exclude) {
                continue;
            }
            box->addItem(accountLabel(a), qs(a.id));
        }
        box->setCurrentIndex(box->findData(qs(chosen)));
    };
    fillAccounts(account_, tx::selectableAccounts(catalog_, mode_, state_.sourceAccountId),
                 state_.sourceAccountId, {});
    // A new transfer lists archived accounts too, and refuses them on saving.
    std::vector<ledger::Account> transferAccounts =
        mode_.isNew() ? catalog_.accounts
                      : tx::selectableAccounts(catalog_, mode_, state_.sourceAccountId);
    // An existing transfer between books shows its fixed source, target and target book, one item
    // each; refresh also disables those pickers.
    if (mode_.crossBook) {
        source_->clear();
        source_->addItem(accountLabel(mode_.crossBook->sourceAccount),
                         qs(mode_.crossBook->sourceAccount.id));
        target_->clear();
        target_->addItem(accountLabel(mode_.crossBook->targetAccount),
                         qs(mode_.crossBook->targetAccount.id));
        targetBook_->clear();
        targetBook_->addItem(qs(mode_.crossBook->targetBook.name),
                             qs(mode_.crossBook->targetBook.id));
    } else {
        fillAccounts(source_, transferAccounts, state_.sourceAccountId, {});
        targetBook_->clear();
        for (const auto& b : catalog_.crossBookTargets) {
            QString label = qs(b.book.name);
            // Books the member cannot post into stay in the list, with a suffix and a tooltip
            // telling why.
            if (!b.selectable) {
                label += text("tx-drawer.field.viewer-suffix");
            }
            targetBook_->addItem(label, qs(b.book.id));
            if (!b.selectable) {
                const int row = targetBook_->count() - 1;
                targetBook_->setItemData(row, text("tx-drawer.field.viewer-tip"), Qt::ToolTipRole);
            }
        }
        targetBook_->setCurrentIndex(targetBook_->findData(qs(state_.targetBookId)));
        // A cross-book target lists the chosen target book's accounts; an unknown book gives an
        // empty list.
        if (state_.crossBook) {
            const auto* book = catalog_.targetBook(state_.targetBookId);
            fillAccounts(target_, book ? book->accounts : std::vector<ledger::Account>{},
                         state_.targetAccountId, {});
        } else if (mode_.transferPairMissing()) {
            target_->clear();
            target_->addItem(text("tx-drawer.field.not-loaded"), QString());
        } else {
            // Same-book target accounts leave out the current source, so a transfer cannot go to
            // the account it comes from.
            fillAccounts(target_, transferAccounts, state_.targetAccountId, state_.sourceAccountId);
        }
    }
    syncing_ = false;
}

// ---- drawing the state

void TransactionDrawer::refresh() {
    // Redraws the whole drawer from catalog_, mode_ and state_. It is safe to call after any
    // change, and the syncing_ guard stops it from re-entering through widget signals.
    syncing_ = true;
    // The currency pair is keyed as "source_target", such as "A_B". On a new operation a change of
    // key, say from "A_B" to "A_C" after another target is picked, resets the basis to the
    // remembered one for the new pair or else the default. The key is tracked for edits too, but
    // their basis is never reset.
    if (auto pair = tx::transferCurrencies(catalog_, mode_, state_)) {
        const std::string key = pair->first + "_" + pair->second;
        if (mode_.isNew() && key != basisPair_) {
            // Another pair of currencies asks in its own basis (remembered, else default).
            state_.basis = ledger::defaultRateBasis(pair->first, pair->second, std::nullopt,
                                                    rememberedBasis(pair->first, pair->second));
        }
        basisPair_ = key;
    }
    const bool transfer = state_.kind == tx::Kind::Transfer;
    const tx::TabLocks locks = tx::tabLocks(catalog_, mode_);
    const tx::TabState* tabStates[3] = {&locks.expense, &locks.income, &locks.transfer};
    for (int i = 0; i < 3; ++i) {
        const bool current = static_cast<int>(state_.kind) == i;
        tabs_[i]->setChecked(current);
        // Tabs stay disabled until the data is loaded and while a write runs, on top of the core's
        // own locks, whose tooltips explain them.
        tabs_[i]->setEnabled(loaded_ && !busy_ && tabStates[i]->enabled);
        tabs_[i]->setToolTip(qs(tabStates[i]->tooltip));
    }
    // The amount takes the negative colour for an expense, the positive one for an income and
    // plain ink for a transfer.
    const QString amountColor =
        state_.kind == tx::Kind::Expense  ? token(&appcore::ThemeTokens::negative)
        : state_.kind == tx::Kind::Income ? token(&appcore::ThemeTokens::positive)
                                          : token(&appcore::ThemeTokens::ink);
    amount_->setStyleSheet(
        QStringLiteral("font-size: 22px; font-weight: 600; color: %1;").arg(amountColor));
    amountHint_->setText(qs(tx::amountHint(catalog_, mode_, state_)));

    const std::string warning = tx::topWarning(catalog_, mode_);
    warning_->setText(qs(warning));
    warning_->setVisible(!warning.empty());

    transferBlock_->setVisible(transfer);
    accountColumn_->setVisible(!transfer);
    counterpartyColumn_->setVisible(!transfer);
    if (transfer) {
        // The cross-book switch shows for an existing cross-book transfer, or for a new transfer
        // when the catalog offers other books.
        const bool showSwitch = mode_.crossBook || (mode_.isNew() && catalog_.offersCrossBook());
        crossBook_->setVisible(showSwitch);
        crossBookSub_->setVisible(showSwitch);
        crossBook_->setChecked(state_.crossBook);
        // Only a new operation can change between same-book and cross-book; an existing cross-book
        // transfer shows the switch checked but locked.
        crossBook_->setEnabled(!mode_.crossBook && mode_.isNew() && !busy_);
        const bool cross = state_.crossBook;
        sourceBookLabel_->setVisible(cross);
        if (cross) {
            const std::string sourceBook =
                mode_.crossBook ? mode_.crossBook->sourceBook.name : catalog_.book.name;
            sourceBookLabel_->setText(sourceBook.empty() ? text("tx-drawer.field.current-book")
                                                         : qs(sourceBook));
        }
        sourceLabel_->setText(text(cross ? "tx-drawer.field.source-cb" : "tx-drawer.field.source"));
        targetLabel_->setText(text(cross ? "tx-drawer.field.target-cb" : "tx-drawer.field.target"));
        targetBookTitle_->setVisible(cross);
        targetBook_->setVisible(cross);
        const bool locked = mode_.crossBook.has_value();
        source_->setEnabled(!locked && !busy_);
        target_->setEnabled(!locked && !busy_ && !mode_.transferPairMissing());
        targetBook_->setEnabled(!locked && !busy_);
        // The current choice is set again here because the state can change without fillChoices
        // running, for example after switchKind.
        source_->setCurrentIndex(source_->findData(qs(state_.sourceAccountId)));
        if (!mode_.transferPairMissing()) {
            target_->setCurrentIndex(target_->findData(qs(state_.targetAccountId)));
        }

        // The rate card's contents come from the core; it stays hidden when the core says no rate
        // is needed.
        const tx::RateBlock block = tx::rateBlock(catalog_, mode_, state_);
        rateBlock_->setVisible(block.shown);
        if (block.shown) {
            // An amount that does not parse is shown as 0 in the source column rather than hiding
            // the row.
            std::int64_t source = 0;
            if (auto a = tx::checkAmount(state_.amountText).value) {
                source = *a;
            }
            rateSource_->setText(qs(tx::fxMoneyText(source, block.sourceCode)));
            // The basis list is rebuilt on every redraw because the offered bases follow the
            // current pair.
            basis_->clear();
            for (const auto& [basis, label] : block.bases) {
                basis_->addItem(qs(label), static_cast<int>(basis));
            }
            basis_->setCurrentIndex(basis_->findData(static_cast<int>(state_.basis)));
            // setText moves the cursor to the end, so the text is written only when state_
            // differs; otherwise every keystroke would throw the cursor to the end.
            if (rate_->text().toStdString() != state_.rateText) {
                rate_->setText(qs(state_.rateText));
            }
            if (received_->text().toStdString() != state_.receivedText) {
                received_->setText(qs(state_.receivedText));
            }
            rate_->setPlaceholderText(qs(block.ratePlaceholder));
            footnote_->setText(qs(block.footnote));
            // A footnote marked as an error is drawn in error ink; otherwise its style is cleared
            // so an earlier error colour does not stay.
            footnote_->setStyleSheet(
                block.footnoteIsError
                    ? QStringLiteral("color: %1;").arg(token(&appcore::ThemeTokens::errorInk))
                    : QString());
        }
    } else {
        account_->setCurrentIndex(account_->findData(qs(state_.sourceAccountId)));
    }

    categoryTitle_->setText(text("tx-drawer.field.category"));
    // An unknown or empty category id finds nothing and shows the "none" text.
    const ledger::Category* category = catalog_.category(state_.categoryId);
    category_->setCurrent(category ? qs(category->id) : QString(),
                          category ? qs(category->name) : text("tx-drawer.field.category-none"));
    // A linear search; with no counterparty id nothing matches and the "none" text is shown.
    const ledger::Counterparty* cp = nullptr;
    for (const auto& c : catalog_.counterparties) {
        if (state_.counterpartyId && c.id == *state_.counterpartyId) {
            cp = &c;
        }
    }
    counterparty_->setCurrent(cp ? qs(cp->id) : QString(),
                              cp ? qs(cp->name) : text("tx-drawer.field.counterparty-none"));

    // Recurrence is offered only after loading, for a new expense or income in a personal book.
    const bool offersRecurrence = loaded_ && mode_.isNew() && !transfer && catalog_.personalBook();
    recurrence_->setVisible(offersRecurrence);
    seriesBanner_->setVisible(mode_.recurrence.has_value());
    if (mode_.recurrence) {
        seriesHead_->setText(qs(tx::seriesHead(mode_.recurrence->schedule)));
        seriesTail_->setText(qs(tx::seriesTail(mode_.recurrence->schedule)));
        // Skip and stop appear only for an active series; an ended one shows just its description.
        skip_->setVisible(mode_.recurrence->active);
        stop_->setVisible(mode_.recurrence->active);
        skip_->setEnabled(!busy_);
        stop_->setEnabled(!busy_);
    }
    attachBlock_->setVisible(!transfer);

    // Whether Save is enabled, and its tooltip, come from the core's rules; busy always disables
    // it.
    const tx::SaveButton button = tx::saveButton(catalog_, mode_, state_);
    save_->setEnabled(!busy_ && button.enabled);
    save_->setToolTip(qs(button.tooltip));
    delete_->setEnabled(!busy_ && loaded_);
    cancel_->setEnabled(!busy_);
    syncing_ = false;
}

// Ignored before loading. A new operation lets the core switch kinds. An edit only changes between
// expense and income; any change into or out of a transfer leaves the kind as it was but still
// redraws.
void TransactionDrawer::chooseKind(tx::Kind kind) {
    if (!loaded_) {
        return;
    }
    if (mode_.isNew()) {
        tx::switchKind(catalog_, state_, kind);
    } else if (kind != tx::Kind::Transfer && state_.kind != tx::Kind::Transfer) {
        state_.kind = kind;  // an edit turns an expense into an income and back
    }
    // Old errors refer to fields of the previous kind, so they are cleared before the redraw.
    clearErrors();
    fillChoices();
    refresh();
    // Focus goes back to the amount, the first field of every kind.
    amount_->setFocus(Qt::OtherFocusReason);
}

// Hides every field error and brings back the amount hint. The attachment error is hidden only
// when it came from a check: one left by a failed file store after saving stays until something
// replaces it.
void TransactionDrawer::clearErrors() {
    for (QLabel* label : {amountError_, dateError_, accountError_, sourceError_, targetError_,
                          targetBookError_, generalError_}) {
        label->hide();
    }
    amountHint_->show();
    if (attachError_->property("fromCheck").toBool()) {
        attachError_->hide();
    }
}

// Shows one field's error and moves focus to that field. A rate error rewrites the footnote in
// error ink and focuses whichever of rate or received amount was edited last.
void TransactionDrawer::markError(const tx::FieldError& error) {
    if (error.field == tx::Field::Rate) {
        footnote_->setText(qs(error.message));
        footnote_->setStyleSheet(
            QStringLiteral("color: %1;").arg(token(&appcore::ThemeTokens::errorInk)));
        (state_.lastEdited == ledger::FxLastEdited::Target ? received_ : rate_)->setFocus();
        return;
    }
    QLabel* label = errorLabel(error.field);
    label->setText(qs(error.message));
    // Marks the label as set by a check, which lets clearErrors hide it next time.
    label->setProperty("fromCheck", true);
    label->show();
    // The error takes the hint's place under the amount: never both saying the same.
    amountHint_->setVisible(error.field != tx::Field::Amount);
    QWidget* focus = nullptr;
    switch (error.field) {
        case tx::Field::Amount:
            focus = amount_;
            break;
        case tx::Field::Date:
            focus = date_->lineEdit();
            break;
        case tx::Field::Account:
            focus = account_;
            break;
        case tx::Field::SourceAccount:
            focus = source_;
            break;
        case tx::Field::TargetAccount:
            focus = target_;
            break;
        case tx::Field::TargetBook:
            focus = targetBook_;
            break;
        case tx::Field::Attachments:
            focus = pick_;
            break;
        // Field::None and any field without its own widget get no focus.
        default:
            break;
    }
    if (focus) {
        focus->setFocus(Qt::OtherFocusReason);
    }
}

// ---- saving

void TransactionDrawer::submit() {
    // Save pressed before loading is remembered, and apply runs it once the data is in.
    if (!loaded_) {
        pendingSubmit_ = true;
        return;
    }
    // Enter can reach here even when the button is disabled, so the core's rule is checked again.
    if (busy_ || !tx::saveButton(catalog_, mode_, state_).enabled) {
        return;
    }
    // Description and date are read from the widgets at this moment, so the check sees exactly
    // what is on screen.
    state_.description = description_->text().toStdString();
    state_.dateText = date_->textValue().toStdString();
    clearErrors();
    // The check is told whether files are waiting, and returns either an error or a plan together
    // with its action text.
    const tx::SaveCheck check = tx::checkSave(catalog_, mode_, state_, !pending_.empty());
    if (check.error) {
        markError(*check.error);
        return;
    }
    // A plan that passes the check can still be refused because of the waiting files; the core
    // decides, using now().
    if (auto problem = tx::pendingFilesProblem(*check.plan, !pending_.empty(), now())) {
        markError(*problem);
        return;
    }
    // Editing a series asks which occurrences the edit covers. The plan and action are copied so
    // nothing changed later in the form alters what is saved.
    if (std::holds_alternative<tx::EditSeries>(*check.plan)) {
        auto* dialog =
            new ScopeDialog(tx::scopeDialog(false, state_.description, mode_.op->occurredAt), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        const tx::Plan plan = *check.plan;
        const std::string action = check.action;
        connect(dialog, &QDialog::accepted, this,
                [this, dialog, plan, action] { runSave(plan, action, dialog->scope()); });
        dialog->open();
        return;
    }
    // A plan that is not a series edit always applies to the single operation.
    runSave(*check.plan, check.action, ledger::SeriesScope::Single);
}

// The files go into the closure as path and name pairs and are read inside the write. The result
// is shared so the write fills it and the callback reads it.
void TransactionDrawer::runSave(tx::Plan plan, std::string action, ledger::SeriesScope scope) {
    setBusy(true);
    std::vector<std::pair<QString, QString>> files;
    for (const auto& f : pending_) {
        files.emplace_back(f.path, f.name);
    }
    auto result = std::make_shared<tx::SaveResult>();
    QPointer<TransactionDrawer> self(this);
    shell_.write(
        [plan, scope, files, result](db::Store& store) {
            std::vector<ledger::PickedFile> picked;
            std::string readError;
            try {
                picked = readFiles(files);
            } catch (const std::exception& e) {
                readError = e.what();
            }
            *result =
                tx::executePlan(store, ledger::AttachmentStore::forProcess(), plan, scope,
                                readError.empty() ? picked : std::vector<ledger::PickedFile>{});
            if (!readError.empty() && result->operationId) {
                result->attachError = readError;
            }
        },
        action,
        [self, result](std::exception_ptr error) {
            // The drawer may have closed while the write ran.
            if (!self) {
                return;
            }
            self->setBusy(false);
            if (!error) {
                // On failure only the busy state is lifted; the form stays filled in for another
                // try.
                self->afterSave(*result);
            }
        });
}

// Success closes the drawer and remembers the account for the next new operation. A failed file
// store keeps the drawer open and shows the error.
void TransactionDrawer::afterSave(const tx::SaveResult& result) {
    if (result.attachError.empty()) {
        tx::remember(result.accountId);
        shell_.closeDrawer();
        return;
    }
    // The operation exists; its files do not. From now on the drawer edits that
    // operation, so that saving again stores the files and never a second operation.
    if (!result.accountId.empty()) {
        tx::remember(result.accountId);
    }
    attachError_->setText(qs(result.attachError));
    // fromCheck false keeps this error through clearErrors until a file check replaces it.
    attachError_->setProperty("fromCheck", false);
    attachError_->show();
    // With no operation id there is nothing to switch to; the drawer keeps its state for another
    // try.
    if (!result.operationId) {
        return;
    }
    // From here on title() reads "edit", and the mode is reloaded for the new id.
    existing_ = true;
    const std::string id = *result.operationId;
    QPointer<TransactionDrawer> self(this);
    shell_.read(
        this,
        [id](db::Store& store) {
            return std::make_pair(
                tx::loadMode(store.db(), id),
                ledger::attachmentListRows(store.db(), ledger::AttachmentStore::forProcess(), id));
        },
        [self](std::pair<tx::Mode, std::vector<ledger::AttachmentListRow>> loaded) {
            if (!self) {
                return;
            }
            self->mode_ = std::move(loaded.first);
            self->stored_ = std::move(loaded.second);
            // The schedule was already saved with the first save; clearing it keeps a second save
            // from creating the series again.
            self->state_.recurrence = {};
            self->delete_->setVisible(true);
            self->fillChoices();
            self->refresh();
            self->refreshAttachments();
        },
        i18n::t("tx-drawer.action.load"));
}

// Sets the button texts only; refresh then enables or disables every control from busy_. The
// delete text is put back by runDelete's callback.
void TransactionDrawer::setBusy(bool busy, bool deleting) {
    busy_ = busy;
    save_->setText(text(busy && !deleting ? "tx-drawer.button.saving" : "tx-drawer.button.save"));
    if (busy && deleting) {
        delete_->setText(text("tx-drawer.button.deleting"));
    }
    refresh();
}

// ---- deleting

void TransactionDrawer::startDelete() {
    // Nothing to delete before loading, while busy, or without a loaded operation.
    if (!loaded_ || busy_ || !mode_.op) {
        return;
    }
    // A series member asks for the scope first; the description defaults to empty when the
    // operation has none.
    if (mode_.recurrence) {
        auto* dialog = new ScopeDialog(
            tx::scopeDialog(true, mode_.op->description.value_or(""), mode_.op->occurredAt), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QDialog::accepted, this,
                [this, dialog] { runDelete(dialog->scope(), true); });
        dialog->open();
        return;
    }
    // The first click only arms the button and shows the core's warning; a second click deletes.
    // runDelete later disarms it again.
    if (!deleteArmed_) {
        deleteArmed_ = true;
        delete_->setText(text("tx-drawer.button.delete-confirm"));
        // The second click deletes: the button says so in the colour of a loss.
        delete_->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;")
                                   .arg(token(&appcore::ThemeTokens::errorInk)));
        const std::string warning = tx::deleteWarning(mode_);
        deleteNote_->setText(qs(warning));
        deleteNote_->setVisible(!warning.empty());
        return;
    }
    runDelete(ledger::SeriesScope::Single, false);
}

// The mode is copied so the write works on the operation as loaded; the callback restores the
// delete button and disarms it whatever the outcome.
void TransactionDrawer::runDelete(ledger::SeriesScope scope, bool viaScope) {
    setBusy(true, true);
    const tx::Mode mode = mode_;
    QPointer<TransactionDrawer> self(this);
    ShellApi& shell = shell_;
    shell.write([mode, scope](db::Store& store) { tx::executeDelete(store, mode, scope); },
                tx::deleteAction(mode_, viaScope),
                [self, &shell](std::exception_ptr error) {
                    if (!self) {
                        return;
                    }
                    self->setBusy(false);
                    self->delete_->setText(text("tx-drawer.button.delete"));
                    self->deleteArmed_ = false;
                    if (!error) {
                        shell.closeDrawer();
                    }
                });
}

// ---- quick creation

void TransactionDrawer::quickCreateCategory(const QString& query) {
    // The new category gets the kind of the current tab; a transfer makes a Transfer category.
    const auto kind = state_.kind == tx::Kind::Income    ? ledger::CategoryKind::Income
                      : state_.kind == tx::Kind::Expense ? ledger::CategoryKind::Expense
                                                         : ledger::CategoryKind::Transfer;
    // Copied so the duplicate check in the dialog sees the list as it was when the dialog opened.
    const std::vector<ledger::Category> list = catalog_.categories;
    const std::string bookId = catalog_.book.id;
    QPointer<TransactionDrawer> self(this);
    ShellApi& shell = shell_;
    auto* dialog = new QuickCreateDialog(
        {text("tx-quick.category.title"), QStringLiteral("tx-quick.category.duplicate"),
         text("tx-quick.category.pick-existing"), text("tx-quick.category.failed")},
        query, {}, {},
        [list](const QString& name) -> std::optional<std::pair<QString, QString>> {
            // A name matching an existing category offers that category instead of creating a
            // second one.
            if (auto found = ledger::findCategoryWithSameName(list, name.toStdString())) {
                return std::make_pair(qs(found->id), qs(found->name));
            }
            return std::nullopt;
        },
        [&shell, self, bookId, kind](const QString& name, const QString&,
                                     std::function<void(QString, QString)> done) {
            // Filled by the write and read by its callback, which both hold the shared pointer.
            auto created = std::make_shared<ledger::Category>();
            const std::string n = name.toStdString();
            shell.write(
                [created, bookId, kind, n](db::Store& store) {
                    ledger::NewCategory input;
                    input.bookId = bookId;
                    input.name = n;
                    input.kind = kind;
                    // Icon and colour are guessed from the name and kind; the dialog does not ask
                    // for them.
                    input.icon = ledger::guessIconKeyByName(n);
                    input.color = ledger::guessColorIdByCategory(kind, n);
                    *created = ledger::createCategory(store.db(), store.ctx(), input);
                },
                i18n::t("tx-quick.category.action"),
                [created, done, self](std::exception_ptr error) {
                    if (error) {
                        // The words the banner uses, never the raw message.
                        done({}, QString::fromStdString(i18n::describeError(
                                     error, i18n::t("tx-quick.category.action"))));
                        return;
                    }
                    // The new category is added to the catalog only if the drawer still exists, so
                    // the picker can show it at once.
                    if (self) {
                        self->catalog_.categories.push_back(*created);
                    }
                    // The dialog gets the new id; an error passes an empty id and the described
                    // message instead.
                    done(qs(created->id), {});
                });
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The dialog's chosen id, whether newly created or an existing duplicate, becomes the
        // category.
        state_.categoryId = dialog->chosenId().toStdString();
        refresh();
        category_->setFocus();
    });
    dialog->open();
}

void TransactionDrawer::quickCreateCounterparty(const QString& query) {
    const std::vector<ledger::Counterparty> list = catalog_.counterparties;
    const std::string bookId = catalog_.book.id;
    std::vector<std::pair<QString, QString>> kinds;
    // Only non-personal books let the user pick a kind; a personal book passes an empty list and
    // the default kind is used.
    if (!catalog_.personalBook()) {
        for (const auto& k : ledger::counterpartyKinds()) {
            kinds.emplace_back(qs(std::string(k.kind)), qs(std::string(k.label)));
        }
    }
    const QString defaultKind = qs(tx::quickCounterpartyKind(state_.kind));
    QPointer<TransactionDrawer> self(this);
    ShellApi& shell = shell_;
    auto* dialog = new QuickCreateDialog(
        {text("tx-quick.counterparty.title"), QStringLiteral("tx-quick.counterparty.duplicate"),
         text("tx-quick.counterparty.pick-existing"), text("tx-quick.counterparty.failed")},
        query, kinds, defaultKind,
        [list](const QString& name) -> std::optional<std::pair<QString, QString>> {
            // The core finds the duplicate's id, and the loop looks up its name for the dialog.
            if (auto id = tx::sameNameCounterpartyId(list, name.toStdString())) {
                for (const auto& c : list) {
                    if (c.id == *id) {
                        return std::make_pair(qs(c.id), qs(c.name));
                    }
                }
            }
            return std::nullopt;
        },
        [&shell, self, bookId, defaultKind](const QString& name, const QString& kind,
                                            std::function<void(QString, QString)> done) {
            auto created = std::make_shared<ledger::Counterparty>();
            const std::string n = name.toStdString();
            // An empty kind from the dialog falls back to the kind derived from the operation's
            // kind.
            const std::string k = (kind.isEmpty() ? defaultKind : kind).toStdString();
            shell.write(
                [created, bookId, n, k](db::Store& store) {
                    ledger::NewCounterparty input;
                    input.bookId = bookId;
                    input.name = n;
                    input.kind = k;
                    input.icon = std::string(ledger::kDefaultCounterpartyIcon);
                    input.color = std::string(ledger::kDefaultCounterpartyColor);
                    *created = ledger::createCounterparty(store.db(), store.ctx(), input);
                },
                i18n::t("tx-quick.counterparty.action"),
                [created, done, self](std::exception_ptr error) {
                    if (error) {
                        // The words the banner uses, never the raw message.
                        done({}, QString::fromStdString(i18n::describeError(
                                     error, i18n::t("tx-quick.counterparty.action"))));
                        return;
                    }
                    if (self) {
                        self->catalog_.counterparties.push_back(*created);
                    }
                    done(qs(created->id), {});
                });
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        state_.counterpartyId = dialog->chosenId().toStdString();
        refresh();
        counterparty_->setFocus();
    });
    dialog->open();
}

// ---- attachments

void TransactionDrawer::addFiles(const QStringList& paths) {
    // The size limit covers stored and waiting files together, so the running total starts from
    // both.
    std::int64_t present = 0;
    for (const auto& row : stored_) {
        present += row.attachment.byteSize;
    }
    for (const auto& f : pending_) {
        present += f.size;
    }
    std::vector<std::int64_t> sizes;
    std::vector<PendingFile> added;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Paths that are not regular files, such as folders or missing files, are skipped.
        if (!info.isFile()) {
            continue;
        }
        sizes.push_back(info.size());
        added.push_back({info.absoluteFilePath(), info.fileName(), info.size()});
    }
    if (added.empty()) {
        return;
    }
    try {
        // The whole batch is refused if it would go over the limit; none of it is added.
        ledger::checkAttachmentsTotalSize(present, sizes);
    } catch (const std::exception& e) {
        attachError_->setText(QString::fromUtf8(e.what()));
        attachError_->setProperty("fromCheck", true);
        attachError_->show();
        return;
    }
    attachError_->hide();
    pending_.insert(pending_.end(), added.begin(), added.end());
    refreshAttachments();
}

// Stored rows come first, then waiting ones. Each item carries its stored index under UserRole + 1
// and its waiting index under UserRole + 2, with -1 for the kind it is not.
void TransactionDrawer::refreshAttachments() {
    files_->clear();
    for (std::size_t i = 0; i < stored_.size(); ++i) {
        const auto& row = stored_[i];
        QString label = qs(row.displayName) + QStringLiteral(" · ") + qs(row.sizeText);
        if (row.statusText) {
            label += QStringLiteral(" · ") + qs(*row.statusText);
        }
        auto* item = new QListWidgetItem(label, files_);
        item->setData(Qt::UserRole + 1, static_cast<int>(i));
        item->setData(Qt::UserRole + 2, -1);
    }
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const auto& f = pending_[i];
        const QString label = f.name + QStringLiteral(" · ") +
                              qs(ledger::attachmentSizeText(f.size)) + QStringLiteral(" · ") +
                              text("tx-drawer.attach.pending");
        auto* item = new QListWidgetItem(label, files_);
        item->setData(Qt::UserRole + 1, -1);
        item->setData(Qt::UserRole + 2, static_cast<int>(i));
        // A waiting image gets a 32×32 thumbnail, read at that size; other files and unreadable
        // images keep no icon.
        QImageReader reader(f.path);
        if (reader.canRead()) {
            reader.setScaledSize(QSize(32, 32));
            const QImage preview = reader.read();
            if (!preview.isNull()) {
                item->setIcon(QIcon(QPixmap::fromImage(preview)));
            }
        }
    }
    // An empty list hides both the list and the remove button.
    files_->setVisible(files_->count() > 0);
    removeFile_->setVisible(files_->count() > 0);
}

void TransactionDrawer::removeSelectedAttachment() {
    QListWidgetItem* item = files_->currentItem();
    if (!item || busy_) {
        return;
    }
    const int pendingIndex = item->data(Qt::UserRole + 2).toInt();
    // A waiting file is only dropped from the list; it never reached storage.
    if (pendingIndex >= 0 && pendingIndex < static_cast<int>(pending_.size())) {
        pending_.erase(pending_.begin() + pendingIndex);
        refreshAttachments();
        return;
    }
    const int storedIndex = item->data(Qt::UserRole + 1).toInt();
    if (storedIndex < 0 || storedIndex >= static_cast<int>(stored_.size())) {
        return;
    }
    const std::string id = stored_[static_cast<std::size_t>(storedIndex)].attachment.id;
    QPointer<TransactionDrawer> self(this);
    // A stored file is removed through a write, and the list changes only after it succeeds. The
    // index is the one taken at the time of the click.
    shell_.write(
        [id](db::Store& store) {
            ledger::removeAttachment(store.db(), store.ctx(), ledger::AttachmentStore::forProcess(),
                                     id);
        },
        i18n::t("tx-drawer.action.update"),
        [self, storedIndex](std::exception_ptr error) {
            if (!self || error) {
                return;
            }
            self->stored_.erase(self->stored_.begin() + storedIndex);
            self->refreshAttachments();
        });
}

void TransactionDrawer::dragEnterEvent(QDragEnterEvent* event) {
    // Drags are accepted only while the attachment block is visible, which is never the case for
    // transfers.
    if (event->mimeData()->hasUrls() && attachBlock_->isVisible()) {
        event->acceptProposedAction();
    }
}

// Only local files are taken from a drop; anything else is left out before the size check.
void TransactionDrawer::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    addFiles(paths);
    event->acceptProposedAction();
}

// "new-tx" opens an empty drawer and "tx" opens one for an existing operation, read from the "id"
// argument.
void registerTransactionDrawers(Registry& registry) {
    registry.addDrawer(
        {"new-tx", [](ShellApi& shell, const DrawerArgs& args, QWidget* parent) -> Drawer* {
             return new TransactionDrawer(shell, args, false, parent);
         }});
    registry.addDrawer(
        {"tx", [](ShellApi& shell, const DrawerArgs& args, QWidget* parent) -> Drawer* {
             return new TransactionDrawer(shell, args, true, parent);
         }});
}

}  // namespace zorvik::ui
