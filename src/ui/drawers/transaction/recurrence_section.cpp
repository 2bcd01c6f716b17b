/*
 * Keeps one recurrence draft and the widgets that show it in step, in both directions. User edits
 * go into draft_ through the core: a preset change through tx::choosePreset, a weekday click
 * through tx::toggleWeekday, and any other custom-panel change through fromWidgets. toWidgets then
 * redraws every widget from the draft. While it does, syncing_ is raised, so the signals its own
 * setters fire are dropped instead of writing back into the draft. The anchor, the operation's
 * time in milliseconds, arrives through setAnchor and feeds preset choice, the default until date
 * and the preview text. changed() is emitted after user edits only, never from setAnchor.
 */
#include "ui/drawers/transaction/recurrence_section.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/kit/text.h"

namespace zorvik::ui {

namespace tx = appcore::tx;

namespace {
// Milliseconds in one day (24 × 60 × 60 × 1000), used to place the default until date a whole
// number of days past the anchor.
constexpr std::int64_t kDayMs = 86'400'000;
}

RecurrenceSection::RecurrenceSection(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(makeLabel(text("tx-drawer.field.repeat"), "muted", this));
    preset_ = new QComboBox(this);
    preset_->setObjectName("txRepeat");
    preset_->setAccessibleName(text("tx-drawer.field.repeat"));
    // Each item's data is the enum value as an int, and toWidgets finds the item by that data, so
    // this list's order only sets the order shown.
    for (auto p : {tx::Preset::None, tx::Preset::Daily, tx::Preset::Weekly, tx::Preset::Monthly,
                   tx::Preset::Yearly, tx::Preset::Custom}) {
        // presetLabel supplies the visible text; the draft never reads it, only the data role.
        preset_->addItem(qs(tx::presetLabel(p)), static_cast<int>(p));
    }
    column->addWidget(preset_);

    custom_ = new QWidget(this);
    auto* panel = new QVBoxLayout(custom_);
    panel->setContentsMargins(0, 0, 0, 0);
    auto* every = new QHBoxLayout;
    every->addWidget(makeLabel(text("tx-recur.custom.every"), "muted", custom_));
    interval_ = new QSpinBox(custom_);
    // The lower bound of 1 keeps an interval of zero from ever being typed; the upper bound is the
    // core's limit.
    interval_->setRange(1, tx::kMaxInterval);
    interval_->setAccessibleName(text("tx-recur.custom.every"));
    unit_ = new QComboBox(custom_);
    for (auto f : {tx::Frequency::Daily, tx::Frequency::Weekly, tx::Frequency::Monthly,
                   tx::Frequency::Yearly}) {
        unit_->addItem(qs(tx::unitLabel(f)), static_cast<int>(f));
    }
    every->addWidget(interval_);
    every->addWidget(unit_);
    every->addStretch(1);
    panel->addLayout(every);

    // The weekday row lives inside the custom panel and is shown only when the unit is Weekly (see
    // toWidgets).
    weekdayRow_ = new QWidget(custom_);
    auto* days = new QHBoxLayout(weekdayRow_);
    days->setContentsMargins(0, 0, 0, 0);
    days->setSpacing(4);
    // Button d passes the index d (0 to 6) to weekdayShort for its text and to toggleWeekday on a
    // click, so the label and the toggled day always agree.
    for (int d = 0; d < 7; ++d) {
        weekdays_[d] = new QPushButton(qs(tx::weekdayShort(d)), weekdayRow_);
        weekdays_[d]->setCheckable(true);
        weekdays_[d]->setProperty("role", "segment");
        weekdays_[d]->setAccessibleName(weekdays_[d]->text());
        days->addWidget(weekdays_[d]);
        // clicked fires only on a user click, never on the setChecked calls in toWidgets, so this
        // handler needs no syncing_ guard. It redraws from the draft, so the buttons show the
        // weekday set the core kept after the toggle.
        connect(weekdays_[d], &QPushButton::clicked, this, [this, d] {
            tx::toggleWeekday(draft_, d);
            toWidgets();
            Q_EMIT changed();
        });
    }
    panel->addWidget(weekdayRow_);

    monthRow_ = new QWidget(custom_);
    auto* month = new QHBoxLayout(monthRow_);
    month->setContentsMargins(0, 0, 0, 0);
    month->addWidget(makeLabel(text("tx-recur.custom.month-day"), "muted", monthRow_));
    monthDay_ = new QSpinBox(monthRow_);
    // The spin accepts 1 to 31 whatever month comes next; the value goes to the draft through
    // tx::setDayOfMonth.
    monthDay_->setRange(1, 31);
    monthDay_->setAccessibleName(text("tx-recur.custom.month-day"));
    lastDay_ = new QCheckBox(text("tx-recur.custom.last-day"), monthRow_);
    month->addWidget(monthDay_);
    month->addWidget(lastDay_);
    month->addStretch(1);
    panel->addWidget(monthRow_);

    auto* endRow = new QHBoxLayout;
    endRow->addWidget(makeLabel(text("tx-recur.custom.end"), "muted", custom_));
    end_ = new QComboBox(custom_);
    end_->setAccessibleName(text("tx-recur.custom.end"));
    end_->addItem(text("tx-recur.end.never"), static_cast<int>(tx::EndMode::Never));
    end_->addItem(text("tx-recur.end.until"), static_cast<int>(tx::EndMode::Until));
    end_->addItem(text("tx-recur.end.count"), static_cast<int>(tx::EndMode::Count));
    // The picked day is stored in fromWidgets as that day's midnight in UTC.
    until_ = new QDateEdit(custom_);
    until_->setCalendarPopup(true);
    until_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    count_ = new QSpinBox(custom_);
    count_->setRange(1, tx::kMaxEndCount);
    // The trailing label after the count, shown and hidden together with count_.
    times_ = makeLabel(text("tx-recur.end.times"), "muted", custom_);
    endRow->addWidget(end_);
    endRow->addWidget(until_);
    endRow->addWidget(count_);
    endRow->addWidget(times_);
    endRow->addStretch(1);
    panel->addLayout(endRow);
    column->addWidget(custom_);

    preview_ = makeLabel({}, "faint", this);
    preview_->setObjectName("txRepeatPreview");
    preview_->setWordWrap(true);
    column->addWidget(preview_);

    // setCurrentIndex in toWidgets also fires currentIndexChanged, hence the guard. A user pick
    // lets the core rebuild the draft for that preset around the current anchor.
    connect(preset_, &QComboBox::currentIndexChanged, this, [this] {
        if (syncing_) {
            return;
        }
        tx::choosePreset(draft_, static_cast<tx::Preset>(preset_->currentData().toInt()), anchor_);
        toWidgets();
        Q_EMIT changed();
    });
    // Shared by every custom-panel widget: any single change re-reads the whole panel through
    // fromWidgets rather than patching one field.
    auto edited = [this] {
        if (!syncing_) {
            fromWidgets();
        }
    };
    connect(interval_, &QSpinBox::valueChanged, this, edited);
    connect(unit_, &QComboBox::currentIndexChanged, this, edited);
    connect(monthDay_, &QSpinBox::valueChanged, this, edited);
    connect(lastDay_, &QCheckBox::toggled, this, edited);
    connect(end_, &QComboBox::currentIndexChanged, this, edited);
    connect(until_, &QDateEdit::dateChanged, this, edited);
    connect(count_, &QSpinBox::valueChanged, this, edited);
    // The first draw uses the default draft with anchor 0; the drawer calls setAnchor once the
    // operation's date is known.
    toWidgets();
}

// Returns the preset combo, the one field of this section that is shown whenever the section
// itself is, since the custom panel may be hidden.
QWidget* RecurrenceSection::lastField() const {
    return preset_;
}

void RecurrenceSection::setAnchor(std::int64_t anchor) {
    anchor_ = anchor;
    // Unlike user edits, this does not emit changed(); a caller that keeps a copy of the draft
    // must read draft() again itself.
    tx::followAnchor(draft_, anchor);
    toWidgets();
}

// Copies every custom widget into the draft, not only the one that changed, including rows that
// are hidden at the moment (the until date while the end mode is Count, for example).
void RecurrenceSection::fromWidgets() {
    draft_.frequency = static_cast<tx::Frequency>(unit_->currentData().toInt());
    // Interval, month day and end count go through core setters, not direct assignment, so the
    // draft keeps whatever value those setters store.
    tx::setInterval(draft_, interval_->value());
    tx::setDayOfMonth(draft_, monthDay_->value());
    draft_.lastDay = lastDay_->isChecked();
    draft_.end = static_cast<tx::EndMode>(end_->currentData().toInt());
    const QDate day = until_->date();
    // Midnight UTC of the picked day, in milliseconds. toWidgets converts back with Qt::UTC, so
    // the same calendar day comes back whatever the local time zone.
    draft_.untilDay = QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    tx::setEndCount(draft_, count_->value());
    // When no weekday is left, the Custom preset is applied again against the anchor; the redraw
    // below shows whatever weekdays that leaves.
    if (draft_.weekdays.empty()) {
        tx::choosePreset(draft_, tx::Preset::Custom, anchor_);
    }
    // Redraws from the draft, so the widgets show the values the core setters actually kept. The
    // syncing_ guard keeps this redraw from calling fromWidgets again.
    toWidgets();
    Q_EMIT changed();
}

void RecurrenceSection::toWidgets() {
    syncing_ = true;
    // If no item carries the preset, findData gives -1 and the combo shows no selection.
    preset_->setCurrentIndex(preset_->findData(static_cast<int>(draft_.preset)));
    const bool custom = draft_.preset == tx::Preset::Custom;
    custom_->setVisible(custom);
    interval_->setValue(draft_.interval);
    unit_->setCurrentIndex(unit_->findData(static_cast<int>(draft_.frequency)));
    // Only a Weekly unit shows the weekday row and only a Monthly unit shows the month row; the
    // draft keeps both sets of values either way.
    weekdayRow_->setVisible(draft_.frequency == tx::Frequency::Weekly);
    for (int d = 0; d < 7; ++d) {
        weekdays_[d]->setChecked(std::find(draft_.weekdays.begin(), draft_.weekdays.end(), d) !=
                                 draft_.weekdays.end());
    }
    monthRow_->setVisible(draft_.frequency == tx::Frequency::Monthly);
    monthDay_->setValue(draft_.dayOfMonth);
    // A checked last-day box disables the day spin but leaves its value in place, so unchecking it
    // restores the earlier day.
    monthDay_->setEnabled(!draft_.lastDay);
    lastDay_->setChecked(draft_.lastDay);
    end_->setCurrentIndex(end_->findData(static_cast<int>(draft_.end)));
    // With no until day in the draft, the date shown defaults to the anchor plus kDefaultUntilDays
    // × 86,400,000 ms. It reaches the draft only when fromWidgets next runs and copies the date.
    const std::int64_t untilMs = draft_.untilDay.value_or(anchor_ + tx::kDefaultUntilDays * kDayMs);
    until_->setDate(QDateTime::fromMSecsSinceEpoch(untilMs, Qt::UTC).date());
    until_->setVisible(draft_.end == tx::EndMode::Until);
    count_->setValue(draft_.count);
    count_->setVisible(draft_.end == tx::EndMode::Count);
    times_->setVisible(draft_.end == tx::EndMode::Count);
    const std::string preview = tx::previewText(draft_, anchor_);
    preview_->setText(qs(preview));
    // The core returns an empty preview when there is nothing to show, and then the label is
    // hidden rather than left blank.
    preview_->setVisible(!preview.empty());
    // Lowered only after every setter has run, so none of their signals gets through to
    // fromWidgets or the preset handler.
    syncing_ = false;
}

}  // namespace zorvik::ui
