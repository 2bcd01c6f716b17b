#include "app/app_layer.h"

#include "host/log.h"

namespace zorvik::app {

PlaceholderAppLayer::PlaceholderAppLayer(host::HostEvents& events) : events_(events) {
    deepLinks_ = events_.subscribe(host::kDeepLinkEvent, [](const Json& payload) {
        if (!payload.is_array()) {
            return;
        }
        for (const auto& url : payload) {
            if (url.is_string()) {
                // Query and fragment stay out of the log: the link may carry tokens.
                host::logInfo("[zorvik-core] deep link received: " +
                              host::redactUrl(url.get<std::string>()));
            }
        }
    });
}

PlaceholderAppLayer::~PlaceholderAppLayer() {
    events_.unsubscribe(deepLinks_);
}

}  // namespace zorvik::app
