// The two full-window screens outside the shell: the loading screen while the boot
// runs, and the critical screen when it fails (or a screen crashed while drawing).
#pragma once

#include <QWidget>

#include "appcore/boot.h"

class QLabel;
class QPushButton;
class QProgressBar;

namespace zorvik::ui {

class LoadingScreen : public QWidget {
    Q_OBJECT
  public:
    explicit LoadingScreen(QWidget* parent = nullptr);
    void retranslate();

  private:
    QLabel* title_;
    QLabel* sub_;
};

class CriticalScreen : public QWidget {
    Q_OBJECT
  public:
    explicit CriticalScreen(QWidget* parent = nullptr);
    void show(const appcore::CriticalFailure& failure);
    QString title() const;
    QString message() const;
    QString detail() const;
    QPushButton* button() const { return button_; }
    const appcore::CriticalFailure& failure() const { return failure_; }
    void retranslate() { show(failure_); }

  Q_SIGNALS:
    void retryRequested();

  private:
    QLabel* eyebrow_;
    QLabel* title_;
    QLabel* message_;
    QLabel* detail_;
    QPushButton* button_;
    appcore::CriticalFailure failure_;
};

}  // namespace zorvik::ui
