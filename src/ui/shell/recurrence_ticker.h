// Due recurring operations of the open book are made when it opens and then every ten
// minutes while it stays open, on the background worker; the screens are read again
// only when something was created. A failing run is logged and retried at the next tick
// (the materialiser itself already isolates a failing rule from the others).
#pragma once

#include <QObject>
#include <chrono>
#include <string>

class QTimer;

namespace zorvik::ui {

class ShellApi;

class RecurrenceTicker : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kInterval{10 * 60 * 1000};

    RecurrenceTicker(ShellApi& shell, std::string bookId, QObject* parent = nullptr,
                     std::chrono::milliseconds interval = kInterval);
    // Runs once now and then on every interval.
    void start();
    // One run on the worker (what the timer calls).
    void tick();
    QTimer* timer() const { return timer_; }

  Q_SIGNALS:
    // After each run, on the window's thread: how many operations it created.
    void ran(qint64 created);

  private:
    ShellApi& shell_;
    std::string bookId_;
    QTimer* timer_;
};

}  // namespace zorvik::ui
