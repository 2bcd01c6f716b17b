// Absolute URLs as the host meets them (links handed to the browser, zorvik://
// links from a second launch): parsing with the usual normalisation and a
// canonical text form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorvik::host {

// The message is the parse error alone ("invalid port number", …).
ZORVIK_DEFINE_ERROR(UrlParseError, Error);

struct Url {
    std::string scheme;         // lower-case
    bool hasAuthority = false;  // "//" followed the scheme
    std::string username;       // percent-encoded
    std::string password;
    std::string host;  // lower-case for http(s) and the other web schemes; "[…]" for IPv6
    std::optional<std::uint16_t> port;    // absent when it is the scheme's default
    std::string path;                     // "/" at least for http(s)
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    // The normalised text: parsing it again gives the same Url.
    std::string toString() const;
};

// Throws UrlParseError: "relative URL without a base", "empty host",
// "invalid port number", "invalid domain character", "invalid IPv4 address",
// "invalid IPv6 address".
Url parseUrl(std::string_view text);

// True for the schemes whose URLs always have a host (http, https, ws, wss, ftp)
// and for file.
bool isSpecialScheme(std::string_view scheme);

}  // namespace zorvik::host
