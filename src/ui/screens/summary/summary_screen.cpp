/*
 * Builds the summary dashboard once in the constructor. It has a hero balance panel, four KPI
 * cards, a cash-flow chart with mode buttons, a category donut with a period selector, recent
 * operations and budgets. setData records the book. reload runs insights::computeSummary through
 * the shell's read path, and a generation counter lets only the newest answer through. show hands
 * that data to one show method per block. Fixed widgets are updated in place, while the donut
 * legend, recent rows and budget rows are cleared and rebuilt on every show. Colours come from the
 * current Theme's tokens.
 */
#include "ui/screens/summary/summary_screen.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "appcore/navigation.h"
#include "insights/period_labels.h"
#include "ledger/currency.h"
#include "ledger/money.h"
#include "ledger/palette.h"
#include "ui/kit/charts/count_up.h"
#include "ui/kit/charts/donut_chart.h"
#include "ui/kit/charts/flow_chart.h"
#include "ui/kit/period_selector.h"
#include "ui/kit/text.h"
#include "ui/theme/icons.h"
#include "ui/theme/registry_icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {
namespace {

using insights::Tone;

// Callers name a token through a pointer to a ThemeTokens member, for example
// &ThemeTokens::positive. When Theme::instance() is null, a fixed grey is returned instead.
QColor tokenColor(const std::string appcore::ThemeTokens::*member) {
    if (const Theme* theme = Theme::instance()) {
        return theme->color(theme->tokens().*member);
    }
    return QColor("#6b7280");
}

// True only when the theme resolves to dark. Palette lookups use it to pick the dark or light
// variant of a colour.
bool darkTheme() {
    const Theme* theme = Theme::instance();
    return theme != nullptr && theme->resolved() == appcore::ResolvedTheme::Dark;
}

// Neutral, and any value not listed, falls through to the plain ink colour.
QColor toneColor(Tone tone) {
    switch (tone) {
        case Tone::Positive:
            return tokenColor(&appcore::ThemeTokens::positive);
        case Tone::Negative:
            return tokenColor(&appcore::ThemeTokens::negative);
        case Tone::Warning:
            return tokenColor(&appcore::ThemeTokens::warningInk);
        case Tone::Muted:
            return tokenColor(&appcore::ThemeTokens::inkMuted);
        case Tone::Brand:
            return tokenColor(&appcore::ThemeTokens::accent);
        case Tone::Neutral:
            break;
    }
    return tokenColor(&appcore::ThemeTokens::ink);
}

// This replaces the label's whole style sheet with a single colour rule, so any earlier style on
// that label is lost.
void setTone(QLabel* label, Tone tone) {
    label->setStyleSheet(QStringLiteral("color: %1;").arg(toneColor(tone).name()));
}

// Looks up the ink of a palette entry by its colour id, in the variant matching the current theme.
QColor paletteInk(const std::string& colorId) {
    return QColor(QString::fromUtf8(ledger::paletteColor(colorId, darkTheme()).ink.data()));
}

QLabel* figureLabel(QWidget* parent, int pixelSize) {
    auto* label = new QLabel(parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

// Applies the same pixel size and weight as figureLabel, but to a CountUpLabel.
charts::CountUpLabel* countUp(QWidget* parent, int pixelSize) {
    auto* label = new charts::CountUpLabel(parent);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

// Gives one line per amount, joined with newlines. An empty vector gives an empty string, which
// callers use to hide the label.
QString otherLines(const std::vector<insights::CurrencyAmount>& amounts) {
    QStringList lines;
    for (const auto& a : amounts) {
        lines << qs(a.text);
    }
    return lines.join('\n');
}

// takeAt(0) is repeated until it returns null. Widgets go through deleteLater, so one handling an
// event is not destroyed mid-call. A nested layout is emptied first and then deleted as its own
// item.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->deleteLater();
        } else if (QLayout* child = item->layout()) {
            clearLayout(child);
        }
        delete item;
    }
}

// A coloured dot before a text: the legends.
QWidget* legendItem(const QColor& colour, const QString& label, QWidget* parent,
                    bool wrap = false) {
    // wrap is set for donut legend names, so long category names break onto new lines instead of
    // widening the row.
    auto* item = new QWidget(parent);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* dot = new QLabel(item);
    dot->setFixedSize(10, 10);
    // A 10×10 square with a 5px radius, which draws as a circle.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(colour.name()));
    row->addWidget(dot);
    auto* text = makeLabel(label, "muted", item);
    text->setWordWrap(wrap);
    row->addWidget(text, 1);
    return item;
}

// A bar filled to a share of its width in a tone.
class FillBar : public QWidget {
  public:
    // pct may be any int; painting clamps it.
    FillBar(int pct, QColor colour, QWidget* parent)
        : QWidget(parent), pct_(pct), colour_(std::move(colour)) {
        setFixedHeight(6);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The sunken track is drawn over the full width first, and the fill is painted on top of
        // it.
        p.setBrush(tokenColor(&appcore::ThemeTokens::surfaceSunken));
        p.drawRoundedRect(rect(), 3, 3);
        // Nothing is filled when pct is zero or below, and values over 100 fill the full width.
        // For example, pct 40 on a 200px bar fills 80px, and pct 150 fills all 200px.
        if (pct_ > 0) {
            QRectF fill(0, 0, width() * std::min(pct_, 100) / 100.0, height());
            p.setBrush(colour_);
            p.drawRoundedRect(fill, 3, 3);
        }
    }

