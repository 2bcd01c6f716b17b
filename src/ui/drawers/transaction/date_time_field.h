// The operation's local date and time to the minute: typed ("дд.мм.гггг чч:мм") or
// picked in a calendar with hour and minute lists; "Сейчас" takes the current time with
// the minutes brought to a multiple of 5, "Очистить" empties the field.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

class QCalendarWidget;
class QComboBox;
class QFrame;
class QLineEdit;
class QToolButton;

namespace zorvik::ui {

class DateTimeField : public QWidget {
    Q_OBJECT
  public:
    explicit DateTimeField(std::function<std::int64_t()> now, QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return edit_; }
    QString textValue() const;
    void setTextValue(const QString& text);
    void openCalendar();

  Q_SIGNALS:
    void edited(const QString& text);

  private:
    void pickDay();
    void applyTime();

    std::function<std::int64_t()> now_;
    QLineEdit* edit_;
    QToolButton* button_;
    QFrame* popup_;
    QCalendarWidget* calendar_;
    QComboBox* hours_;
    QComboBox* minutes_;
};

}  // namespace zorvik::ui
