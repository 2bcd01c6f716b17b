/*
 * Builds the budgets page once in the constructor (the hero card, three tiles and two list
 * sections) and then refills it from ledger data. setData records the book id, and reload reads
 * the screen's data through the shell. present copies that data into shown_, sets every label and
 * list, and emits shownChanged. Each read is tagged with a generation number, so only the most
 * recent read is presented. A theme change runs present again on the stored data, and the lists'
 * row signals either open the budget drawer or navigate to the diary filtered to the month.
 */
#include "ui/screens/budgets/budgets_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "appcore/navigation.h"
#include "ui/kit/text.h"
#include "ui/screens/budgets/budget_list.h"
#include "ui/screens/budgets/progress_bar.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

// Maps the ledger's bar tone onto the widget's tone. Normal, and any value not listed, becomes
// Normal.
ProgressBar::Tone toneOf(ledger::BudgetBarTone tone) {
    switch (tone) {
        case ledger::BudgetBarTone::Over:
            return ProgressBar::Tone::Over;
        case ledger::BudgetBarTone::Warning:
            return ProgressBar::Tone::Warning;
        case ledger::BudgetBarTone::Normal:
            break;
    }
    return ProgressBar::Tone::Normal;
}

}  // namespace

BudgetsScreen::BudgetsScreen(ShellApi& shell, QWidget* parent)
    : Screen(parent), shell_(shell), page_(this) {
    setObjectName("budgetsScreen");
    page_.eyebrow->setText(text("budgets.eyebrow"));
    page_.title->setText(text("budgets.title"));
    newBudget_ = new QPushButton(text("budgets.new"), this);
    newBudget_->setObjectName("budgetsNew");
    newBudget_->setProperty("role", "primary");
    newBudget_->setAccessibleName(newBudget_->text());
    newBudget_->setCursor(Qt::PointingHandCursor);
    page_.actions->addWidget(newBudget_);
    connect(newBudget_, &QPushButton::clicked, this, [this] { shell_.openDrawer("new-budget"); });
    if (const Theme* theme = Theme::instance()) {
        // present sets theme colours, such as the remaining text's stylesheet, so a theme change
        // presents the stored data again. Before the first load there is nothing to redraw, and
        // this is skipped.
        connect(theme, &Theme::changed, this, [this] {
            if (loaded_) {
                present(shown_);
            }
        });
    }

    // The total limit.
    auto* hero = makeCard(this);
    hero->setObjectName("card");
    auto* heroColumn = new QVBoxLayout(hero);
    heroColumn->setContentsMargins(24, 20, 24, 20);
    heroColumn->setSpacing(8);
    heroTitle_ = makeLabel({}, "eyebrow", hero);
    auto* heroLine = new QHBoxLayout;
    heroLine->setSpacing(16);
    heroUsed_ = makeLabel({}, "title", hero);
    heroUsed_->setObjectName("budgetsHeroUsed");
    heroUsed_->setWordWrap(false);
    heroAmounts_ = makeLabel({}, "section", hero);
    heroAmounts_->setObjectName("budgetsHeroAmounts");
    heroAmounts_->setWordWrap(false);
    heroRemaining_ = makeLabel({}, "muted", hero);
    heroRemaining_->setObjectName("budgetsHeroRemaining");
    heroRemaining_->setWordWrap(false);
    // Baseline alignment keeps the three labels on one text line even though their font sizes
    // differ.
    heroLine->addWidget(heroUsed_, 0, Qt::AlignBaseline);
    heroLine->addWidget(heroAmounts_, 0, Qt::AlignBaseline);
    heroLine->addStretch(1);
    heroLine->addWidget(heroRemaining_, 0, Qt::AlignBaseline);
    heroBar_ = new ProgressBar(hero);
    heroBar_->setObjectName("budgetsHeroBar");
    heroColumn->addWidget(heroTitle_);
    heroColumn->addLayout(heroLine);
    heroColumn->addWidget(heroBar_);
    page_.body->addWidget(hero);

    // Three tiles.
    auto* tileRow = new QHBoxLayout;
    tileRow->setSpacing(16);
    for (auto& tile : tiles_) {
        auto* card = makeCard(this);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(20, 16, 20, 16);
        column->setSpacing(4);
        tile.title = makeLabel({}, "eyebrow", card);
        tile.value = makeLabel({}, "section", card);
        tile.value->setWordWrap(false);
        tile.hint = makeLabel({}, "faint", card);
        column->addWidget(tile.title);
        column->addWidget(tile.value);
        column->addWidget(tile.hint);
        tileRow->addWidget(card, 1);
    }
    page_.body->addLayout(tileRow);

    // The two sections.
    QWidget* previous = newBudget_;
    for (int i = 0; i < 2; ++i) {
        SectionWidgets& s = sections_[i];
        auto* card = makeCard(this);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(24, 16, 24, 16);
        column->setSpacing(8);
        auto* header = new QHBoxLayout;
        s.title = makeLabel({}, "section", card);
        s.title->setWordWrap(false);
        s.summary = makeLabel({}, "muted", card);
        s.summary->setWordWrap(false);
        header->addWidget(s.title);
        header->addStretch(1);
        header->addWidget(s.summary);
        column->addLayout(header);
        // Section 0 holds the category budgets and section 1 the counterparty budgets, as their
        // object names show.
        s.model = new BudgetListModel(this);
        s.list = new BudgetListView(card);
        s.list->setObjectName(i == 0 ? "budgetsCategoryList" : "budgetsCounterpartyList");
        s.list->setModel(s.model);
        s.list->setToolTip(text("budgets.row.open"));
        column->addWidget(s.list);
        s.empty = makeLabel({}, "muted", card);
        s.empty->setContentsMargins(0, 4, 0, 4);
        column->addWidget(s.empty);
        page_.body->addWidget(card);
        // i is captured by value, so each handler reads the model of its own section. The row
        // number comes straight from the view.
        connect(s.list, &BudgetListView::openRequested, this, [this, i](int row) {
            shell_.openDrawer("budget", {{"id", sections_[i].model->row(row).budgetId}});
        });
        connect(s.list, &BudgetListView::spendingRequested, this,
                [this, i](int row) { openSpending(i, row); });
        setTabOrder(previous, s.list);
        previous = s.list;
    }
}

