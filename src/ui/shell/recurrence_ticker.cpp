/*
 * Materialises the book's due recurring operations on the shell's background worker, once at
 * start() and then on each timer interval, and reports the count on the window's thread through
 * ran().
 */
#include "ui/shell/recurrence_ticker.h"

#include <QTimer>

#include "host/log.h"
#include "ledger/recurring_rule.h"
#include "ui/shell/shell_api.h"

namespace zorvik::ui {

RecurrenceTicker::RecurrenceTicker(ShellApi& shell, std::string bookId, QObject* parent,
                                   std::chrono::milliseconds interval)
    : QObject(parent), shell_(shell), bookId_(std::move(bookId)), timer_(new QTimer(this)) {
    timer_->setInterval(interval);
    connect(timer_, &QTimer::timeout, this, &RecurrenceTicker::tick);
}

void RecurrenceTicker::start() {
    // The first run happens at once; the timer only fires after a full interval.
    tick();
    timer_->start();
}

void RecurrenceTicker::tick() {
    shell_.runInBackground(this, [this, bookId = bookId_](db::Store& store) {
        std::int64_t created = 0;
        try {
            auto ctx = store.ctx();
            created = ledger::materializeDueRecurrences(store.db(), ctx, bookId, ctx.now).created;
        } catch (const std::exception& e) {
            host::logWarn(std::string("[zorvik-core] materialising recurring operations failed: ") +
                          e.what());
        }
        // Runs on the window's thread. The screens are refreshed only when something was created,
        // and ran() is emitted even after a failure, with 0.
        return std::function<void()>([this, created] {
            if (created > 0) {
                shell_.refreshAll();
            }
            Q_EMIT ran(created);
        });
    });
}

}  // namespace zorvik::ui