  private:
    int pct_;
    QColor colour_;
};

// One operation of the recent list; Enter, Space or a click opens it.
class RecentRow : public QFrame {
  public:
    // The open callback is called on a mouse release and on Return, Enter or Space.
    RecentRow(const insights::RecentOperation& op, std::function<void()> open, QWidget* parent)
        : QFrame(parent), open_(std::move(open)) {
        setObjectName("recentRow");
        setProperty("operationId", qs(op.id));
        // Strong focus lets the row take keyboard focus by Tab or click, which keyPressEvent needs
        // to receive keys.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(qs(op.title + " " + op.amountText));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(12);
        auto* tile = new QLabel(this);
        tile->setFixedSize(32, 32);
        tile->setAlignment(Qt::AlignCenter);
        // With a category colour, the tile gets the palette tint and the category icon drawn in
        // the palette ink at 16px. Without one, it is a plain sunken tile with no icon.
        if (op.categoryColor) {
            const auto pair = ledger::paletteColor(*op.categoryColor, darkTheme());
            tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                    .arg(QString::fromUtf8(pair.tint.data())));
            // The category's own icon, as the categories screen draws it.
            tile->setPixmap(registryIconPixmap(op.categoryIcon.value_or(""),
                                               QColor(QString::fromUtf8(pair.ink.data())), 16));
        } else {
            tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                    .arg(tokenColor(&appcore::ThemeTokens::surfaceSunken).name()));
        }
        row->addWidget(tile);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* title = new QLabel(qs(op.title), this);
        QFont bold = title->font();
        bold.setWeight(QFont::Medium);
        title->setFont(bold);
        texts->addWidget(title);
        QString second = qs(op.subtitle);
        // The second line is the subtitle, a middle dot and the date text, or only the date text
        // when the subtitle is empty.
        second = second.isEmpty() ? qs(op.dateText) : second + " · " + qs(op.dateText);
        texts->addWidget(makeLabel(second, "faint", this));
        row->addLayout(texts, 1);
        auto* amount = new QLabel(qs(op.amountText), this);
        amount->setFont(bold);
        // Only positive amounts are coloured; all others keep the default text colour.
        if (op.positive) {
            setTone(amount, Tone::Positive);
        }
        row->addWidget(amount);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent*) override { open_(); }
    // The three open keys are consumed. Every other key goes to QFrame's default handling.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Space) {
            open_();
            return;
        }
        QFrame::keyPressEvent(event);
    }

  private:
    std::function<void()> open_;
};

// Returns the card frame and hands back its column layout through the reference parameter, so each
// caller gets both in one call.
QFrame* card(QWidget* parent, QVBoxLayout*& column) {
    QFrame* frame = makeCard(parent);
    column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    return frame;
}

}  // namespace

