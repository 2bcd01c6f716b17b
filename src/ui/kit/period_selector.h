// The period chip every screen with a time filter shares: the chip shows the selected
// range, its menu lists the nine presets with a check mark on the active one, and
// "Произвольно…" opens a popover for two typed days. Ranges, labels and validity come
// from insights; this widget only draws them and keeps the selection.
#pragma once

#include <QFrame>
#include <QWidget>
#include <cstdint>

#include "insights/period.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace zorvik::ui {

// "Произвольный период": quick buttons, "С" and "по", the summary line, "Отмена" and
// "Применить" (enabled only for a valid range).
class CustomPeriodPopover : public QFrame {
    Q_OBJECT
  public:
    explicit CustomPeriodPopover(QWidget* parent = nullptr);
    // Seeds both fields with the date form of `state` at `nowMs`.
    void seed(const insights::PeriodState& state, std::int64_t nowMs);

    QLineEdit* fromField() const { return from_; }
    QLineEdit* toField() const { return to_; }
    QPushButton* quickButton(insights::QuickRange q) const;
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }
    QString summaryText() const;
    // The typed days as "YYYY-MM-DD" (empty when a field holds no real day).
    std::string fromIso() const;
    std::string toIso() const;

  Q_SIGNALS:
    void applied(const QString& fromIso, const QString& toIso);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();
    void fill(const insights::DateRange& range);

    std::int64_t now_ = 0;
    QLabel* title_;
    QPushButton* quick_[insights::kQuickRanges.size()] = {};
    QLineEdit* from_;
    QLineEdit* to_;
    QLabel* summary_;
    QPushButton* cancel_;
    QPushButton* apply_;
};

class PeriodSelector : public QWidget {
    Q_OBJECT
  public:
    explicit PeriodSelector(QWidget* parent = nullptr);

    void setState(const insights::PeriodState& state);
    const insights::PeriodState& state() const { return state_; }
    // The instant "today" is taken from (the screen takes it once when it opens).
    void setNow(std::int64_t nowMs);
    std::int64_t now() const { return now_; }

    QPushButton* chip() const { return chip_; }
    // The menu as it is shown: rebuilt on every opening.
    QMenu* menu();
    CustomPeriodPopover* popover() const { return popover_; }
    // What choosing "Произвольно…" does: the popover opens below the chip, over the
    // window's page; Escape, "Отмена" or a press outside closes it.
    void openCustom();

  Q_SIGNALS:
    // The selection changed through the menu or the popover (not through setState).
    void stateChanged();

  private:
    void refreshChip();
    void choose(insights::PeriodPreset preset);

    insights::PeriodState state_;
    std::int64_t now_ = 0;
    QPushButton* chip_;
    QMenu* menu_;
    CustomPeriodPopover* popover_;
};

}  // namespace zorvik::ui