void BudgetsScreen::setData(const appcore::ScreenData& data) {
    bookId_ = data.book.id;
    reload();
}

void BudgetsScreen::reload() {
    // Without a book id there is nothing to read.
    if (bookId_.empty()) {
        return;
    }
    // Each reload increases the counter, and a reply whose generation is no longer the current one
    // is dropped. For example, if reloads 3 and 4 are both in flight and 3 answers last, reply 3
    // is ignored and cannot overwrite reply 4.
    const std::uint64_t generation = ++generation_;
    shell_.read(
        this,
        [bookId = bookId_](db::Store& store) {
            return ledger::loadBudgetsScreen(store.db(), bookId, store.now());
        },
        [this, generation](ledger::BudgetsScreenData data) {
            if (generation == generation_) {
                present(std::move(data));
            }
        },
        i18n::t("budgets.action.load"));
}

void BudgetsScreen::present(ledger::BudgetsScreenData data) {
    // The data is kept so that a theme change can present it again and openSpending can read the
    // month and the rows.
    shown_ = std::move(data);
    loaded_ = true;
    const ledger::BudgetsScreen& s = shown_.screen;
    page_.subtitle->setText(qs(s.subtitle));
    heroTitle_->setText(qs(s.hero.title));
    heroUsed_->setText(qs(s.hero.usedText));
    heroAmounts_->setText(qs(s.hero.amountsText));
    heroRemaining_->setText(qs(s.hero.remainingText));
    const Theme* theme = Theme::instance();
    // The remaining amount is shown in the negative colour only when the hero's tone is Over. An
    // empty stylesheet restores the label's default look.
    heroRemaining_->setStyleSheet(
        theme != nullptr && s.hero.tone == ledger::BudgetBarTone::Over
            ? QStringLiteral("color: %1;").arg(qs(theme->tokens().negative))
            : QString());
    heroBar_->setValue(s.hero.barPct, toneOf(s.hero.tone));
    for (std::size_t i = 0; i < s.tiles.size(); ++i) {
        tiles_[i].title->setText(qs(s.tiles[i].title));
        tiles_[i].value->setText(qs(s.tiles[i].value));
        tiles_[i].hint->setText(qs(s.tiles[i].hint));
    }
    for (std::size_t i = 0; i < s.sections.size(); ++i) {
        const ledger::BudgetSection& section = s.sections[i];
        SectionWidgets& w = sections_[i];
        w.title->setText(qs(section.title));
        w.summary->setText(qs(section.summary));
        w.empty->setText(qs(section.emptyText));
        std::vector<BudgetListRow> rows;
        for (const auto& p : section.rows) {
            BudgetListRow r;
            r.budgetId = qs(p.target.id);
            r.name = qs(p.targetName);
            r.stateText = qs(ledger::budgetStateText(p));
            r.amountsText = qs(ledger::budgetAmountsText(p));
            r.pct = p.pct;
            r.barPct = p.barPct;
            r.state = p.state;
            // Counterparty rows carry no colour, and their empty id makes the delegate fall back
            // to the accent.
            r.colorId = p.color ? qs(*p.color) : QString();
            // The category ids are looked up by the budget's id. A row with no entry keeps an
            // empty list.
            if (auto it = shown_.categoryIds.find(p.target.id); it != shown_.categoryIds.end()) {
                for (const auto& id : it->second) {
                    r.categoryIds << qs(id);
                }
            }
            if (p.target.counterpartyId) {
                r.counterpartyId = qs(*p.target.counterpartyId);
            }
            rows.push_back(std::move(r));
        }
        // An empty section hides its list and shows the section's empty text instead.
        const bool none = rows.empty();
        w.model->setRows(std::move(rows));
        w.list->fitRows();
        w.list->setVisible(!none);
        w.empty->setVisible(none);
        // The card's height for its width is cached by its layout: a list that grew
        // must drop that cache, or the card keeps the height of its first rows.
        w.list->parentWidget()->layout()->invalidate();
        w.list->parentWidget()->updateGeometry();
    }
    Q_EMIT shownChanged();
}

void BudgetsScreen::openSpending(int section, int row) {
    const BudgetListRow& r = sections_[section].model->row(row);
    // The month bounds are passed as 64-bit values, and a missing bound becomes 0.
    QVariantMap args{{"from", QVariant::fromValue<qint64>(shown_.month.fromAt.value_or(0))},
                     {"to", QVariant::fromValue<qint64>(shown_.month.toAt.value_or(0))}};
    // Category ids take precedence over the counterparty. A row that has neither passes only the
    // date range to the diary.
    if (!r.categoryIds.isEmpty()) {
        args.insert("categoryIds", r.categoryIds);
    } else if (!r.counterpartyId.isEmpty()) {
        args.insert("counterpartyIds", QStringList{r.counterpartyId});
    }
    shell_.navigate(std::string(appcore::screen::kDiary), args);
}

// Jumps the page's scroll area back to its top.
void BudgetsScreen::scrollToTop() {
    page_.scroll->verticalScrollBar()->setValue(0);
}

}  // namespace zorvik::ui
