#include "ui/screens/categories/categories_screen.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/kit/figure_tree.h"
#include "ui/kit/period_selector.h"
#include "ui/kit/text.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {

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
    : Screen(parent), shell_(shell), period_(appcore::categoriesDefaultPeriod()) {
    setObjectName("categoriesScreen");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 32, 40, 24);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    title_ = makeLabel(text("category.screen.title"), "title", this);
    title_->setObjectName("screenTitle");
    subtitle_ = makeLabel({}, "subtitle", this);
    subtitle_->setObjectName("categoriesSubtitle");
    titles->addWidget(title_);
    titles->addWidget(subtitle_);
    header->addLayout(titles, 1);

    search_ = new QLineEdit(this);
    search_->setObjectName("categoriesSearch");
    search_->setPlaceholderText(text("category.screen.search"));
    search_->setAccessibleName(text("category.screen.search"));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(240);
    if (const Theme* theme = Theme::instance()) {
        search_->addAction(icon("search", theme->color(theme->tokens().inkFaint), 16),
                           QLineEdit::LeadingPosition);
    }
    newCategory_ = new QPushButton(text("category.screen.action.new"), this);
    newCategory_->setObjectName("categoriesNew");
    newCategory_->setProperty("role", "primary");
    newCategory_->setAccessibleName(text("category.drawer.title.new"));
    newCategory_->setCursor(Qt::PointingHandCursor);
    if (const Theme* theme = Theme::instance()) {
        newCategory_->setIcon(icon("plus", theme->color(theme->tokens().accentInk), 16));
    }
    periodSelector_ = new PeriodSelector(this);
    periodSelector_->setObjectName("categoriesPeriod");
    periodSelector_->setState(period_);
    periodSelector_->setNow(now());
    header->addWidget(periodSelector_, 0, Qt::AlignBottom);
    header->addWidget(search_, 0, Qt::AlignBottom);
    header->addWidget(newCategory_, 0, Qt::AlignBottom);
    column->addLayout(header);

    tree_ = new FigureTree(this);
    tree_->setObjectName("categoriesTree");
    tree_->setAccessibleName(text("category.screen.title"));
    tree_->setColumns({text("category.screen.col.lastUsed"), text("category.screen.col.operations"),
                       text("category.screen.col.sum"), text("category.screen.col.share")},
                      {110, 110, 130, 56});
    column->addWidget(tree_, 1);

    connect(newCategory_, &QPushButton::clicked, this,
            [this] { shell_.openDrawer("new-category"); });
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(periodSelector_, &PeriodSelector::stateChanged, this,
            [this] { setPeriod(periodSelector_->state()); });
    connect(tree_, &FigureTree::opened, this, [this](const QString& id) {
        shell_.openDrawer("category", {{"id", id}});
    });
    connect(tree_, &FigureTree::figuresClicked, this, [this](const QString& id) {
        shell_.navigate("diary", {{"categoryIds", QStringList{id}}});
    });
    setTabOrder(periodSelector_->chip(), search_);
    setTabOrder(search_, newCategory_);
    setTabOrder(newCategory_, tree_);
}

void CategoriesScreen::setNow(std::int64_t nowMs) {
    nowMs_ = nowMs;
    periodSelector_->setNow(now());
}

std::int64_t CategoriesScreen::now() const {
    return nowMs_ != 0 ? nowMs_ : QDateTime::currentMSecsSinceEpoch();
}

void CategoriesScreen::setData(const appcore::ScreenData& data) {
    bookId_ = data.book.id;
    data_.currency = data.book.defaultCurrency;
    reload();
}

void CategoriesScreen::setPeriod(const insights::PeriodState& period) {
    period_ = period;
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
    view_ = appcore::buildCategoriesView(data_, search_->text().toStdString(), period_, now());
    subtitle_->setText(qs(view_.subtitle));
    // Folded groups stay folded across reads and searches.
    QSet<int> folded;
    auto* model = tree_->rows();
    for (int i = 0; i < model->rowCount(); ++i) {
        if (model->item(i)->data(FigureTree::RowTypeRole).toInt() == FigureTree::Group &&
            !tree_->isExpanded(model->index(i, 0))) {
            folded.insert(model->item(i)->data(FigureTree::IdRole).toInt());
        }
    }
    const QString currentId = tree_->currentIndex().data(FigureTree::IdRole).toString();
    model->clear();
    for (const auto& group : view_.groups) {
        auto* item = FigureTree::makeGroup(qs(group.title), qs(group.summary));
        item->setData(static_cast<int>(group.kind), FigureTree::IdRole);
        if (group.roots.empty()) {
            item->appendRow(FigureTree::makeEmpty(qs(group.emptyText)));
        }
        for (const auto& row : group.roots) {
            item->appendRow(rowItem(row));
        }
        model->appendRow(item);
    }
    tree_->expandAll();
    for (int i = 0; i < model->rowCount(); ++i) {
        if (folded.contains(model->item(i)->data(FigureTree::IdRole).toInt())) {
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

QWidget* CategoriesScreen::searchField() const {
    return search_;
}

void CategoriesScreen::scrollToTop() {
    tree_->verticalScrollBar()->setValue(0);
}

}  // namespace zorvik::ui