SummaryScreen::SummaryScreen(ShellApi& shell, QWidget* parent)
    : Screen(parent), shell_(shell), page_(this), now_(QDateTime::currentMSecsSinceEpoch()) {
    page_.eyebrow->hide();
    newOperation_ = new QPushButton(text("summary.newOperation"), this);
    newOperation_->setObjectName("summaryNewOperation");
    newOperation_->setProperty("role", "primary");
    newOperation_->setCursor(Qt::PointingHandCursor);
    page_.actions->addWidget(newOperation_);
    connect(newOperation_, &QPushButton::clicked, this, [this] { shell_.openDrawer("new-tx"); });

    // Hero.
    auto* hero = new QFrame(this);
    hero->setObjectName("brandPanel");
    auto* heroRow = new QHBoxLayout(hero);
    heroRow->setContentsMargins(24, 20, 24, 20);
    heroRow->setSpacing(24);
    auto* heroColumn = new QVBoxLayout;
    heroColumn->setSpacing(4);
    heroTitle_ = makeLabel({}, "muted", hero);
    heroAmount_ = countUp(hero, 36);
    heroAmount_->setObjectName("summaryHeroAmount");
    heroOther_ = makeLabel({}, "muted", hero);
    heroColumn->addWidget(heroTitle_);
    heroColumn->addWidget(heroAmount_);
    heroColumn->addWidget(heroOther_);
    heroRow->addLayout(heroColumn, 1);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    // Each chip is a fixed-size figure label in the hero. showHero later gives it text, a tone
    // colour and a rounded background.
    auto chip = [hero, chips](const char* name) {
        auto* label = figureLabel(hero, 14);
        label->setObjectName(name);
        label->setContentsMargins(12, 6, 12, 6);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        chips->addWidget(label);
        return label;
    };
    heroIncome_ = chip("summaryHeroIncome");
    heroExpense_ = chip("summaryHeroExpense");
    heroFree_ = chip("summaryHeroFree");
    heroRow->addLayout(chips);
    heroRow->setAlignment(chips, Qt::AlignVCenter);
    page_.body->addWidget(hero);

    // KPI cards.
    auto* kpiGrid = new QGridLayout;
    kpiGrid->setSpacing(16);
    // Four cards sit in a single grid row with equal stretch. kpis_ is indexed 0 to 3 here and in
    // showKpis.
    for (int i = 0; i < 4; ++i) {
        QVBoxLayout* column = nullptr;
        QFrame* frame = card(this, column);
        frame->setObjectName("card");
        column->setSpacing(4);
        Kpi& k = kpis_[i];
        k.title = makeLabel({}, "muted", frame);
        k.value = countUp(frame, 20);
        k.value->setObjectName(QStringLiteral("summaryKpiValue%1").arg(i));
        k.other = makeLabel({}, "faint", frame);
        k.hint = makeLabel({}, "faint", frame);
        column->addWidget(k.title);
        column->addWidget(k.value);
        column->addWidget(k.other);
        column->addWidget(k.hint);
        column->addStretch(1);
        kpiGrid->addWidget(frame, 0, i);
        kpiGrid->setColumnStretch(i, 1);
    }
    page_.body->addLayout(kpiGrid);

    // Cash flow.
    {
        QVBoxLayout* column = nullptr;
        QFrame* frame = card(this, column);
        auto* head = new QHBoxLayout;
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        titles->addWidget(makeLabel(text("summary.flow.title"), "section", frame));
        flowHeadline_ = figureLabel(frame, 22);
        flowHeadline_->setObjectName("summaryFlowHeadline");
        titles->addWidget(flowHeadline_);
        head->addLayout(titles, 1);
        flowModes_ = new QButtonGroup(this);
        flowModes_->setExclusive(true);
        // One checkable segment per kFlowModes entry. Its button-group id is the entry's index, so
        // idClicked maps back to the mode.
        for (std::size_t i = 0; i < insights::kFlowModes.size(); ++i) {
            const insights::FlowMode mode = insights::kFlowModes[i];
            auto* button =
                new QPushButton(qs(insights::flowModeLabel(i18n::currentLanguage(), mode)), frame);
            button->setProperty("role", "segment");
            button->setCheckable(true);
            // The initial check follows flowMode_; showFlow re-syncs the checks from the data it
            // shows.
            button->setChecked(mode == flowMode_);
            button->setCursor(Qt::PointingHandCursor);
            button->setObjectName(QStringLiteral("summaryFlow-%1")
                                      .arg(QString::fromUtf8(insights::flowModeId(mode).data())));
            flowModes_->addButton(button, static_cast<int>(i));
            head->addWidget(button, 0, Qt::AlignTop);
        }
        // Clicking the mode that is already active does nothing. Any other mode becomes flowMode_
        // and reloads with keepOnFailure set, so a failed read keeps the current chart.
        connect(flowModes_, &QButtonGroup::idClicked, this, [this](int id) {
            const insights::FlowMode mode = insights::kFlowModes[static_cast<std::size_t>(id)];
            if (mode != flowMode_) {
                flowMode_ = mode;
                reload(true);
            }
        });
        column->addLayout(head);

        auto* legend = new QHBoxLayout;
        legend->setSpacing(16);
        legend->addWidget(legendItem(tokenColor(&appcore::ThemeTokens::positive),
                                     text("summary.flow.income"), frame));
        legend->addWidget(legendItem(tokenColor(&appcore::ThemeTokens::negative),
                                     text("summary.flow.expense"), frame));
        legend->addWidget(
            legendItem(tokenColor(&appcore::ThemeTokens::ink), text("summary.flow.net"), frame));
        // The transfers legend item is kept as a member so showFlow can show or hide it per data.
        legendTransfers_ = legendItem(tokenColor(&appcore::ThemeTokens::inkFaint),
                                      text("summary.flow.transfers"), frame);
        legend->addWidget(legendTransfers_);
        legend->addStretch(1);
        column->addLayout(legend);

        flowChart_ = new charts::FlowChart(frame);
        flowChart_->setObjectName("summaryFlowChart");
        column->addWidget(flowChart_);

        transfers_ = new QWidget(frame);
        auto* transferRow = new QHBoxLayout(transfers_);
        transferRow->setContentsMargins(0, 4, 0, 0);
        transferRow->setSpacing(20);
        auto* transfersTitle = makeLabel(text("summary.flow.transfers"), "muted", transfers_);
        transfersTitle->setWordWrap(false);
        transferRow->addWidget(transfersTitle);
        // The lambda builds a caption and a value label, and stores the value label in the member
        // passed by reference.
        auto pair = [this, transferRow](const char* key, QLabel*& value) {
            auto* box = new QHBoxLayout;
            box->setSpacing(6);
            box->addWidget(makeLabel(text(key), "faint", transfers_));
            value = figureLabel(transfers_, 13);
            box->addWidget(value);
            transferRow->addLayout(box);
        };
        pair("summary.flow.transferIn", transferIn_);
        pair("summary.flow.transferOut", transferOut_);
        pair("summary.flow.transferNet", transferNet_);
        transferRow->addStretch(1);
        column->addWidget(transfers_);
        page_.body->addWidget(frame);
    }

    auto* lower = new QGridLayout;
    lower->setSpacing(16);
    // Donut.
    {
        QVBoxLayout* column = nullptr;
        QFrame* frame = card(this, column);
        auto* head = new QHBoxLayout;
        head->addWidget(makeLabel(text("summary.donut.title"), "section", frame), 1);
        period_ = new PeriodSelector(frame);
        period_->setObjectName("summaryPeriod");
        // The selector gets the same reference time and the default donut state before any data
        // loads.
        period_->setNow(now_);
        period_->setState(insights::summaryDonutDefaultState());
        // A period change reloads with keepOnFailure set, like a flow mode change.
        connect(period_, &PeriodSelector::stateChanged, this, [this] { reload(true); });
        head->addWidget(period_);
        column->addLayout(head);
        auto* body = new QHBoxLayout;
        body->setSpacing(20);
        donut_ = new charts::DonutChart(frame);
        donut_->setObjectName("summaryDonut");
        // Clicks are ignored until data exists and on muted segments. Otherwise the diary opens
        // filtered to the segment's category and the donut's range, with a missing bound sent as
        // 0. at() throws if the index is outside the segments.
        connect(donut_, &charts::DonutChart::partClicked, this, [this](int index) {
            if (!summary_) {
                return;
            }
            const auto& segment = summary_->donut.segments.at(static_cast<std::size_t>(index));
            if (segment.muted) {
                return;
            }
            const auto& range = summary_->donut.range;
            shell_.navigate(std::string(appcore::screen::kDiary),
                            {{"categoryIds", QStringList{qs(segment.id)}},
                             {"from", static_cast<qint64>(range.fromAt.value_or(0))},
                             {"to", static_cast<qint64>(range.toAt.value_or(0))}});
        });
        body->addWidget(donut_, 0, Qt::AlignTop);
        auto* legendColumn = new QVBoxLayout;
        legendColumn->setSpacing(6);
        donutEmpty_ = makeLabel(text("summary.donut.empty"), "muted", frame);
        legendColumn->addWidget(donutEmpty_);
        donutLegend_ = new QVBoxLayout;
        donutLegend_->setSpacing(6);
        legendColumn->addLayout(donutLegend_);
        donutOther_ = makeLabel({}, "faint", frame);
        legendColumn->addWidget(donutOther_);
        legendColumn->addStretch(1);
        body->addLayout(legendColumn, 1);
        column->addLayout(body);
        lower->addWidget(frame, 0, 0);
    }
    // Recent operations.
    {
        QVBoxLayout* column = nullptr;
        QFrame* frame = card(this, column);
        auto* head = new QHBoxLayout;
        head->addWidget(makeLabel(text("summary.recent.title"), "section", frame), 1);
        // Opens the diary with no filter, unlike a donut click.
        auto* all = new QPushButton(text("summary.recent.all"), frame);
        all->setObjectName("summaryAllOperations");
        all->setProperty("role", "ghost");
        all->setCursor(Qt::PointingHandCursor);
        connect(all, &QPushButton::clicked, this,
                [this] { shell_.navigate(std::string(appcore::screen::kDiary)); });
        head->addWidget(all);
        column->addLayout(head);
        recentEmpty_ = makeLabel(text("summary.recent.empty"), "muted", frame);
        column->addWidget(recentEmpty_);
        recentList_ = new QVBoxLayout;
        recentList_->setSpacing(2);
        column->addLayout(recentList_);
        column->addStretch(1);
        lower->addWidget(frame, 0, 1);
    }
    lower->setColumnStretch(0, 1);
    lower->setColumnStretch(1, 1);
    page_.body->addLayout(lower);

    // Budgets.
    {
        QVBoxLayout* column = nullptr;
        QFrame* frame = card(this, column);
        column->addWidget(makeLabel(text("summary.budgets.title"), "section", frame));
        // The empty state pairs a message with a button leading to the budgets screen. showBudgets
        // shows it only when there are no budgets.
        budgetsEmpty_ = new QWidget(frame);
        auto* emptyRow = new QHBoxLayout(budgetsEmpty_);
        emptyRow->setContentsMargins(0, 0, 0, 0);
        emptyRow->addWidget(makeLabel(text("summary.budgets.empty"), "muted", budgetsEmpty_), 1);
        auto* create = new QPushButton(text("summary.budgets.create"), budgetsEmpty_);
        create->setObjectName("summaryCreateBudget");
        create->setCursor(Qt::PointingHandCursor);
        connect(create, &QPushButton::clicked, this,
                [this] { shell_.navigate(std::string(appcore::screen::kBudgets)); });
        emptyRow->addWidget(create);
        column->addWidget(budgetsEmpty_);
        budgetList_ = new QVBoxLayout;
        budgetList_->setSpacing(12);
        column->addLayout(budgetList_);
        page_.body->addWidget(frame);
    }

    // Tab moves from the new-operation button straight to the period selector's chip.
    setTabOrder(newOperation_, period_->chip());
}

