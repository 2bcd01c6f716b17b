/*
 * Parses an absolute URL string into a Url, and Url::toString writes it back out. parseUrl trims
 * the input and strips tabs and line breaks, reads the scheme, then cuts off and escapes the
 * fragment and query. It splits any authority into userinfo, host and port. Hosts go through
 * parseHost (bracketed IPv6 via inet_pton, trailing numbers to dotted IPv4, other names
 * lower-cased), and paths go through normalisePath, which resolves dot segments. The schemes
 * accepted by isSpecialScheme get backslashes treated as slashes, a required host, default ports
 * dropped and a path of at least "/". Errors throw UrlParseError with a short reason.
 */
#include "host/url.h"

#include <arpa/inet.h>

#include <array>
#include <cstdio>
#include <vector>

namespace zorvik::host {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
char toLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = toLower(c);
    }
    return out;
}

std::optional<std::uint16_t> defaultPort(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

// Which bytes are written as %XX in each part. Every set holds the C0 controls
// and everything above '~' (so UTF-8 is always escaped).
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool mustEncode(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E)
        return true;
    if (set == EncodeSet::C0Control)
        return false;
    auto in = [c](std::string_view chars) {
        return chars.find(static_cast<char>(c)) != std::string_view::npos;
    };
    if (set == EncodeSet::Fragment)
        return in(" \"<>`");
    if (in(" \"#<>"))
        return true;
    if (set == EncodeSet::Query)
        return false;
    if (set == EncodeSet::SpecialQuery)
        return c == '\'';
    if (in("?`{}"))
        return true;
    if (set == EncodeSet::Path)
        return false;
    return in("/:;=@[\\]^|");
}

// Each escaped byte becomes % and two upper-case hex digits, so the UTF-8 bytes of "é" become
// "%C3%A9".
void appendEncoded(std::string& out, std::string_view s, EncodeSet set) {
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (mustEncode(c, set)) {
            out += '%';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0xF];
        } else {
            out += ch;
        }
    }
}

std::string encoded(std::string_view s, EncodeSet set) {
    std::string out;
    appendEncoded(out, s, set);
    return out;
}

