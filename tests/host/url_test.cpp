/*
 * Tests parseUrl and Url::toString. Parsing splits a URL into its scheme, optional authority
 * parts, path, query and fragment, and toString writes them back in a normalised form. For web
 * schemes, hosts are lower-cased, default ports dropped, dot segments resolved, backslashes read
 * as slashes, numeric hosts made canonical and a root path added. Other schemes keep the host's
 * case and may have an empty path. Failures throw UrlParseError with a short fixed reason.
 */
#include "host/url.h"

#include <gtest/gtest.h>

namespace zorvik::host {
namespace {

// input is the text parsed; normalised is the exact toString output expected.
struct NormalCase {
    const char* input;
    const char* normalised;
};

// Some traces. :80 on http and :443 on https are dropped, but 8443 stays. %2e%2E counts as "..",
// so the climbs end at "/". Surrounding whitespace is trimmed and an inner space becomes %20.
// 0x7f.1 is read as hex 127 followed by a last part that fills the remaining three bytes, giving
// 127.0.0.1.
TEST(Url, NormalisesWhatItParses) {
    const NormalCase cases[] = {
        {"HTTPS://Example.COM", "https://example.com/"},
        {"http://example.com:80/a/./b/../c", "http://example.com/a/c"},
        {"https://example.com/a/%2e%2E/../x/..", "https://example.com/"},
        {"https://example.com:443?q", "https://example.com/?q"},
        {"https://example.com:8443/x", "https://example.com:8443/x"},
        {"  https://example.com/a b\n", "https://example.com/a%20b"},
        {"https://example.com/pay?sum=1&to=a=b#top", "https://example.com/pay?sum=1&to=a=b#top"},
        {"http:\\\\example.com\\x\\y", "http://example.com/x/y"},
        {"https://user:pw@Host.example/", "https://user:pw@host.example/"},
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://[0:0::1]:8080/", "http://[::1]:8080/"},
        {"https://пример.рф/путь", "https://пример.рф/%D0%BF%D1%83%D1%82%D1%8C"},
        // Other schemes keep the host's case and an empty path.
        {"zorvik://oauth/return?code=A&state=B", "zorvik://oauth/return?code=A&state=B"},
        {"Zorvik://OAuth", "zorvik://OAuth"},
        {"zorvik://", "zorvik://"},
        {"mailto:someone@example.org", "mailto:someone@example.org"},
        {"file:///tmp/a", "file:///tmp/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Url url = parseUrl(c.input);
        EXPECT_EQ(url.toString(), c.normalised);
        // The normalised text is a fixed point.
        EXPECT_EQ(parseUrl(url.toString()).toString(), c.normalised);
    }
}

// The query and fragment are stored without their ? and #. query and port are optional and simply
// absent when the URL lacks them. A web URL with no path gets "/", but a custom scheme keeps an
// empty host and path.
TEST(Url, SplitsTheParts) {
    Url url = parseUrl("zorvik://oauth/return?x=1#frag");
    EXPECT_EQ(url.scheme, "zorvik");
    EXPECT_TRUE(url.hasAuthority);
    EXPECT_EQ(url.host, "oauth");
    EXPECT_EQ(url.path, "/return");
    EXPECT_EQ(url.query, "x=1");
    EXPECT_EQ(url.fragment, "frag");
    EXPECT_FALSE(url.port);

    Url bare = parseUrl("zorvik://");
    EXPECT_EQ(bare.host, "");
    EXPECT_EQ(bare.path, "");
    EXPECT_FALSE(bare.query);

    Url web = parseUrl("https://a.example:8080");
    EXPECT_EQ(web.port, 8080);
    EXPECT_EQ(web.path, "/");
}

struct BadCase {
    const char* input;
    const char* error;
};

// Reasons are compared exactly. No scheme, or a leading digit, makes a relative URL. Nothing
// between the authority start and the port or path is an empty host, for custom schemes too. Ports
// above 65535 or with a non-digit fail. A space, even percent-encoded, or "<" is refused in a
// host. Brackets need a full IPv6 address, and a dotted numeric part over 255 is an invalid IPv4
// address.
TEST(Url, RejectsWithAReason) {
    const BadCase cases[] = {
        {"", "relative URL without a base"},
        {"not a url", "relative URL without a base"},
        {"/just/a/path", "relative URL without a base"},
        {"1http://example.com", "relative URL without a base"},
        {"https://", "empty host"},
        {"https://user@/x", "empty host"},
        {"zorvik://:80", "empty host"},
        {"https://example.com:99999/", "invalid port number"},
        {"https://example.com:8o/", "invalid port number"},
        {"https://exa mple.com/", "invalid domain character"},
        {"https://exa%20mple.com/", "invalid domain character"},
        {"zorvik://o auth/return", "invalid domain character"},
        {"zorvik://a<b", "invalid domain character"},
        {"https://[::1/", "invalid IPv6 address"},
        {"https://[12345::]/", "invalid IPv6 address"},
        {"https://256.1.1.1/", "invalid IPv4 address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        try {
            parseUrl(c.input);
            ADD_FAILURE() << "parsed";
        } catch (const UrlParseError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

}  // namespace
}  // namespace zorvik::host