// Both the screen and the selector take the new time. A reload follows only when a book is set,
// and it does not keep old data if the read fails.
void SummaryScreen::setNow(std::int64_t nowMs) {
    now_ = nowMs;
    period_->setNow(nowMs);
    if (!bookId_.empty()) {
        reload(false);
    }
}

// Looks up the button by the mode's position in kFlowModes. It returns null for a mode that is not
// listed.
QPushButton* SummaryScreen::flowModeButton(insights::FlowMode mode) const {
    for (std::size_t i = 0; i < insights::kFlowModes.size(); ++i) {
        if (insights::kFlowModes[i] == mode) {
            return qobject_cast<QPushButton*>(flowModes_->button(static_cast<int>(i)));
        }
    }
    return nullptr;
}

// Matches every descendant named recentRow, including rows waiting for deleteLater until the event
// loop runs.
QList<QWidget*> SummaryScreen::recentRows() const {
    return findChildren<QWidget*>("recentRow");
}

// Changing book drops the stored summary, so donut clicks cannot use the previous book's data
// while the new read runs. Setting the same book again keeps it.
void SummaryScreen::setData(const appcore::ScreenData& data) {
    if (data.book.id != bookId_) {
        summary_.reset();
    }
    bookId_ = data.book.id;
    reload(false);
}