int hexValue(char c) {
    if (isDigit(c))
        return c - '0';
    c = toLower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A % not followed by two hex digits is copied unchanged, so "%zz" and a trailing "%4" survive
// while "%41" becomes "A".
std::string percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// --- hosts ---------------------------------------------------------------

bool isForbiddenHostByte(unsigned char c) {
    // These bytes may not appear in any host. isForbiddenDomainByte adds the other C0 controls,
    // '%' and DEL for the domains of special schemes.
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' ||
           c == ':' || c == '<' || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' ||
           c == ']' || c == '^' || c == '|';
}

bool isForbiddenDomainByte(unsigned char c) {
    // '%' is refused because domains are checked after percent-decoding: "%2541" decodes to "%41"
    // and is rejected.
    return isForbiddenHostByte(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// One part of a dotted IPv4 address: decimal, 0x-hex or 0-octal.
std::optional<std::uint64_t> parseIPv4Number(std::string_view s) {
    // Example: "0x7f" is 127, "010" is 8, "08" fails because 8 is not an octal digit, and a lone
    // "0x" is 0.
    if (s.empty())
        return std::nullopt;
    int radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        radix = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        radix = 8;
        s.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : s) {
        int d = hexValue(c);
        if (d < 0 || d >= radix)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        // Clamping to one past the 32-bit range stops long inputs from wrapping the 64-bit value,
        // and they still fail the caller's limit check.
        if (value > 0xFFFFFFFFull)
            value = 0x100000000ull;  // too big; kept above the limit
    }
    return value;
}

// Example: "a.b." gives {a, b} with the one trailing empty label dropped, and "" gives {""}, so
// callers can always take back().
std::vector<std::string_view> splitDots(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto dot = host.find('.', start);
        parts.push_back(host.substr(start, dot - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (parts.size() > 1 && parts.back().empty())
        parts.pop_back();
    return parts;
}

// A host whose last label is a number is an IPv4 address (or an error).
bool endsInANumber(std::string_view host) {
    auto last = splitDots(host).back();
    if (last.empty())
        return false;
    bool allDigits = true;
    for (char c : last)
        allDigits = allDigits && isDigit(c);
    return allDigits || parseIPv4Number(last).has_value();
}

std::string parseIPv4(std::string_view host) {
    auto parts = splitDots(host);
    if (parts.size() > 4)
        throw UrlParseError("invalid IPv4 address");
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parseIPv4Number(part);
        if (!n)
            throw UrlParseError("invalid IPv4 address");
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            throw UrlParseError("invalid IPv4 address");
    }
    // The last number fills every byte the others leave free, so with n numbers it must be below
    // 2^(8·(5−n)), e.g. below 2^24 for two. "127.1" puts 127 in the top byte and 1 below it, which
    // is written out as 127.0.0.1.
    std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit)
        throw UrlParseError("invalid IPv4 address");
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) +
           "." + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// "[0:0::1]" -> "[::1]": lower-case hex, longest zero run compressed.
std::string parseIPv6(std::string_view inside) {
    // inet_pton validates the text and produces 16 bytes. The text is rebuilt from those bytes, so
    // equal addresses print the same way.
    std::string text(inside);
    std::array<unsigned char, 16> bytes{};
    if (text.empty() || inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) {
        throw UrlParseError("invalid IPv6 address");
    }
    std::array<unsigned, 8> pieces{};
    for (int i = 0; i < 8; ++i)
        pieces[i] = bytes[2 * i] << 8 | bytes[2 * i + 1];
    // Only a run of at least two zero pieces is compressed (bestLen starts at 1 and must be
    // exceeded), and the first of equally long runs wins. Example: 1:0:0:2:0:0:0:3 prints as
    // [1:0:0:2::3].
    int bestStart = -1, bestLen = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && pieces[j] == 0)
            ++j;
        if (j - i > bestLen) {
            bestStart = i;
            bestLen = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            // The preceding piece already wrote its ':', so one more makes "::"; at the start both
            // are needed. A run that reaches the last piece ends the output with "::", as in
            // [1::].
            out += i == 0 ? "::" : ":";
            i += bestLen - 1;
            continue;
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, "%x", pieces[i]);
        out += buf;
        if (i != 7)
            out += ':';
    }
    return out + "]";
}

std::string parseHost(std::string_view raw, std::string_view scheme) {
    // Bracketed hosts are IPv6 literals for every scheme.
    if (!raw.empty() && raw.front() == '[') {
        if (raw.back() != ']')
            throw UrlParseError("invalid IPv6 address");
        return parseIPv6(raw.substr(1, raw.size() - 2));
    }
    if (!isSpecialScheme(scheme)) {
        // Hosts of other schemes (zorvik://) are opaque: case and escapes kept.
        for (char c : raw) {
            if (isForbiddenHostByte(static_cast<unsigned char>(c))) {
                throw UrlParseError("invalid domain character");
            }
        }
        // Only controls and non-ASCII bytes are escaped here; case and existing %XX sequences are
        // kept.
        return encoded(raw, EncodeSet::C0Control);
    }
    // The host is decoded first so that escaped forbidden bytes are caught too, and "%41" ends up
    // as "a" after lower-casing.
    std::string domain = percentDecode(raw);
    if (domain.empty()) {
        if (scheme == "file")
            return domain;
        throw UrlParseError("empty host");
    }
    for (char c : domain) {
        if (isForbiddenDomainByte(static_cast<unsigned char>(c))) {
            throw UrlParseError("invalid domain character");
        }
    }
    // International names are kept as UTF-8; the browser converts them.
    domain = lowerAscii(domain);
    // A name whose last label is a number is treated wholly as IPv4, so "foo.1" throws because
    // "foo" is not a number.
    if (endsInANumber(domain))
        return parseIPv4(domain);
    return domain;
}

