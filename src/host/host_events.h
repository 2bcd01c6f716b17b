// Host events ("deep-link://new-url", …) from the host to the application layer:
// subscribe and unsubscribe by name; events reach subscribers asynchronously, in
// the order they were emitted, on the thread that drains the bus.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/error.h"
#include "base/json.h"

namespace zorvik::host {

ZORVIK_DEFINE_ERROR(HostEventError, Error);

inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";

class HostEvents {
  public:
    using SubscriptionId = std::uint64_t;
    using Listener = std::function<void(const Json& payload)>;
    // Asks the owning thread to call drain() soon (the desktop app posts to its
    // GUI thread). Called from emit(), on the emitting thread.
    using Wake = std::function<void()>;

    HostEvents() = default;
    HostEvents(const HostEvents&) = delete;
    HostEvents& operator=(const HostEvents&) = delete;

    void setWake(Wake wake);

    SubscriptionId subscribe(const std::string& event, Listener listener);
    // After this returns, the listener is not called again, even for events
    // already queued. Unknown ids are ignored.
    void unsubscribe(SubscriptionId id);

    // Queues the event; throws HostEventError once the bus is shut down.
    void emit(const std::string& event, Json payload);

    // Delivers every queued event in order. A listener that throws is logged
    // and does not stop the others. Calls made while a drain is running (from a
    // listener, or another thread) return at once: the running drain delivers
    // what they would have. Returns the number of events delivered here.
    std::size_t drain();

    // Refuses further events and drops the queue (the window is going away).
    void shutdown();

  private:
    struct Subscription {
        std::string event;
        Listener listener;
        bool active = true;  // guarded by mutex_
    };
    struct Pending {
        std::string event;
        Json payload;
    };

    bool isActive(const std::shared_ptr<Subscription>& s);

    std::mutex mutex_;
    std::map<SubscriptionId, std::shared_ptr<Subscription>> subscriptions_;
    std::deque<Pending> queue_;
    SubscriptionId nextId_ = 1;
    bool draining_ = false;
    bool closed_ = false;
    Wake wake_;
};

}  // namespace zorvik::host
