#include "ui/screens/counterparties/counterparties_screen.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/kit/figure_tree.h"
#include "ui/kit/text.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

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
    const QString name = row.favorite ? QStringLiteral("★ ") + qs(row.name) : qs(row.name);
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
    : Screen(parent), shell_(shell) {
    setObjectName("counterpartiesScreen");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 32, 40, 24);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    title_ = makeLabel(text("counterparty.screen.title"), "title", this);
    title_->setObjectName("screenTitle");
    subtitle_ = makeLabel({}, "subtitle", this);
    subtitle_->setObjectName("counterpartiesSubtitle");
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);

    search_ = new QLineEdit(this);
    search_->setObjectName("counterpartiesSearch");
    search_->setPlaceholderText(text("counterparty.screen.search.placeholder"));
    search_->setAccessibleName(text("counterparty.screen.search.placeholder"));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(240);
    if (const Theme* theme = Theme::instance()) {
        search_->addAction(icon("search", theme->color(theme->tokens().inkFaint), 16),
                           QLineEdit::LeadingPosition);
    }
    newCounterparty_ = new QPushButton(text("counterparty.screen.action.new"), this);
    newCounterparty_->setObjectName("counterpartiesNew");
    newCounterparty_->setProperty("role", "primary");
    newCounterparty_->setAccessibleName(text("counterparty.drawer.title.new"));
    newCounterparty_->setCursor(Qt::PointingHandCursor);
    if (const Theme* theme = Theme::instance()) {
        newCounterparty_->setIcon(icon("plus", theme->color(theme->tokens().accentInk), 16));
    }
    header->addWidget(search_, 0, Qt::AlignBottom);
    header->addWidget(newCounterparty_, 0, Qt::AlignBottom);
    column->addLayout(header);

    tree_ = new FigureTree(this);
    tree_->setObjectName("counterpartiesTree");
    tree_->setAccessibleName(text("counterparty.screen.title"));
    tree_->setColumns(
        {text("counterparty.screen.col.lastUsed"), text("counterparty.screen.col.month"),
         text("counterparty.screen.col.allTime")},
        {96, 200, 200});
    column->addWidget(tree_, 1);

    connect(newCounterparty_, &QPushButton::clicked, this,
            [this] { shell_.openDrawer("new-counterparty"); });
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(tree_, &FigureTree::opened, this, [this](const QString& id) {
        shell_.openDrawer("counterparty", {{"id", id}});
    });
    connect(tree_, &FigureTree::figuresClicked, this, [this](const QString& id) {
        shell_.navigate("diary", {{"counterpartyIds", QStringList{id}}});
    });
    setTabOrder(search_, newCounterparty_);
    setTabOrder(newCounterparty_, tree_);
}

std::int64_t CounterpartiesScreen::now() const {
    return nowMs_ != 0 ? nowMs_ : QDateTime::currentMSecsSinceEpoch();
}

void CounterpartiesScreen::setData(const appcore::ScreenData& data) {
    bookId_ = data.book.id;
    data_.currency = data.book.defaultCurrency;
    business_ = data.book.isBusiness();
    reload();
}

void CounterpartiesScreen::reload() {
    if (bookId_.empty()) {
        return;
    }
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
    view_ = appcore::buildCounterpartiesView(data_, search_->text().toStdString(), now());
    subtitle_->setText(qs(view_.subtitle));
    // Folded groups stay folded across reads and searches.
    QSet<QString> folded;
    auto* model = tree_->rows();
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->item(i)->data(FigureTree::RowTypeRole).toInt() == FigureTree::Group &&
            !tree_->isExpanded(model->index(i, 0))) {
            folded.insert(model->item(i)->data(FigureTree::IdRole).toString());
        }
    }
    const QString currentId = tree_->currentIndex().data(FigureTree::IdRole).toString();
    model->clear();
    if (!view_.emptyText.empty()) {
        model->appendRow(FigureTree::makeEmpty(qs(view_.emptyText)));
    }
    for (const auto& group : view_.sections) {
        auto* item = FigureTree::makeGroup(qs(group.title), qs(group.summary));
        item->setData(qs(group.kind), FigureTree::IdRole);
        for (const auto& row : group.roots) {
            item->appendRow(rowItem(row));
        }
        model->appendRow(item);
    }
    tree_->expandAll();
    for (int i = 0; i < model->rowCount(); ++i) {
        if (folded.contains(model->item(i)->data(FigureTree::IdRole).toString())) {
            tree_->collapse(model->index(i, 0));
        }
    }
    if (!currentId.isEmpty()) {
        const auto found = model->match(model->index(0, 0), FigureTree::IdRole, currentId, 1,
                                        Qt::MatchRecursive | Qt::MatchExactly);
        if (!found.isEmpty()) {
            tree_->setCurrentIndex(found.front());
        }
    }
}

QWidget* CounterpartiesScreen::searchField() const {
    return search_;
}

void CounterpartiesScreen::scrollToTop() {
    tree_->verticalScrollBar()->setValue(0);
}

}  // namespace zorvik::ui