// Does nothing until a book is set. Every call sends a new read with the current time, mode, donut
// period and language.
void SummaryScreen::reload(bool keepOnFailure) {
    if (bookId_.empty()) {
        return;
    }
    insights::SummaryOptions options;
    options.nowMs = now_;
    options.flowMode = flowMode_;
    options.donutPeriod = period_->state();
    options.lang = i18n::currentLanguage();
    // Each read takes a new generation; only the answer matching the latest one is shown.
    const int generation = ++generation_;
    // pending_ counts reads in flight. It goes down on every answer, stale or not, before the
    // generation check.
    ++pending_;
    // A period or mode change that fails keeps what is shown; the refresh after a write
    // reports its failure like every other read.
    shell_.read(
        this,
        [bookId = bookId_, options,
         keepOnFailure](db::Store& store) -> std::optional<insights::SummaryData> {
            // With keepOnFailure, any exception from computeSummary becomes nullopt. The callback
            // then returns early, and the view stays as it was.
            if (!keepOnFailure) {
                return insights::computeSummary(store.db(), bookId, options);
            }
            try {
                return insights::computeSummary(store.db(), bookId, options);
            } catch (...) {
                return std::nullopt;
            }
        },
        [this, generation](std::optional<insights::SummaryData> result) {
            --pending_;
            if (generation != generation_ || !result) {
                return;
            }
            // The result is kept in summary_ because the donut click handler reads segments and
            // range from it.
            summary_ = std::move(*result);
            show(*summary_);
        },
        i18n::t("summary.action.load"));
}

