/*
 * Builds one account's page inside a PageFrame: header buttons, a balance card with an optional
 * credit-usage bar, three figure tiles and an OperationsScreen journal fixed to the account.
 * openWith stores the account id and reloads. setData hands the shared screen data to the journal
 * and also reloads. reload asks shell_.read for the account's page view, and apply writes that
 * view into the widgets and then emits viewApplied. A generation counter drops the results of
 * reads that a newer reload has already superseded.
 */
#include "ui/screens/account/account_screen.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/drawers/import/import_wizard.h"
#include "ui/kit/money.h"
#include "ui/kit/text.h"
#include "ui/screens/operations/operations_screen.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

// Builds one figure tile: a card with a muted caption above the value widget. The caption is
// handed back through label so that the caller can set its text later. value is reparented into
// the card, so the card owns it.
QWidget* tile(QWidget* parent, QLabel** label, QWidget* value) {
    auto* card = makeCard(parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 14, 20, 14);
    column->setSpacing(4);
    *label = makeLabel({}, "muted", card);
    column->addWidget(*label);
    value->setParent(card);
    column->addWidget(value, 0, Qt::AlignLeft);
    return card;
}

}  // namespace

AccountScreen::AccountScreen(ShellApi& shell, QWidget* parent)
    : Screen(parent), shell_(shell), page_(this) {
    back_ = new QPushButton(text("accountPage.back"), this);
    back_->setObjectName("accountBack");
    back_->setProperty("role", "ghost");
    back_->setCursor(Qt::PointingHandCursor);
    all_ = new QPushButton(text("accountPage.all"), this);
    all_->setObjectName("accountAllOperations");
    // The shortcut to all operations appears only when a screen with the id "diary" is registered,
    // since its click navigates there.
    all_->setVisible(Registry::instance().hasScreen("diary"));
    edit_ = new QPushButton(text("accountPage.edit"), this);
    edit_->setObjectName("accountEdit");
    edit_->setProperty("role", "primary");
    page_.actions->addWidget(back_);
    page_.actions->addWidget(all_);
    page_.actions->addWidget(edit_);
    if (const Theme* theme = Theme::instance()) {
        // Without a theme, the back button has no icon.
        back_->setIcon(icon("arrow-left", theme->color(theme->tokens().inkMuted), 16));
    }
    connect(back_, &QPushButton::clicked, this, [this] { shell_.navigate("accounts"); });
    connect(edit_, &QPushButton::clicked, this, [this] {
        // The account drawer opens on this page's account, whose id is passed as a QString.
        shell_.openDrawer("account", {{"id", qs(accountId_)}});
    });
    connect(all_, &QPushButton::clicked, this, [this] {
        // Opens the diary filtered to this one account. accountIds is passed as a list holding
        // only this id.
        shell_.navigate("diary", {{"accountIds", QStringList{qs(accountId_)}}});
    });

    auto* balanceCard = makeCard(this);
    auto* balanceColumn = new QVBoxLayout(balanceCard);
    balanceColumn->setContentsMargins(24, 18, 24, 18);
    balanceColumn->setSpacing(6);
    // The import sits in the balance card rather than the header: the header stays as
    // narrow as the page's narrowest layout allows.
    auto* balanceTop = new QHBoxLayout;
    balanceTop->addWidget(makeLabel(text("accountPage.balance"), "muted", balanceCard));
    balanceTop->addStretch(1);
    import_ = new QPushButton(text("import.account.entry"), balanceCard);
    import_->setObjectName("accountImport");
    import_->setProperty("role", "ghost");
    import_->setAccessibleName(text("import.account.entry"));
    import_->setCursor(Qt::PointingHandCursor);
    balanceTop->addWidget(import_);
    balanceColumn->addLayout(balanceTop);
    // The button goes through runCommand, so a click and the palette's import-file command follow
    // the same path.
    connect(import_, &QPushButton::clicked, this, [this] { runCommand("import-file"); });
    balance_ = new MoneyLabel(balanceCard);
    balance_->setObjectName("accountBalance");
    balance_->setPixelSize(30);
    balanceColumn->addWidget(balance_, 0, Qt::AlignLeft);
    monthLine_ = makeLabel({}, "muted", balanceCard);
    monthLine_->setObjectName("accountMonthLine");
    balanceColumn->addWidget(monthLine_);
    creditBox_ = new QWidget(balanceCard);
    auto* creditColumn = new QVBoxLayout(creditBox_);
    creditColumn->setContentsMargins(0, 8, 0, 0);
    creditColumn->setSpacing(6);
    creditBar_ = new QProgressBar(creditBox_);
    creditBar_->setTextVisible(false);
    creditBar_->setRange(0, 100);
    creditBar_->setFixedHeight(6);
    creditColumn->addWidget(creditBar_);
    auto* creditLine = new QHBoxLayout;
    creditText_ = makeLabel({}, "muted", creditBox_);
    creditText_->setObjectName("accountCreditText");
    creditDetail_ = makeLabel({}, "muted", creditBox_);
    // The used / limit detail stays on one line. The usage text gets stretch factor 1, which keeps
    // the detail against the right edge.
    creditDetail_->setWordWrap(false);
    creditLine->addWidget(creditText_, 1);
    creditLine->addWidget(creditDetail_);
    creditColumn->addLayout(creditLine);
    balanceColumn->addWidget(creditBox_);
    page_.body->addWidget(balanceCard);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(16);
    income_ = new MoneyLabel;
    income_->setPixelSize(20);
    expense_ = new MoneyLabel;
    expense_->setPixelSize(20);
    count_ = new QLabel;
    count_->setObjectName("accountCount");
    count_->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    // The count tile's caption is fixed here. The income and expense captions come from the view
    // and are set again on each apply.
    QLabel* countLabel = nullptr;
    tiles->addWidget(tile(this, &incomeLabel_, income_), 1);
    tiles->addWidget(tile(this, &expenseLabel_, expense_), 1);
    tiles->addWidget(tile(this, &countLabel, count_), 1);
    countLabel->setText(text("accountPage.tile.count"));
    page_.body->addLayout(tiles);

    journal_ = new OperationsScreen(shell_, this, true);
    journal_->setObjectName("accountJournal");
    page_.body->addWidget(journal_);
    // Keyboard focus moves through the header buttons, then the import button, and then into the
    // journal.
    setTabOrder(back_, all_);
    setTabOrder(all_, edit_);
    setTabOrder(edit_, import_);
    setTabOrder(import_, journal_);
}

