/*
 * Fills the categories screen: a period selector beside the shared figure-tree frame, whose tree
 * lists each view group with its root categories and their children. Data takes two steps: reload
 * reads the book's figures for the currency and period from the store, and rebuild turns the
 * latest result into a view with the current search text and period, then refills the tree. Typing
 * in the search only rebuilds; a new period or book reads again.
 */
#include "ui/screens/categories/categories_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/kit/figure_tree.h"
#include "ui/kit/figure_tree_frame.h"
#include "ui/kit/period_selector.h"
#include "ui/kit/text.h"

namespace zorvik::ui {

namespace {

// Recursive: each child category becomes a row under its parent. The columns are last use,
// operations, sum and share; only the sum is drawn plain, and only when the row has operations, so
// a row with a count of 0 is muted throughout.
QStandardItem* rowItem(const appcore::CategoryRowView& row) {
    auto* item = FigureTree::makeItem(
        qs(row.id), qs(row.name), {}, qs(row.icon), qs(row.color),
        {qs(row.lastUsedText), qs(row.countText), qs(row.sumText), qs(row.shareText)}, {},
        {FigureTree::Muted, FigureTree::Muted,
         row.count == 0 ? FigureTree::Muted : FigureTree::Plain, FigureTree::Muted});
    for (const auto& child : row.children) {
        item->appendRow(rowItem(child));
    }
    return item;
}

}  // namespace

CategoriesScreen::CategoriesScreen(ShellApi& shell, QWidget* parent)
    : FigureTreeScreen(shell, parent), period_(appcore::categoriesDefaultPeriod()) {
    setObjectName("categoriesScreen");
    periodSelector_ = new PeriodSelector(this);
    periodSelector_->setObjectName("categoriesPeriod");
    periodSelector_->setState(period_);
    periodSelector_->setNow(now());
    frame_ =
        makeFigureTreeFrame(this, "categories",
                            {text("category.screen.title"), text("category.screen.search"),
                             text("category.screen.action.new"), text("category.drawer.title.new")},
                            periodSelector_, periodSelector_->chip());
    frame_.tree->setColumns(
        {text("category.screen.col.lastUsed"), text("category.screen.col.operations"),
         text("category.screen.col.sum"), text("category.screen.col.share")},
        {110, 110, 130, 56});

    connect(frame_.create, &QPushButton::clicked, this,
            [this] { shell_.openDrawer("new-category"); });
    connect(frame_.search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(periodSelector_, &PeriodSelector::stateChanged, this,
            [this] { setPeriod(periodSelector_->state()); });
    connect(frame_.tree, &FigureTree::opened, this, [this](const QString& id) {
        shell_.openDrawer("category", {{"id", id}});
    });
    connect(frame_.tree, &FigureTree::figuresClicked, this, [this](const QString& id) {
        shell_.navigate("diary", {{"categoryIds", QStringList{id}}});
    });
}

// The selector gets the same time, so its ranges match the figures; a value of 0 brings back the
// clock.
void CategoriesScreen::setNow(std::int64_t nowMs) {
    nowMs_ = nowMs;
    periodSelector_->setNow(now());
}

void CategoriesScreen::setData(const appcore::ScreenData& data) {
    bookId_ = data.book.id;
    data_.currency = data.book.defaultCurrency;
    reload();
}

void CategoriesScreen::setPeriod(const insights::PeriodState& period) {
    period_ = period;
    // The three fields are compared so the selector is set only when the period came from
    // elsewhere; a change made in the selector already matches its state.
    if (periodSelector_->state().period != period.period ||
        periodSelector_->state().customFrom != period.customFrom ||
        periodSelector_->state().customTo != period.customTo) {
        periodSelector_->setState(period);
    }
    reload();
}

void CategoriesScreen::reload() {
    if (bookId_.empty()) {
        return;
    }
    // Everything the read needs is copied here, so it works with the values as they were when it
    // started.
    const std::uint64_t generation = ++generation_;
    const std::string bookId = bookId_;
    const std::string currency = data_.currency;
    const insights::PeriodState period = period_;
    const std::int64_t nowMs = now();
    shell_.read(
        this,
        [bookId, currency, period, nowMs](db::Store& store) {
            return appcore::loadCategoriesData(store.db(), bookId, currency, period, nowMs);
        },
        [this, generation](appcore::CategoriesData data) {
            // A newer read has started since, so this result is dropped.
            if (generation != generation_) {
                return;
            }
            data_ = std::move(data);
            rebuild();
            Q_EMIT shown();
        },
        i18n::t("category.screen.title"));
}

void CategoriesScreen::rebuild() {
    // Built again on each search edit from the data already read, without going to the store.
    view_ =
        appcore::buildCategoriesView(data_, frame_.search->text().toStdString(), period_, now());
    frame_.subtitle->setText(qs(view_.subtitle));
    frame_.tree->refill([this](QStandardItemModel* model) {
        for (const auto& group : view_.groups) {
            auto* item = FigureTree::makeGroup(qs(group.title), qs(group.summary));
            // The group's kind is stored as an int under IdRole of its row.
            item->setData(static_cast<int>(group.kind), FigureTree::IdRole);
            // A group with no categories still shows its row, with a single placeholder line under
            // it.
            if (group.roots.empty()) {
                item->appendRow(FigureTree::makeEmpty(qs(group.emptyText)));
            }
            for (const auto& row : group.roots) {
                item->appendRow(rowItem(row));
            }
            model->appendRow(item);
        }
    });
}

}  // namespace zorvik::ui
