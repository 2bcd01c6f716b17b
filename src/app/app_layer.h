// Stand-in for the application layer until the shell lands: it listens to the
// host's events the way the shell will, so a running instance visibly receives
// deep links.
#pragma once

#include "host/host_events.h"

namespace zorvik::app {

class PlaceholderAppLayer {
  public:
    explicit PlaceholderAppLayer(host::HostEvents& events);
    ~PlaceholderAppLayer();
    PlaceholderAppLayer(const PlaceholderAppLayer&) = delete;
    PlaceholderAppLayer& operator=(const PlaceholderAppLayer&) = delete;

  private:
    host::HostEvents& events_;
    host::HostEvents::SubscriptionId deepLinks_;
};

}  // namespace zorvik::app