void SummaryScreen::show(const insights::SummaryData& s) {
    page_.title->setText(qs(s.greeting));
    page_.subtitle->setText(qs(s.subtitle));
    showHero(s);
    showKpis(s);
    showFlow(s);
    showDonut(s);
    showRecent(s);
    showBudgets(s);
}

void SummaryScreen::showHero(const insights::SummaryData& s) {
    // The title line is built as "title · month" from the two data fields.
    heroTitle_->setText(qs(s.heroTitle) + QStringLiteral(" · ") + qs(s.heroMonth));
    const std::string currency = s.displayCurrency;
    // The label gets a formatter of whole money plus the currency symbol for raw values. setValue
    // then receives both the minor-unit total and the prepared text.
    heroAmount_->setFormat([currency](std::int64_t v) {
        return qs(ledger::formatMoneyWhole(v) + " " + ledger::currencySymbol(currency));
    });
    heroAmount_->setValue(s.totalBalanceMinor, qs(s.heroAmountText));
    heroOther_->setText(otherLines(s.otherBalances));
    // The other-currency balances line shows only when there are any.
    heroOther_->setVisible(!s.otherBalances.empty());
    heroIncome_->setText(qs(s.heroIncomeText));
    heroExpense_->setText(qs(s.heroExpenseText));
    heroFree_->setText(qs(s.freeShareText));
    const QColor surface = tokenColor(&appcore::ThemeTokens::surface);
    auto style = [&surface](QLabel* label, Tone tone) {
        label->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 14px;")
                                 .arg(toneColor(tone).name(), surface.name()));
    };
    style(heroIncome_, Tone::Positive);
    // The expense chip is muted only when its text is exactly "0", and red otherwise. The
    // free-share chip turns red below zero, so -5 is red and 0 uses the brand colour.
    style(heroExpense_, s.heroExpenseText == "0" ? Tone::Muted : Tone::Negative);
    style(heroFree_, s.freeSharePct < 0 ? Tone::Negative : Tone::Brand);
}

