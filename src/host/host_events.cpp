/*
 * An event bus guarded by one mutex. emit appends to a queue and then calls the wake hook outside
 * the lock. drain later takes events off the queue one at a time and calls the listeners
 * subscribed to that name. Subscriptions are held by shared_ptr, so drain can keep its own list of
 * targets after it releases the lock, and the active flag lets unsubscribe stop a listener that is
 * already in such a list. shutdown makes later emits throw.
 */
#include "host/host_events.h"

#include <vector>

#include "host/log.h"

namespace zorvik::host {

void HostEvents::setWake(Wake wake) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

HostEvents::SubscriptionId HostEvents::subscribe(const std::string& event, Listener listener) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and only increase, so a removed id is not handed out again.
    SubscriptionId id = nextId_++;
    subscriptions_.emplace(
        id, std::make_shared<Subscription>(Subscription{event, std::move(listener)}));
    return id;
}

void HostEvents::unsubscribe(SubscriptionId id) {
    std::lock_guard lock(mutex_);
    auto it = subscriptions_.find(id);
    if (it != subscriptions_.end()) {
        // Clearing the flag, and not only erasing the entry, matters because a running drain may
        // already hold this subscription in its targets.
        it->second->active = false;
        subscriptions_.erase(it);
    }
}

void HostEvents::emit(const std::string& event, Json payload) {
    Wake wake;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            throw HostEventError("event bus is shut down");
        }
        queue_.push_back(Pending{event, std::move(payload)});
        // The hook is copied under the lock and called after the lock is released, so a hook that
        // drains on this same thread does not block on mutex_.
        wake = wake_;
    }
    if (wake) {
        wake();
    }
}

bool HostEvents::isActive(const std::shared_ptr<Subscription>& s) {
    std::lock_guard lock(mutex_);
    return s->active;
}

std::size_t HostEvents::drain() {
    std::size_t delivered = 0;
    {
        std::lock_guard lock(mutex_);
        // A nested or concurrent call returns 0, and the loop that is already running delivers the
        // events that call would have taken.
        if (draining_) {
            return 0;
        }
        draining_ = true;
    }
    while (true) {
        Pending next;
        std::vector<std::shared_ptr<Subscription>> targets;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                draining_ = false;
                return delivered;
            }
            next = std::move(queue_.front());
            queue_.pop_front();
            // Targets are fixed when the event is dequeued. A subscription added by a listener
            // during delivery gets later events, but not this one.
            for (const auto& [id, sub] : subscriptions_) {
                if (sub->event == next.event) {
                    targets.push_back(sub);
                }
            }
        }
        // Listeners run without the lock, so they may emit, subscribe and unsubscribe.
        for (const auto& sub : targets) {
            if (!isActive(sub)) {
                continue;
            }
            try {
                sub->listener(next.payload);
            } catch (const std::exception& e) {
                logWarn("[zorvik] listener of " + next.event + " failed: " + e.what());
            } catch (...) {
                logWarn("[zorvik] listener of " + next.event + " failed");
            }
        }
        // Counts every event taken off the queue, including events that had no listener.
        ++delivered;
    }
}

void HostEvents::shutdown() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // Events still queued are dropped. A drain that is running stops when it next finds the queue
    // empty.
    queue_.clear();
}

}  // namespace zorvik::host
