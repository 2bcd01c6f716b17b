/*
 * Implements the period chip and its custom-range popover on top of insights, which supplies
 * presets, labels, ranges and validity checks. PeriodSelector holds the PeriodState and a fixed
 * "now". Clicking the chip rebuilds and pops up the preset menu; a preset updates the state and
 * emits stateChanged, while the custom preset opens CustomPeriodPopover. The popover is seeded
 * from the state, rechecks its two typed days on every edit, and emits applied with ISO days,
 * which the selector passes through applyCustomRange before refreshing the chip.
 */
#include "ui/kit/period_selector.h"

#include <QActionGroup>
#include <QApplication>
#include <QDateTime>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "insights/period_labels.h"
#include "ui/kit/text.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {
namespace {

insights::Lang lang() {
    return i18n::currentLanguage();
}

// Falls back to fixed colours when Theme::instance() is null, so icons can still be drawn.
QColor inkColor(bool muted) {
    const Theme* theme = Theme::instance();
    if (theme == nullptr) {
        return muted ? QColor("#6b7280") : QColor("#111827");
    }
    return theme->color(muted ? theme->tokens().inkMuted : theme->tokens().ink);
}

// Trims the field and parses it as a dotted date; text that does not parse yields an empty string,
// which refresh and the apply handler treat as no day.
std::string isoOfTyped(const QLineEdit* field) {
    auto day = insights::parseDottedDate(field->text().trimmed().toStdString());
    return day ? insights::formatIsoDate(*day) : std::string();
}

}  // namespace

CustomPeriodPopover::CustomPeriodPopover(QWidget* parent) : QFrame(parent) {
    setObjectName("card");
    setAttribute(Qt::WA_StyledBackground, true);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    title_ = makeLabel(text("period.custom.title"), "section", this);
    column->addWidget(title_);

    auto* quick = new QGridLayout;
    quick->setSpacing(6);
    for (std::size_t i = 0; i < insights::kQuickRanges.size(); ++i) {
        const insights::QuickRange q = insights::kQuickRanges[i];
        auto* button = new QPushButton(qs(insights::quickRangeLabel(lang(), q)), this);
        button->setObjectName(QStringLiteral("periodQuick-%1")
                                  .arg(QString::fromUtf8(insights::quickRangeId(q).data())));
        button->setProperty("role", "segment");
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        // The range is computed at click time from now_, so it follows whatever seed last stored.
        connect(button, &QPushButton::clicked, this,
                [this, q] { fill(insights::quickRangeDates(q, now_)); });
        // Two columns: index i goes to row i / 2 and column i % 2, so the fourth button (i = 3)
        // sits at row 1, column 1.
        quick->addWidget(button, static_cast<int>(i / 2), static_cast<int>(i % 2));
        quick_[i] = button;
    }
    column->addLayout(quick);

    auto* dates = new QGridLayout;
    dates->setHorizontalSpacing(8);
    dates->setVerticalSpacing(2);
    const QString placeholder = text("period.custom.placeholder");
    from_ = new QLineEdit(this);
    from_->setObjectName("periodFrom");
    to_ = new QLineEdit(this);
    to_->setObjectName("periodTo");
    for (QLineEdit* field : {from_, to_}) {
        field->setPlaceholderText(placeholder);
        field->setMaxLength(10);
        // Every edit recomputes the quick-button checks, the invalid marks, the summary and
        // whether Apply is enabled.
        connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (apply_->isEnabled()) {
                apply_->click();
            }
        });
    }
    from_->setAccessibleName(text("period.custom.from"));
    to_->setAccessibleName(text("period.custom.to"));
    dates->addWidget(makeLabel(text("period.custom.from"), "muted", this), 0, 0);
    dates->addWidget(makeLabel(text("period.custom.to"), "muted", this), 0, 1);
    dates->addWidget(from_, 1, 0);
    dates->addWidget(to_, 1, 1);
    column->addLayout(dates);

    summary_ = makeLabel({}, "muted", this);
    summary_->setObjectName("periodSummary");
    column->addWidget(summary_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(text("period.custom.cancel"), this);
    cancel_->setObjectName("periodCancel");
    apply_ = new QPushButton(text("period.custom.apply"), this);
    apply_->setObjectName("periodApply");
    apply_->setProperty("role", "primary");
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
    connect(apply_, &QPushButton::clicked, this, [this] {
        // The range is checked again at click time; an invalid one emits nothing and leaves the
        // popover open.
        if (!insights::validCustomRange(fromIso(), toIso())) {
            return;
        }
        Q_EMIT applied(qs(fromIso()), qs(toIso()));
        close();
    });

    setTabOrder(from_, to_);
    setTabOrder(to_, cancel_);
    setTabOrder(cancel_, apply_);
    setMinimumWidth(360);
    refresh();
}

