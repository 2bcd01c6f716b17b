/*
 * Fills the counterparties screen with the shared figure-tree frame: reload reads the book's
 * counterparties for its currency and kind from the store, and rebuild turns the latest result
 * into a view with the search text and refills the tree. Each section becomes a group row with its
 * counterparties and their children under it; a search edit only rebuilds, while a new book reads
 * again.
 */
#include "ui/screens/counterparties/counterparties_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/kit/figure_tree.h"
#include "ui/kit/figure_tree_frame.h"
#include "ui/kit/text.h"

namespace zorvik::ui {

namespace {

// Joins the income and expense texts with " · ", leaving out empty ones: income "+10" with no
// expense gives "+10", and neither gives "—".
QString amounts(const appcore::CounterpartyFiguresView& f) {
    QStringList parts;
    if (!f.incomeText.empty()) {
        parts << qs(f.incomeText);
    }
    if (!f.expenseText.empty()) {
        parts << qs(f.expenseText);
    }
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral(" · "));
}

QStandardItem* rowItem(const appcore::CounterpartyRowView& row) {
    // The star goes only into the displayed name; the id and the rest of the row stay as they are.
    const QString name = row.favorite ? QStringLiteral("★ ") + qs(row.name) : qs(row.name);
    // Three columns: last use, then this month and all time as amounts; the operation counts go
    // under the last two and nothing under the last use.
    auto* item =
        FigureTree::makeItem(qs(row.id), name, qs(row.note), qs(row.icon), qs(row.color),
                             {qs(row.lastUsedText), amounts(row.month), amounts(row.allTime)},
                             {QString(), qs(row.month.countText), qs(row.allTime.countText)},
                             {FigureTree::Muted, FigureTree::Plain, FigureTree::Plain});
    for (const auto& child : row.children) {
        item->appendRow(rowItem(child));
    }
    return item;
}

}  // namespace

CounterpartiesScreen::CounterpartiesScreen(ShellApi& shell, QWidget* parent)
    : FigureTreeScreen(shell, parent) {
    setObjectName("counterpartiesScreen");
    frame_ = makeFigureTreeFrame(
        this, "counterparties",
        {text("counterparty.screen.title"), text("counterparty.screen.search.placeholder"),
         text("counterparty.screen.action.new"), text("counterparty.drawer.title.new")});
    frame_.tree->setColumns(
        {text("counterparty.screen.col.lastUsed"), text("counterparty.screen.col.month"),
         text("counterparty.screen.col.allTime")},
        {96, 200, 200});

    connect(frame_.create, &QPushButton::clicked, this,
            [this] { shell_.openDrawer("new-counterparty"); });
    connect(frame_.search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(frame_.tree, &FigureTree::opened, this, [this](const QString& id) {
        shell_.openDrawer("counterparty", {{"id", id}});
    });
    connect(frame_.tree, &FigureTree::figuresClicked, this, [this](const QString& id) {
        shell_.navigate("diary", {{"counterpartyIds", QStringList{id}}});
    });
}

void CounterpartiesScreen::setData(const appcore::ScreenData& data) {
    bookId_ = data.book.id;
    data_.currency = data.book.defaultCurrency;
    // Whether the book is a business book is passed on to the read.
    business_ = data.book.isBusiness();
    reload();
}

void CounterpartiesScreen::reload() {
    if (bookId_.empty()) {
        return;
    }
    // Each read takes a new number; a result whose number no longer equals generation_ is dropped
    // below.
    const std::uint64_t generation = ++generation_;
    const std::string bookId = bookId_;
    const std::string currency = data_.currency;
    const bool business = business_;
    const std::int64_t nowMs = now();
    shell_.read(
        this,
        [bookId, currency, business, nowMs](db::Store& store) {
            return appcore::loadCounterpartiesData(store.db(), bookId, currency, business, nowMs);
        },
        [this, generation](appcore::CounterpartiesData data) {
            if (generation != generation_) {
                return;
            }
            data_ = std::move(data);
            rebuild();
            Q_EMIT shown();
        },
        i18n::t("counterparty.screen.title"));
}

void CounterpartiesScreen::rebuild() {
    view_ = appcore::buildCounterpartiesView(data_, frame_.search->text().toStdString(), now());
    frame_.subtitle->setText(qs(view_.subtitle));
    frame_.tree->refill([this](QStandardItemModel* model) {
        // The empty text, when the view has one, comes first and does not stop the sections from
        // being added after it.
        if (!view_.emptyText.empty()) {
            model->appendRow(FigureTree::makeEmpty(qs(view_.emptyText)));
        }
        for (const auto& group : view_.sections) {
            auto* item = FigureTree::makeGroup(qs(group.title), qs(group.summary));
            // Unlike the categories screen, the kind is stored under IdRole as a string.
            item->setData(qs(group.kind), FigureTree::IdRole);
            for (const auto& row : group.roots) {
                item->appendRow(rowItem(row));
            }
            model->appendRow(item);
        }
    });
}

}  // namespace zorvik::ui
