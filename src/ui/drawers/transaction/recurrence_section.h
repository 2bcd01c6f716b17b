// The recurrence section of a new income or expense in a personal book: the presets,
// the custom panel (interval and unit, weekdays, month day or last day, end) and the
// preview of the next dates; the schedule is the core's (appcore/tx_recurrence.h).
#pragma once

#include <QWidget>
#include <cstdint>

#include "appcore/tx_recurrence.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

namespace zorvik::ui {

class RecurrenceSection : public QWidget {
    Q_OBJECT
  public:
    explicit RecurrenceSection(QWidget* parent = nullptr);
    const appcore::tx::RecurrenceDraft& draft() const { return draft_; }
    // The operation's date moved: presets follow it and the preview is redrawn.
    void setAnchor(std::int64_t anchor);
    QComboBox* presetBox() const { return preset_; }
    QWidget* lastField() const;

  Q_SIGNALS:
    void changed();

  private:
    void fromWidgets();
    void toWidgets();

    appcore::tx::RecurrenceDraft draft_;
    std::int64_t anchor_ = 0;
    bool syncing_ = false;
    QComboBox* preset_;
    QWidget* custom_;
    QSpinBox* interval_;
    QComboBox* unit_;
    QWidget* weekdayRow_;
    QPushButton* weekdays_[7];
    QWidget* monthRow_;
    QSpinBox* monthDay_;
    QCheckBox* lastDay_;
    QComboBox* end_;
    QDateEdit* until_;
    QSpinBox* count_;
    QLabel* times_;
    QLabel* preview_;
};

}  // namespace zorvik::ui