void SummaryScreen::showKpis(const insights::SummaryData& s) {
    const std::string currency = s.displayCurrency;
    // Fills at most four cards, fewer if the data has fewer. Cards beyond the data keep whatever
    // they showed before.
    for (std::size_t i = 0; i < 4 && i < s.kpis.size(); ++i) {
        const insights::KpiCard& k = s.kpis[i];
        Kpi& view = kpis_[i];
        view.title->setText(qs(k.title));
        view.value->setFormat(
            [currency](std::int64_t v) { return qs(ledger::formatMoneyWithSymbol(v, currency)); });
        view.value->setValue(k.valueMinor, qs(k.valueText));
        QString other;
        // Other-currency lines are picked by KPI id for balance, income and expense. Any other id
        // gets none, and its line is hidden.
        if (k.id == "balance") {
            other = otherLines(s.otherBalances);
        } else if (k.id == "income") {
            other = otherLines(s.otherMonthIncome);
        } else if (k.id == "expense") {
            other = otherLines(s.otherMonthExpense);
        }
        view.other->setText(other);
        view.other->setVisible(!other.isEmpty());
        view.hint->setText(qs(k.hint));
        // A neutral hint is shown muted instead of in full ink.
        setTone(view.hint, k.hintTone == Tone::Neutral ? Tone::Muted : k.hintTone);
    }
}

void SummaryScreen::showFlow(const insights::SummaryData& s) {
    flowHeadline_->setText(qs(s.flowHeadline));
    // The headline is red when net flow is below zero, and green for zero and above.
    setTone(flowHeadline_, s.flowNetMinor < 0 ? Tone::Negative : Tone::Positive);
    // Re-checks the segments to match the mode the data was computed for.
    for (std::size_t i = 0; i < insights::kFlowModes.size(); ++i) {
        flowModes_->button(static_cast<int>(i))->setChecked(insights::kFlowModes[i] == s.flowMode);
    }
    legendTransfers_->setVisible(s.flowShowsTransfers);
    const QColor income = tokenColor(&appcore::ThemeTokens::positive);
    const QColor expense = tokenColor(&appcore::ThemeTokens::negative);
    const QColor net = tokenColor(&appcore::ThemeTokens::ink);
    // U+2212, the typographic minus sign, used instead of a hyphen in the tooltips.
    const QString minus = QStringLiteral("\u2212");
    auto money = [&s](std::int64_t v) {
        return qs(ledger::formatMoneyWithSymbol(v, s.displayCurrency));
    };
    // Prefixes the sign and formats the absolute value. For example, -1500 gives the minus sign
    // plus money(1500), and 0 gives "+" plus money(0).
    auto signedMoney = [&](std::int64_t v) {
        return (v < 0 ? minus : QStringLiteral("+")) + money(v < 0 ? -v : v);
    };
    std::vector<charts::FlowBar> bars;
    for (const auto& b : s.flowBuckets) {
        charts::FlowBar bar;
        // The axis uses the bucket's short label when it has one, while the tooltip title always
        // uses the full label.
        bar.axisLabel = qs(b.shortLabel.value_or(b.label));
        bar.income = b.income;
        bar.expense = b.expense;
        bar.transferIn = b.transferIn;
        bar.transferOut = b.transferOut;
        bar.tooltip.title = qs(b.label);
        bar.tooltip.rows = {{text("summary.flow.income"), money(b.income), income},
                            {text("summary.flow.expense"), money(b.expense), expense},
                            {text("summary.flow.net"), signedMoney(b.net()), net}};
        // Buckets with transfers get a header row (the trailing true) followed by incoming,
        // outgoing and net transfer rows.
        if (b.hasTransfers()) {
            bar.tooltip.rows.push_back({text("summary.flow.transfers"), {}, {}, true});
            bar.tooltip.rows.push_back(
                {text("summary.flow.transferIn"), "+" + money(b.transferIn), {}});
            bar.tooltip.rows.push_back(
                {text("summary.flow.transferOut"), minus + money(b.transferOut), {}});
            bar.tooltip.rows.push_back(
                {text("summary.flow.transferNet"), signedMoney(b.transferIn - b.transferOut), {}});
        }
        // Each other currency adds one row showing "+income / −expense" in its own currency.
        for (const auto& o : b.otherCurrencies) {
            bar.tooltip.rows.push_back(
                {qs(o.currency),
                 "+" + qs(ledger::formatMoneyWithSymbol(o.income, o.currency)) + " / " + minus +
                     qs(ledger::formatMoneyWithSymbol(o.expense, o.currency)),
                 {}});
        }
        bars.push_back(std::move(bar));
    }
    flowChart_->setBars(std::move(bars));
    // The transfers totals row follows the same flag as the transfers legend item.
    transfers_->setVisible(s.flowShowsTransfers);
    transferIn_->setText(qs(s.flowTransferInText));
    transferOut_->setText(qs(s.flowTransferOutText));
    transferNet_->setText(qs(s.flowTransferNetText));
}

