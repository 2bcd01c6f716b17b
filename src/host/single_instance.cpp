#include "host/single_instance.h"

#include "host/log.h"
#include "host/url.h"

namespace zorvik::host {

std::string redactArgument(const std::string& argument) {
    // "scheme:" at the start (of any case, with or without "//") marks a URL.
    std::size_t i = 0;
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!argument.empty() && isAlpha(argument[0])) {
        while (i < argument.size() &&
               (isAlpha(argument[i]) || (argument[i] >= '0' && argument[i] <= '9') ||
                argument[i] == '+' || argument[i] == '-' || argument[i] == '.')) {
            ++i;
        }
        if (i < argument.size() && argument[i] == ':') {
            return redactUrl(argument);
        }
    }
    return redactUrlsInText(argument);
}

void runSingleInstanceCallback(const std::vector<std::string>& argv, const std::string& cwd,
                               const SingleInstanceHooks& hooks) {
    logInfo("[zorvik] single-instance callback: " + std::to_string(argv.size()) +
            " argv, cwd=" + cwd);
    for (std::size_t i = 0; i < argv.size(); ++i) {
        logInfo("[zorvik] single-instance argv[" + std::to_string(i) +
                "]=" + redactArgument(argv[i]));
    }

    if (hooks.focusMainWindow) {
        try {
            hooks.focusMainWindow();
        } catch (...) {
            // Bringing the window forward is a courtesy; the link still goes on.
        }
    }

    const std::string* link = nullptr;
    for (const auto& arg : argv) {
        // A case-sensitive prefix match, where the size check keeps compare within the argument;
        // only the first matching argument is used.
        if (arg.size() >= kLinkPrefix.size() &&
            arg.compare(0, kLinkPrefix.size(), kLinkPrefix) == 0) {
            link = &arg;
            break;
        }
    }
    if (link == nullptr) {
        logInfo("[zorvik] single-instance: no zorvik:// in argv (browser confirm cancelled?)");
        return;
    }

    std::string url;
    try {
        // The normalised text, not the raw argument, is what gets logged and emitted from here on.
        url = parseUrl(*link).toString();
    } catch (const UrlParseError& e) {
        logWarn("[zorvik] single-instance: failed to parse zorvik:// URL '" +
                redactArgument(*link) + "': " + e.what());
        return;
    }

    logInfo("[zorvik] single-instance: emitting deep-link://new-url for " + redactUrl(url));
    if (!hooks.emit) {
        logWarn("[zorvik] single-instance: failed to emit deep-link event: no event receiver");
        return;
    }
    try {
        hooks.emit("deep-link://new-url", Json::array({url}));
    } catch (const std::exception& e) {
        logWarn(std::string("[zorvik] single-instance: failed to emit deep-link event: ") +
                e.what());
    } catch (...) {
        logWarn("[zorvik] single-instance: failed to emit deep-link event: unknown error");
    }
}

}  // namespace zorvik::host