// --- paths ---------------------------------------------------------------

bool isSingleDot(std::string_view s) {
    // "%2E" and "%2e" also count as dots, so escaped dot segments are resolved rather than kept.
    return s == "." || lowerAscii(s) == "%2e";
}

bool isDoubleDot(std::string_view s) {
    auto l = lowerAscii(s);
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Resolves "." and ".." and escapes each segment. `path` starts with "/".
std::string normalisePath(std::string_view path) {
    // Example: "/a/./b/../c" gives "/a/c". A final "." or ".." leaves an empty last segment, so
    // "/a/b/.." becomes "/a/". A ".." at the root pops nothing.
    std::vector<std::string> out;
    std::size_t start = 1;
    while (true) {
        auto slash = path.find('/', start);
        bool last = slash == std::string_view::npos;
        std::string_view seg = path.substr(start, slash - start);
        if (isDoubleDot(seg)) {
            if (!out.empty())
                out.pop_back();
            if (last)
                out.emplace_back();
        } else if (isSingleDot(seg)) {
            if (last)
                out.emplace_back();
        } else {
            // Empty segments from "//" are kept, so "/a//b" stays as written.
            out.push_back(encoded(seg, EncodeSet::Path));
        }
        if (last)
            break;
        start = slash + 1;
    }
    std::string result;
    for (const auto& seg : out) {
        result += '/';
        result += seg;
    }
    return result.empty() ? "/" : result;
}

}  // namespace

// parseUrl compares the scheme here only after lower-casing it.
bool isSpecialScheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