void SummaryScreen::showDonut(const insights::SummaryData& s) {
    const insights::DonutData& d = s.donut;
    std::vector<charts::DonutPart> parts;
    // The legend is cleared first and rebuilt with one row per segment, in the same order as the
    // donut parts.
    clearLayout(donutLegend_);
    const QColor faint = tokenColor(&appcore::ThemeTokens::inkFaint);
    for (const auto& segment : d.segments) {
        charts::DonutPart part;
        part.value = segment.amountMinor;
        part.muted = segment.muted;
        // Muted segments use the faint ink, and the legend dot uses the same colour.
        part.color = segment.muted ? faint : paletteInk(segment.colorId);
        part.tooltip.title = qs(segment.name);
        part.tooltip.rows = {
            {qs(segment.amountText), QString::number(segment.pct) + "%", part.color}};
        parts.push_back(part);

        // Legend rows are parented to the donut's card, so they belong to it before the layout
        // takes them.
        auto* row = new QWidget(donut_->parentWidget());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(legendItem(part.color, qs(segment.name), row, true), 1);
        line->addWidget(makeLabel(QString::number(segment.pct) + "%", "faint", row));
        auto* amount = new QLabel(qs(segment.amountText), row);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(amount);
        donutLegend_->addWidget(row);
    }
    donut_->setParts(std::move(parts), qs(d.centerText), qs(d.subLabel));
    // The empty message shows only when the donut state is the string "empty", and only then is
    // its text replaced.
    donutEmpty_->setVisible(d.state == "empty");
    if (d.state == "empty") {
        donutEmpty_->setText(qs(d.emptyText));
    }
    donutOther_->setText(otherLines(d.otherCurrencies));
    donutOther_->setVisible(!d.otherCurrencies.empty());
}

void SummaryScreen::showRecent(const insights::SummaryData& s) {
    // Rebuilds the list as one header per day followed by that day's operation rows.
    clearLayout(recentList_);
    QWidget* parent = recentEmpty_->parentWidget();
    for (const auto& day : s.recent) {
        auto* header = makeLabel(qs(day.header), "faint", parent);
        header->setContentsMargins(8, 8, 0, 2);
        recentList_->addWidget(header);
        for (const auto& op : day.operations) {
            // The id is copied into a QString, so the row's callback does not depend on the
            // summary data staying alive.
            const QString id = qs(op.id);
            recentList_->addWidget(new RecentRow(
                op,
                [this, id] {
                    // Opens the "tx" drawer for that operation by passing its id.
                    shell_.openDrawer("tx", {{"id", id}});
                },
                parent));
        }
    }
    recentEmpty_->setVisible(s.recent.empty());
    if (s.recent.empty()) {
        recentEmpty_->setText(qs(s.recentEmptyText));
    }
}

void SummaryScreen::showBudgets(const insights::SummaryData& s) {
    clearLayout(budgetList_);
    QWidget* parent = budgetsEmpty_->parentWidget();
    // A budget with a colour id shows its name with a coloured dot; one without shows a plain
    // label.
    for (const auto& b : s.budgets) {
        auto* row = new QWidget(parent);
        row->setObjectName("summaryBudgetRow");
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        if (b.colorId) {
            line->addWidget(legendItem(paletteInk(*b.colorId), qs(b.name), row), 1);
        } else {
            auto* name = new QLabel(qs(b.name), row);
            line->addWidget(name, 1);
        }
        auto* note = makeLabel(qs(b.note), "faint", row);
        note->setWordWrap(false);
        setTone(note, b.noteTone);
        line->addWidget(note);
        auto* amount = new QLabel(qs(b.amountText), row);
        line->addWidget(amount);
        column->addLayout(line);
        // barPct is cast to int here; FillBar treats values outside 0 to 100 as empty or full when
        // painting.
        column->addWidget(new FillBar(static_cast<int>(b.barPct), toneColor(b.barTone), row));
        budgetList_->addWidget(row);
    }
    // The empty state with its create button shows only when the list is empty.
    budgetsEmpty_->setVisible(s.budgets.empty());
}

void SummaryScreen::scrollToTop() {
    page_.scroll->verticalScrollBar()->setValue(0);
}

}  // namespace zorvik::ui
