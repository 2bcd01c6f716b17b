// What the running instance does when a second launch hands over its arguments:
// log them, bring the window to the front and forward the first zorvik:// link
// to the application layer. Free of any window toolkit; the app supplies hooks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/json.h"

namespace zorvik::host {

inline constexpr std::string_view kLinkPrefix = "zorvik://";

struct SingleInstanceHooks {
    // Raises and focuses the window `main`; absent when there is no such window.
    // Failures (exceptions) are ignored.
    std::function<void()> focusMainWindow;
    // Delivers a host event (HostEvents::emit in the app). May throw.
    std::function<void(const std::string& event, Json payload)> emit;
};

// `argv` is the other launch's full argument list (program first), `cwd` its
// working directory.
void runSingleInstanceCallback(const std::vector<std::string>& argv, const std::string& cwd,
                               const SingleInstanceHooks& hooks);

// An argument as it may be logged: anything that reads as a URL loses its query
// and fragment, which may carry sign-in tokens.
std::string redactArgument(const std::string& argument);

}  // namespace zorvik::host
