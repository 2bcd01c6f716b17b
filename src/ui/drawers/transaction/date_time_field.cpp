/*
 * Holds a date and time as text in the form "dd.MM.yyyy HH:mm", with a button that opens a popup
 * of a calendar, an hour list and a list of five-minute steps. The text is the value: opening the
 * popup loads the popup widgets from it, and each popup action writes the text back and emits
 * edited, the same signal typing sends. now_ supplies the current time for the now button.
 */
#include "ui/drawers/transaction/date_time_field.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "appcore/tx_editor.h"
#include "ui/kit/text.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

namespace {
// Used both to parse and to write the text; text in any other form fails to parse and counts as no
// value.
const QString kFormat = QStringLiteral("dd.MM.yyyy HH:mm");
}

DateTimeField::DateTimeField(std::function<std::int64_t()> now, QWidget* parent)
    : QWidget(parent), now_(std::move(now)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("txDate");
    edit_->setPlaceholderText(text("tx-drawer.date.placeholder"));
    edit_->setAccessibleName(text("tx-drawer.field.date"));
    button_ = new QToolButton(this);
    button_->setObjectName("txDatePick");
    if (const Theme* theme = Theme::instance()) {
        button_->setIcon(icon("chevron-down", theme->color(theme->tokens().inkMuted)));
    } else {
        button_->setText(QStringLiteral("▾"));
    }
    button_->setToolTip(text("tx-drawer.date.pick"));
    button_->setAccessibleName(text("tx-drawer.date.pick"));
    row->addWidget(edit_, 1);
    row->addWidget(button_);
    // Only user edits send textEdited, so setTextValue alone emits nothing; the popup's handlers
    // emit edited themselves.
    connect(edit_, &QLineEdit::textEdited, this, &DateTimeField::edited);
    connect(button_, &QToolButton::clicked, this, &DateTimeField::openCalendar);

    // As a Qt::Popup the frame is a top-level window; it closes when the user clicks outside it.
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(popup_);
    calendar_ = new QCalendarWidget(popup_);
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(calendar_);
    auto* times = new QHBoxLayout;
    hours_ = new QComboBox(popup_);
    minutes_ = new QComboBox(popup_);
    hours_->setAccessibleName(text("tx-drawer.date.hours"));
    minutes_->setAccessibleName(text("tx-drawer.date.minutes"));
    for (int h = 0; h < 24; ++h) {
        hours_->addItem(QStringLiteral("%1").arg(h, 2, 10, QChar('0')), h);
    }
    // Twelve entries, so a minute's index is minute / 5: minute 37 selects index 7, which shows
    // "35".
    for (int m = 0; m < 60; m += 5) {
        minutes_->addItem(QStringLiteral("%1").arg(m, 2, 10, QChar('0')), m);
    }
    times->addWidget(makeLabel(text("tx-drawer.date.hours"), "muted", popup_));
    times->addWidget(hours_);
    times->addWidget(makeLabel(text("tx-drawer.date.minutes"), "muted", popup_));
    times->addWidget(minutes_);
    column->addLayout(times);
    auto* buttons = new QHBoxLayout;
    auto* nowButton = new QPushButton(text("tx-drawer.date.now"), popup_);
    auto* clear = new QPushButton(text("tx-drawer.date.clear"), popup_);
    auto* done = new QPushButton(text("tx-drawer.date.done"), popup_);
    done->setProperty("role", "primary");
    buttons->addWidget(nowButton);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    buttons->addWidget(done);
    column->addLayout(buttons);
    connect(calendar_, &QCalendarWidget::clicked, this, [this] { pickDay(); });
    connect(calendar_, &QCalendarWidget::activated, this, [this] { pickDay(); });
    connect(hours_, &QComboBox::activated, this, [this] { applyTime(); });
    connect(minutes_, &QComboBox::activated, this, [this] { applyTime(); });
    connect(nowButton, &QPushButton::clicked, this, [this] {
        // Rounds the supplied time to five minutes, writes it, emits edited and closes the popup.
        setTextValue(qs(appcore::tx::formatLocalMinutes(appcore::tx::nowRoundedToFive(now_()))));
        Q_EMIT edited(edit_->text());
        popup_->hide();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        // Clearing keeps the popup open and emits an empty text.
        edit_->clear();
        Q_EMIT edited(QString());
    });
    // Done only closes the popup; the text was already written by each earlier pick.
    connect(done, &QPushButton::clicked, popup_, &QWidget::hide);
}

QString DateTimeField::textValue() const {
    return edit_->text();
}

void DateTimeField::setTextValue(const QString& value) {
    edit_->setText(value);
}

void DateTimeField::openCalendar() {
    const QDateTime current = QDateTime::fromString(edit_->text().trimmed(), kFormat);
    // When the text does not parse, the calendar and lists keep whatever they showed last.
    if (current.isValid()) {
        calendar_->setSelectedDate(current.date());
        hours_->setCurrentIndex(current.time().hour());
        minutes_->setCurrentIndex(current.time().minute() / 5);
    }
    popup_->adjustSize();
    // Places the popup just below the field, in global screen coordinates.
    popup_->move(mapToGlobal(QPoint(0, height())));
    popup_->show();
    calendar_->setFocus(Qt::PopupFocusReason);
}

void DateTimeField::pickDay() {
    // A picked day keeps the typed time, or takes noon when there was none.
    const QDateTime current = QDateTime::fromString(edit_->text().trimmed(), kFormat);
    const QTime time = current.isValid() ? current.time() : QTime(12, 0);
    setTextValue(QDateTime(calendar_->selectedDate(), time).toString(kFormat));
    // The lists show the time rounded down to five minutes, but the text keeps the exact time:
    // 14:37 stays 14:37 in the text while the list shows 35.
    hours_->setCurrentIndex(time.hour());
    minutes_->setCurrentIndex(time.minute() / 5);
    Q_EMIT edited(edit_->text());
}

void DateTimeField::applyTime() {
    const QDateTime current = QDateTime::fromString(edit_->text().trimmed(), kFormat);
    // The time comes from both lists together, so choosing an hour for a text of 14:37 writes the
    // minute as 35. Without a readable date, the calendar's selected day is used.
    const QDate day = current.isValid() ? current.date() : calendar_->selectedDate();
    setTextValue(
        QDateTime(day, QTime(hours_->currentData().toInt(), minutes_->currentData().toInt()))
            .toString(kFormat));
    Q_EMIT edited(edit_->text());
}

}  // namespace zorvik::ui
