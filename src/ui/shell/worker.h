// The one background worker of the window: reads and writes that could take longer
// than a frame run here in order, and their results are posted back to the window's
// thread. A result whose receiver is gone is dropped by the toolkit.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zorvik::ui {

class BackgroundWorker {
  public:
    BackgroundWorker();
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    void post(std::function<void()> job);

    // Runs `job` on the worker and then `done(result)` on the window's thread, unless
    // `receiver` has been deleted meanwhile.
    template <typename Job, typename Done>
    void run(QObject* receiver, Job job, Done done) {
        post([guard = QPointer<QObject>(receiver), job = std::move(job),
              done = std::move(done)]() mutable {
            auto result = job();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, done = std::move(done), result = std::move(result)]() mutable {
                    if (guard) {
                        done(std::move(result));
                    }
                },
                Qt::QueuedConnection);
        });
    }

    // Blocks until every job posted before this call has run (tests and shutdown).
    void drain();

  private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zorvik::ui