void AccountScreen::setData(const appcore::ScreenData& data) {
    // Every data push also reloads the account's own figures, not just the journal.
    journal_->setData(data);
    reload();
}

void AccountScreen::openWith(const QVariantMap& args) {
    const QString id = args.value("id").toString();
    // An empty or missing id leaves the page on the account it already showed.
    if (id.isEmpty()) {
        return;
    }
    accountId_ = id.toStdString();
    journal_->setFixedAccount(accountId_);
    reload();
}

void AccountScreen::reload() {
    // Before the first openWith there is no account to load, so nothing is read.
    if (accountId_.empty()) {
        return;
    }
    // Each reload takes a new number, and only the read whose number is still current is applied.
    // For example, two quick reloads take 1 and 2; if read 1 returns after reload 2 has started,
    // generation_ is 2 and the result of read 1 is dropped.
    const std::uint64_t generation = ++generation_;
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    shell_.read(
        this,
        [id = accountId_, now](db::Store& store) {
            return appcore::loadAccountPage(store.db(), id, now);
        },
        [this, generation](appcore::AccountPageView view) {
            if (generation == generation_) {
                apply(std::move(view));
            }
        },
        i18n::t("accountPage.action.load"));
}

void AccountScreen::apply(appcore::AccountPageView view) {
    view_ = std::move(view);
    // The account kind appears in capitals as the eyebrow above the title.
    page_.eyebrow->setText(qs(appcore::accountKindLabel(view_.account.kind)).toUpper());
    page_.title->setText(qs(view_.account.name));
    page_.subtitle->setText(qs(view_.subtitle));
    balance_->setAmount(qs(view_.balanceText), view_.negative);
    monthLine_->setText(qs(view_.monthLine));
    // Accounts without credit data hide the whole credit block. Its labels and bar keep their old
    // values while hidden.
    creditBox_->setVisible(view_.credit.has_value());
    if (view_.credit) {
        creditBar_->setValue(view_.credit->fillPct);
        creditBar_->setProperty("state", qs(view_.credit->state));
        if (const Theme* theme = Theme::instance()) {
            const auto& t = theme->tokens();
            // "ok" maps to the positive colour and "warn" to the warning ink. Any other state maps
            // to the negative colour. Without a theme, the bar's chunk keeps whatever style sheet
            // it had before.
            const std::string& colour = view_.credit->state == "ok"     ? t.positive
                                        : view_.credit->state == "warn" ? t.warningInk
                                                                        : t.negative;
            creditBar_->setStyleSheet(
                QStringLiteral("QProgressBar::chunk { background: %1; border-radius: 3px; }")
                    .arg(qs(colour)));
        }
        creditText_->setText(qs(view_.credit->text));
        creditDetail_->setText(qs(view_.credit->detail));
    }
    incomeLabel_->setText(qs(view_.incomeLabel));
    income_->setAmount(qs(view_.incomeText), false);
    expenseLabel_->setText(qs(view_.expenseLabel));
    expense_->setAmount(qs(view_.expenseText), false);
    count_->setText(qs(view_.countText));
    // Lay the page out now, so that what is drawn next already has its new height.
    if (QLayout* layout = page_.scroll->widget()->layout()) {
        layout->activate();
    }
    // Emitted after the forced layout pass, so listeners see the page at its new size.
    Q_EMIT viewApplied();
}

bool AccountScreen::runCommand(std::string_view id) {
    // The palette's import from an account's page imports into that account; its other
    // commands (the export) act on the journal below the figures.
    if (id == "import-file" && !accountId_.empty()) {
        // Without an account id, import-file falls through to the journal like every other
        // command.
        openImportWizard(shell_, this, false, accountId_);
        return true;
    }
    return journal_->runCommand(id);
}

void AccountScreen::scrollToTop() {
    // Only the page's own scroll area is reset. The journal's state is left as it is.
    page_.scroll->verticalScrollBar()->setValue(0);
}

}  // namespace zorvik::ui