void CustomPeriodPopover::seed(const insights::PeriodState& state, std::int64_t nowMs) {
    // now_ is stored before fill, because fill ends in refresh, which uses now_ for the
    // quick-range match, the latest allowed start and the summary.
    now_ = nowMs;
    fill(insights::dateFormRange(state, nowMs));
}

void CustomPeriodPopover::fill(const insights::DateRange& range) {
    from_->setText(qs(insights::formatDottedDate(range.from)));
    to_->setText(qs(insights::formatDottedDate(range.to)));
    refresh();
}

QPushButton* CustomPeriodPopover::quickButton(insights::QuickRange q) const {
    for (std::size_t i = 0; i < insights::kQuickRanges.size(); ++i) {
        if (insights::kQuickRanges[i] == q) {
            return quick_[i];
        }
    }
    return nullptr;
}

std::string CustomPeriodPopover::fromIso() const {
    return isoOfTyped(from_);
}

std::string CustomPeriodPopover::toIso() const {
    return isoOfTyped(to_);
}

QString CustomPeriodPopover::summaryText() const {
    return summary_->text();
}

void CustomPeriodPopover::refresh() {
    const std::string from = fromIso();
    const std::string to = toIso();
    auto active = insights::activeQuickRange(from, to, now_);
    for (std::size_t i = 0; i < insights::kQuickRanges.size(); ++i) {
        // A quick button is checked only when the typed days match its range; with no match, all
        // of them are unchecked.
        quick_[i]->setChecked(active && *active == insights::kQuickRanges[i]);
    }
    // A field whose text is not a day, or a day past the limit the other field sets,
    // is marked at once rather than when "Применить" stays grey.
    auto mark = [](QLineEdit* field, bool bad) {
        // The style is repolished only when the flag flips, because a style sheet keyed on a
        // dynamic property does not restyle on its own when the property changes.
        if (field->property("invalid").toBool() != bad) {
            field->setProperty("invalid", bad);
            field->style()->unpolish(field);
            field->style()->polish(field);
        }
    };
    const auto fromDay = insights::parseIsoDate(from);
    const auto toDay = insights::parseIsoDate(to);
    const auto earliestTo = insights::customToEarliest(from);
    // An empty field is never marked; a filled From is marked when it is not a day, or when it
    // falls after the latest start that the To day and now_ allow.
    mark(from_, !from_->text().trimmed().isEmpty() &&
                    (!fromDay || *fromDay > insights::customFromLatest(to, now_)));
    // To is marked only when it is not a day, or when From yields an earliest end and To precedes
    // it.
    mark(to_, !to_->text().trimmed().isEmpty() && (!toDay || (earliestTo && *toDay < *earliestTo)));
    summary_->setText(qs(insights::customSummaryLine(lang(), from, to, now_)));
    apply_->setEnabled(insights::validCustomRange(from, to).has_value());
}

void CustomPeriodPopover::showEvent(QShowEvent* event) {
    // The application-wide filter exists only while the popover is visible; hideEvent removes it
    // again.
    qApp->installEventFilter(this);
    QFrame::showEvent(event);
}

void CustomPeriodPopover::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
}

bool CustomPeriodPopover::eventFilter(QObject* watched, QEvent* event) {
    // A press anywhere outside closes the popover, as a menu closes.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Presses on the popover or any of its descendants keep it open. The event is not
        // consumed, so a press outside still reaches its target after the popover closes.
        if (widget != nullptr && widget != this && !isAncestorOf(widget)) {
            close();
        }
    }
    return QFrame::eventFilter(watched, event);
}

void CustomPeriodPopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

// now_ is the construction instant until setNow replaces it.
PeriodSelector::PeriodSelector(QWidget* parent)
    : QWidget(parent), now_(QDateTime::currentMSecsSinceEpoch()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    chip_ = new QPushButton(this);
    chip_->setObjectName("periodChip");
    chip_->setCursor(Qt::PointingHandCursor);
    chip_->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(chip_);
    menu_ = new QMenu(this);
    menu_->setObjectName("periodMenu");
    popover_ = new CustomPeriodPopover(this);
    popover_->hide();
    connect(chip_, &QPushButton::clicked, this,
            [this] { menu()->popup(chip_->mapToGlobal(QPoint(0, chip_->height() + 4))); });
    connect(popover_, &CustomPeriodPopover::applied, this,
            [this](const QString& from, const QString& to) {
                // The chip is refreshed and stateChanged emitted only when applyCustomRange
                // returns true.
                if (insights::applyCustomRange(state_, from.toStdString(), to.toStdString())) {
                    refreshChip();
                    Q_EMIT stateChanged();
                }
            });
    refreshChip();
}

void PeriodSelector::setState(const insights::PeriodState& state) {
    state_ = state;
    refreshChip();
}

void PeriodSelector::setNow(std::int64_t nowMs) {
    now_ = nowMs;
    refreshChip();
}

QMenu* PeriodSelector::menu() {
    // Clearing first drops the previous opening's actions, so the labels and the check mark
    // reflect state_ and now_ at this moment.
    menu_->clear();
    auto* group = new QActionGroup(menu_);
    group->setExclusive(true);
    const QIcon calendar = icon("calendar", inkColor(true), 16);
    for (insights::PeriodPreset preset : insights::kPeriodPresets) {
        auto* action =
            menu_->addAction(calendar, qs(insights::presetMenuLabel(lang(), preset, now_)));
        action->setCheckable(true);
        // The preset whose id equals state_.period starts checked; the exclusive group unchecks it
        // when another is chosen.
        action->setChecked(insights::presetId(preset) == state_.period);
        action->setData(QString::fromUtf8(insights::presetId(preset).data()));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, preset] { choose(preset); });
    }
    return menu_;
}

void PeriodSelector::choose(insights::PeriodPreset preset) {
    // Custom leaves the state untouched here; any change arrives later through the popover's
    // applied signal.
    if (preset == insights::PeriodPreset::Custom) {
        openCustom();
        return;
    }
    const std::string id(insights::presetId(preset));
    // Choosing the preset already in force emits nothing.
    if (state_.period == id) {
        return;
    }
    state_.period = id;
    refreshChip();
    Q_EMIT stateChanged();
}

void PeriodSelector::openCustom() {
    popover_->seed(state_, now_);
    // The popover floats inside the window, over the page, below the chip and kept
    // within the window's edges.
    QWidget* host = window();
    // Reparented into the top-level window, so it floats over the page instead of being clipped to
    // the selector.
    if (popover_->parentWidget() != host) {
        popover_->setParent(host);
    }
    // The size is settled first because the position uses the popover's final width and height.
    popover_->adjustSize();
    // The popover's right edge lines up with the chip's right edge, four pixels below it, and each
    // axis is then clamped to an 8-pixel margin: in a window 800 wide with a popover 360 wide, x
    // stays within 8..432, and in a window too narrow it stays at 8.
    QPoint at = chip_->mapTo(host, QPoint(chip_->width() - popover_->width(), chip_->height() + 4));
    at.setX(std::clamp(at.x(), 8, std::max(8, host->width() - popover_->width() - 8)));
    at.setY(std::clamp(at.y(), 8, std::max(8, host->height() - popover_->height() - 8)));
    popover_->move(at);
    popover_->show();
    popover_->raise();
    popover_->fromField()->setFocus();
}

void PeriodSelector::refreshChip() {
    // The accessible name follows the chip text, which depends on state_, now_ and the current
    // language.
    chip_->setText(qs(insights::periodChipLabel(lang(), state_, now_)));
    chip_->setIcon(icon("calendar", inkColor(true), 16));
    chip_->setAccessibleName(chip_->text());
}

}  // namespace zorvik::ui