Url parseUrl(std::string_view text) {
    // Surrounding spaces and controls are dropped, and tabs and line breaks inside
    // are ignored, as browsers do with pasted links.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    std::string input;
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r')
            input += c;
    }

    Url url;
    std::size_t colon = 0;
    // The scheme must start with a letter and end at a ':'. Inputs such as "/x" or "example.com/x"
    // fail because there is no base to resolve them against.
    if (input.empty() || !isAlpha(input[0]))
        throw UrlParseError("relative URL without a base");
    while (colon < input.size() &&
           (isAlpha(input[colon]) || isDigit(input[colon]) || input[colon] == '+' ||
            input[colon] == '-' || input[colon] == '.')) {
        ++colon;
    }
    if (colon >= input.size() || input[colon] != ':') {
        throw UrlParseError("relative URL without a base");
    }
    url.scheme = lowerAscii(std::string_view(input).substr(0, colon));
    const bool special = isSpecialScheme(url.scheme);
    std::string rest = input.substr(colon + 1);
    if (special) {
        // The swap only covers the text up to the first '?' or '#', so "http:\\h\p?a\b" reads as
        // host h, path /p and query a\b.
        for (char& c : rest) {
            if (c == '?' || c == '#')
                break;
            if (c == '\\')
                c = '/';
        }
    }

    // Fragment and query come off the end first: they may hold any character.
    if (auto hash = rest.find('#'); hash != std::string::npos) {
        url.fragment = encoded(std::string_view(rest).substr(hash + 1), EncodeSet::Fragment);
        rest.resize(hash);
    }
    if (auto q = rest.find('?'); q != std::string::npos) {
        url.query = encoded(std::string_view(rest).substr(q + 1),
                            special ? EncodeSet::SpecialQuery : EncodeSet::Query);
        rest.resize(q);
    }

    std::string_view remaining = rest;
    bool authority = false;
    // For special schemes other than file, every leading slash is dropped and a host is always
    // read. file, like the other schemes, needs "//" for an authority.
    if (special && url.scheme != "file") {
        // "http:example.com" and "http:///example.com" name the host all the same.
        while (!remaining.empty() && remaining.front() == '/')
            remaining.remove_prefix(1);
        authority = true;
    } else if (remaining.substr(0, 2) == "//") {
        remaining.remove_prefix(2);
        authority = true;
    }

    if (url.scheme == "file") {
        // file URLs always print with "//", even without a host: "file:/x" has an empty host and
        // path "/x".
        url.hasAuthority = true;  // "file:/x" is "file:///x"
    }
    if (authority) {
        url.hasAuthority = true;
        // The authority ends at the first '/', because '?' and '#' have already been removed.
        auto end = remaining.find('/');
        std::string_view auth = remaining.substr(0, end);
        remaining = end == std::string_view::npos ? std::string_view{} : remaining.substr(end);

        std::string_view hostPort = auth;
        bool hasCredentials = false;
        // The split is at the last '@', so an '@' in the password stays in it and is escaped:
        // "u:p@ss@h" has password "p%40ss".
        if (auto at = auth.rfind('@'); at != std::string_view::npos) {
            hasCredentials = true;
            std::string_view userinfo = auth.substr(0, at);
            hostPort = auth.substr(at + 1);
            auto sep = userinfo.find(':');
            url.username = encoded(userinfo.substr(0, sep), EncodeSet::Userinfo);
            if (sep != std::string_view::npos) {
                url.password = encoded(userinfo.substr(sep + 1), EncodeSet::Userinfo);
            }
        }

        std::string_view rawHost = hostPort;
        std::optional<std::string_view> rawPort;
        // Inside brackets ':' belongs to the address, so the port is only looked for after ']'.
        if (!hostPort.empty() && hostPort.front() == '[') {
            auto close = hostPort.find(']');
            if (close == std::string_view::npos)
                throw UrlParseError("invalid IPv6 address");
            rawHost = hostPort.substr(0, close + 1);
            std::string_view after = hostPort.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':')
                    throw UrlParseError("invalid domain character");
                rawPort = after.substr(1);
            }
        } else if (auto c = hostPort.find(':'); c != std::string_view::npos) {
            rawHost = hostPort.substr(0, c);
            rawPort = hostPort.substr(c + 1);
        }

        // An empty port ("h:") is ignored. The value is checked against 65535 after each digit, so
        // a long digit string fails instead of overflowing.
        if (rawPort && !rawPort->empty()) {
            std::uint32_t value = 0;
            for (char c : *rawPort) {
                if (!isDigit(c))
                    throw UrlParseError("invalid port number");
                value = value * 10 + static_cast<std::uint32_t>(c - '0');
                if (value > 65535)
                    throw UrlParseError("invalid port number");
            }
            // Non-special schemes have no default (nullopt), which never equals a value, so their
            // ports are always kept.
            if (defaultPort(url.scheme) != value)
                url.port = static_cast<std::uint16_t>(value);
        }
        if (rawHost.empty() && (hasCredentials || (rawPort && !rawPort->empty()))) {
            throw UrlParseError("empty host");
        }
        url.host = parseHost(rawHost, url.scheme);
    }

    if (remaining.empty()) {
        url.path = special ? "/" : "";
    } else if (remaining.front() == '/' || special) {
        std::string p =
            remaining.front() == '/' ? std::string(remaining) : "/" + std::string(remaining);
        url.path = normalisePath(p);
    } else {
        // "mailto:someone@example.org": an opaque path, kept as written.
        url.path = encoded(remaining, EncodeSet::C0Control);
    }
    return url;
}

// The parts are written in order: scheme, authority, path, query, fragment. They were stored
// already escaped, so nothing is encoded here. Example of the "/." guard: "zz:/.//a" has path
// "//a" and no authority, and prints back as "zz:/.//a".
std::string Url::toString() const {
    std::string out = scheme + ":";
    if (hasAuthority) {
        out += "//";
        // A password without a username prints as ":pw@".
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty())
                out += ":" + password;
            out += "@";
        }
        out += host;
        if (port)
            out += ":" + std::to_string(*port);
    } else if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
        // Without this the first segment would read back as a host.
        out += "/.";
    }
    out += path;
    if (query)
        out += "?" + *query;
    if (fragment)
        out += "#" + *fragment;
    return out;
}

}  // namespace zorvik::host
