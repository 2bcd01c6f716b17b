// The journal's calendar view: draws an insights::CalendarView — day cells with the
// day's spending (today, day strip, day grid, month), or month cells with the month's
// net (mini-months, year matrix), shaded by how much was spent.
#pragma once

#include <QWidget>

#include "insights/operations_calendar.h"

namespace zorvik::ui {

class JournalCalendar : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    void setView(insights::CalendarView view);
    const insights::CalendarView& view() const { return view_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    insights::CalendarView view_;
};

}  // namespace zorvik::ui
