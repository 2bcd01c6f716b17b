/*
 * Tests lookupByInn against a local HTTP server that records the path and Authorization header of
 * each request and replies through whatever handler the current test installs. LookupFixture
 * points a fresh config at that server, with a token and timeouts, and describe flattens each
 * result to one string such as "error/rate_limited retry 30", so every check is a single string
 * comparison. The cases cover how status codes and JSON bodies map to outcomes, cleanup of the
 * INN, redirects, timeouts, cancellation, oversized bodies, which base URLs may carry the token,
 * and keeping the token out of the log. A last test pins the user-facing text for every outcome.
 */
#include "ledger/register_lookup.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/log.h"
#include "support/test_support.h"

namespace zorvik::ledger {
namespace {

using namespace std::chrono_literals;

// A stand-in for the cloud service on 127.0.0.1, on a free port, answering with whatever
// the test sets and recording the requests it got.
class FakeRegister {
  public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // The route matches every path, so requests to unexpected paths are recorded too. The handler
    // is copied under the lock and called outside it, so a handler that sleeps for 1500 ms never
    // blocks paths() or answer() on the test thread.
    FakeRegister() {
        server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            Handler h;
            {
                std::lock_guard lock(mutex_);
                paths_.push_back(req.path);
                authorizations_.push_back(req.get_header_value("Authorization"));
                h = handler_;
            }
            // When no handler is set, nothing is written to the response.
            if (h) {
                h(req, res);
            }
        });
        // The port is bound on loopback before the listener thread starts, so base() is valid as
        // soon as the constructor returns, and two servers can coexist, as in the network-failure
        // test.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits until listen_after_bind is really serving, so a lookup made right after
        // construction cannot race the listener thread.
        while (!server_.is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    // stop has to come first, because listen_after_bind only returns once the server is stopped.
    // Without it, join would wait forever. Destroying a server is also how a test obtains a port
    // with nothing listening on it.
    ~FakeRegister() {
        server_.stop();
        thread_.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Status, body and headers are moved into the handler by value, so it outlives the arguments.
    // Replacing the handler between lookups is how one server can serve a whole table of cases.
    void answer(int status, std::string body,
                std::vector<std::pair<std::string, std::string>> headers = {}) {
        std::lock_guard lock(mutex_);
        handler_ = [status, body = std::move(body), headers = std::move(headers)](
                       const httplib::Request&, httplib::Response& res) {
            res.status = status;
            for (const auto& [k, v] : headers) {
                res.set_header(k, v);
            }
            // The content type is always JSON, even for the HTML and empty bodies, so the outcome
            // of those cases can depend only on how the body parses.
            res.set_content(body, "application/json");
        };
    }
    void handle(Handler h) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(h);
    }

    // Both getters return copies, so the caller can inspect them without holding the lock while
    // the server thread may still append.
    std::vector<std::string> paths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    std::vector<std::string> authorizations() {
        std::lock_guard lock(mutex_);
        return authorizations_;
    }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    // handler_, paths_ and authorizations_ are shared between the test thread and the server
    // thread, and every access to them is made under mutex_.
    Handler handler_;
    std::vector<std::string> paths_;
    std::vector<std::string> authorizations_;
};

struct LookupFixture : ::testing::Test {
    FakeRegister server;

    // Each call builds a new config from the running server, so a test can change its own copy
    // without affecting lookup().
    RegisterLookupConfig config() {
        RegisterLookupConfig c;
        c.apiBase = server.base();
        c.accessToken = "secret-access-token";
        // These timeouts leave room for ordinary local replies. Tests that need a timeout lower
        // totalTimeout on their own copy instead.
        c.connectTimeout = 2000ms;
        c.totalTimeout = 3000ms;
        return c;
    }

    RegisterLookupResult lookup(std::string_view inn = "7707083893") {
        return lookupByInn(config(), inn);
    }
};

// Example: outcome Failed with error RateLimited and retryAfterSec 30 becomes "error/rate_limited
// retry 30". An Ok result with neither field set is just "ok".
std::string describe(const RegisterLookupResult& r) {
    std::string s(registerLookupOutcomeName(r.outcome));
    if (r.error) {
        s += "/" + std::string(registerLookupErrorName(*r.error));
    }
    if (r.retryAfterSec) {
        s += " retry " + std::to_string(*r.retryAfterSec);
    }
    return s;
}

// Besides mapping the company fields, this test shows that the unknown "extra" object is ignored,
// that the path is built from the INN, and that the token goes out as a Bearer header.
TEST_F(LookupFixture, OkAnswerGivesTheCompanyAndSendsTheBearerToken) {
    server.answer(200, R"({"status":"ok","cached_at":1717000000000,"company":{
        "shortName":"ПАО Сбербанк","legalName":"ПУБЛИЧНОЕ АКЦИОНЕРНОЕ ОБЩЕСТВО «СБЕРБАНК РОССИИ»",
        "ogrn":"1027700132195","kpp":"773601001","address":"г. Москва, ул. Вавилова, д. 19",
        "director":"Греф Герман Оскарович","status":"active","extra":{"ignored":true}}})");
    auto r = lookup();
    ASSERT_EQ(describe(r), "ok");
    ASSERT_TRUE(r.company);
    EXPECT_EQ(r.cachedAt, 1717000000000);
    EXPECT_EQ(r.company->shortName, "ПАО Сбербанк");
    EXPECT_EQ(r.company->ogrn, "1027700132195");
    // kpp is compared as an optional that holds a value, because this field keeps an explicit null
    // apart from an absent key.
    EXPECT_EQ(r.company->kpp, std::optional<std::string>("773601001"));
    EXPECT_EQ(r.company->director, "Греф Герман Оскарович");
    EXPECT_EQ(r.company->status, "active");
    EXPECT_EQ(server.paths(), (std::vector<std::string>{"/v1/egrul/by-inn/7707083893"}));
    EXPECT_EQ(server.authorizations(), (std::vector<std::string>{"Bearer secret-access-token"}));
}

// " 77-07 083 893 " loses its spaces and dashes and becomes "7707083893". The base with a trailing
// slash still yields a single slash before "v1".
TEST_F(LookupFixture, InnIsReducedToDigitsAndTheBaseLosesItsTrailingSlash) {
    server.answer(200, R"({"status":"not_found"})");
    auto c = config();
    c.apiBase += "/";
    EXPECT_EQ(describe(lookupByInn(c, " 77-07 083 893 ")), "not_found");
    EXPECT_EQ(server.paths(), (std::vector<std::string>{"/v1/egrul/by-inn/7707083893"}));
}

// Neither the empty string nor text without ASCII digits leaves anything to send, and the empty
// paths() shows that no request was made.
TEST_F(LookupFixture, NoDigitsMeansInvalidInnWithoutARequest) {
    EXPECT_EQ(describe(lookup("")), "invalid_inn");
    EXPECT_EQ(describe(lookup("ИНН не знаю")), "invalid_inn");
    EXPECT_TRUE(server.paths().empty());
}

// The table shows the mapping rules. egrul_error maps to auth only for code "auth", and to network
// for any other code or none. "ok" without a company object, an unknown status, a non-object body
// or a non-JSON body all give unknown. 401 and 403 give auth whatever the body. 429 gives
// rate_limited, with Retry-After kept only when it is a non-negative integer, surrounding spaces
// allowed. 503 gives unavailable. Any other non-200 code, including 204, gives unknown.
TEST_F(LookupFixture, EveryAnswerMapsToItsResult) {
    struct Case {
        int status;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string expected;
    };
    const std::vector<Case> cases{
        {200, R"({"status":"not_found"})", {}, "not_found"},
        {200, R"({"status":"invalid_inn"})", {}, "invalid_inn"},
        {200, R"({"status":"egrul_error","code":"auth"})", {}, "error/auth"},
        {200, R"({"status":"egrul_error","code":"timeout"})", {}, "error/network"},
        {200, R"({"status":"egrul_error"})", {}, "error/network"},
        {200, R"({"status":"ok"})", {}, "error/unknown"},
        {200, R"({"status":"ok","company":"ПАО"})", {}, "error/unknown"},
        {200, R"({"status":"maintenance"})", {}, "error/unknown"},
        {200, R"({"company":{}})", {}, "error/unknown"},
        {200, R"(["status","ok"])", {}, "error/unknown"},
        {200, "<html>502 Bad Gateway</html>", {}, "error/unknown"},
        {200, "", {}, "error/unknown"},
        {401, R"({"error":"token_expired"})", {}, "error/auth"},
        {403, R"({"status":"ok","company":{}})", {}, "error/auth"},
        {429, "{}", {{"Retry-After", "30"}}, "error/rate_limited retry 30"},
        {429, "{}", {{"Retry-After", " 0 "}}, "error/rate_limited retry 0"},
        {429, "{}", {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}}, "error/rate_limited"},
        {429, "{}", {{"Retry-After", "-5"}}, "error/rate_limited"},
        {429, "{}", {{"Retry-After", "1.5"}}, "error/rate_limited"},
        {429, "{}", {}, "error/rate_limited"},
        {503, R"({"status":"ok","company":{}})", {}, "unavailable"},
        {500, R"({"status":"ok","company":{}})", {}, "error/unknown"},
        {404, "{}", {}, "error/unknown"},
        {502, "{}", {}, "error/unknown"},
        {204, "", {}, "error/unknown"},
    };
    for (const auto& c : cases) {
        server.answer(c.status, c.body, c.headers);
        // Adding status and body to the failure message identifies which row failed.
        EXPECT_EQ(describe(lookup()), c.expected) << c.status << " " << c.body;
    }
}

// Here cached_at as a string reads as 0, and the numeric shortName reads as absent. A status of
// "closed" also comes back empty, while "active" in the first test is kept.
TEST_F(LookupFixture, CompanyFieldsOfOtherTypesReadAsAbsent) {
    server.answer(200, R"({"status":"ok","cached_at":"yesterday","company":{
        "shortName":42,"legalName":"ООО «Ромашка»","kpp":null,"status":"closed"}})");
    auto r = lookup();
    ASSERT_EQ(describe(r), "ok");
    EXPECT_EQ(r.cachedAt, 0);
    EXPECT_EQ(r.company->shortName, std::nullopt);
    EXPECT_EQ(r.company->legalName, "ООО «Ромашка»");
    // Null is told apart from absent: it clears the KPP field.
    ASSERT_TRUE(r.company->kpp.has_value());
    EXPECT_EQ(*r.company->kpp, std::nullopt);
    EXPECT_EQ(r.company->status, std::nullopt);

    // A fractional cached_at is truncated: 1717000000000.9 gives 1717000000000. An empty company
    // object leaves kpp without a value, unlike the explicit null above.
    server.answer(200, R"({"status":"ok","cached_at":1717000000000.9,"company":{}})");
    r = lookup();
    EXPECT_EQ(r.cachedAt, 1717000000000);
    EXPECT_FALSE(r.company->kpp.has_value());
}

// The first response is a 302 to /elsewhere, whose body would have parsed as "ok". Getting
// error/unknown with followed still 0 shows that the client stops at the redirect.
TEST_F(LookupFixture, RedirectsAreNotFollowed) {
    int followed = 0;
    server.handle([&followed](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/elsewhere") {
            ++followed;
            res.set_content(R"({"status":"ok","company":{}})", "application/json");
            return;
        }
        res.set_redirect("/elsewhere", 302);
    });
    EXPECT_EQ(describe(lookup()), "error/unknown");
    EXPECT_EQ(followed, 0);
}

// The inner block destroys `gone`, so `closed` points at a port with nothing listening. The second
// half has the handler sleep 1500 ms against a totalTimeout of 200 ms.
TEST_F(LookupFixture, NetworkFailuresAndTimeOutsAreNetworkErrors) {
    auto closed = config();
    {
        FakeRegister gone;
        closed.apiBase = gone.base();
    }
    EXPECT_EQ(describe(lookupByInn(closed, "7707083893")), "error/network");

    server.handle([](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(1500ms);
        res.set_content(R"({"status":"not_found"})", "application/json");
    });
    auto hurried = config();
    hurried.totalTimeout = 200ms;
    EXPECT_EQ(describe(lookupByInn(hurried, "7707083893")), "error/network");
}

// The flag is set after 100 ms, while the handler sleeps 1500 ms. The config holds only a pointer,
// so `cancel` must outlive the lookup call, which it does here.
TEST_F(LookupFixture, ACancelledRequestEndsAsANetworkError) {
    server.handle([](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(1500ms);
        res.set_content(R"({"status":"not_found"})", "application/json");
    });
    std::atomic<bool> cancel{false};
    auto c = config();
    c.cancel = &cancel;
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(100ms);
        cancel = true;
    });
    auto r = lookupByInn(c, "7707083893");
    canceller.join();
    // Left to finish, the request would have ended as "not_found".
    EXPECT_EQ(describe(r), "error/network");
}

// 3 << 20 is 3,145,728 'x' bytes inside an otherwise valid "ok" body. Rejecting it shows that
// size, not syntax, is the reason.
TEST_F(LookupFixture, OversizedAnswerIsUnreadable) {
    std::string huge =
        R"({"status":"ok","company":{"note":")" + std::string(3 << 20, 'x') + R"("}})";
    server.answer(200, huge);
    EXPECT_EQ(describe(lookup()), "error/unknown");
}

// The bases cover plain HTTP to a public name, plain HTTP to a private address, a non-HTTP scheme,
// embedded credentials, an unparsable string, an empty string, a query string, and a hostname that
// only begins with the loopback address. Each one is expected to give error/unknown.
TEST_F(LookupFixture, TokenMayOnlyTravelOverHttpsOrToLoopback) {
    for (std::string base : {"http://example.com", "http://10.0.0.1:8080", "ftp://127.0.0.1",
                             "http://user:pw@127.0.0.1", "not a url", "",
                             "http://127.0.0.1/api?x=1", "http://127.0.0.1.evil.example"}) {
        auto c = config();
        c.apiBase = base;
        EXPECT_EQ(describe(lookupByInn(c, "7707083893")), "error/unknown") << base;
    }
    // A token that would end the header line is never sent; neither is an empty one.
    auto c = config();
    c.accessToken = "abc\r\nX-Injected: 1";
    // A token containing CR LF, and an empty token, both give auth. The empty paths() below shows
    // that neither was sent.
    EXPECT_EQ(describe(lookupByInn(c, "7707083893")), "error/auth");
    c.accessToken = "";
    EXPECT_EQ(describe(lookupByInn(c, "7707083893")), "error/auth");
    EXPECT_TRUE(server.paths().empty());

    // "localhost" and the rest of 127/8 are loopback too.
    server.answer(200, R"({"status":"not_found"})");
    c = config();
    c.apiBase = "http://localhost:" + server.base().substr(server.base().rfind(':') + 1);
    EXPECT_EQ(describe(lookupByInn(c, "7707083893")), "not_found");
}

// Logs go to a temporary directory. Three failing lookups run: a 401, a 500 and an insecure base.
// After the flush, the log must mention the lookup but must not contain the token string.
TEST_F(LookupFixture, TheTokenNeverReachesTheLog) {
    test::TempDir logs;
    host::initLogging(logs.path(), false);
    server.answer(401, R"({"error":"token_expired"})");
    lookup();
    server.answer(500, "{}");
    lookup();
    auto insecure = config();
    insecure.apiBase = "http://example.com";
    lookupByInn(insecure, "7707083893");
    host::flushLog();
    std::string log = test::readFile(logs.path() / host::kLogFileName);
    EXPECT_NE(log.find("register lookup"), std::string::npos);
    EXPECT_EQ(log.find("secret-access-token"), std::string::npos) << log;
}

// An Ok result has no message. Every other outcome, and each error of a Failed result, has fixed
// text. The ok-hint warns only for a company whose status is "reorganizing" and returns nothing
// for "active".
TEST(RegisterLookupMessages, EachResultHasItsText) {
    auto failedWith = [](RegisterLookupError e) {
        RegisterLookupResult r;
        r.outcome = RegisterLookupOutcome::Failed;
        r.error = e;
        return r;
    };
    auto outcomeOf = [](RegisterLookupOutcome o) {
        RegisterLookupResult r;
        r.outcome = o;
        return r;
    };
    EXPECT_EQ(registerLookupMessage(outcomeOf(RegisterLookupOutcome::Ok)), std::nullopt);
    EXPECT_EQ(registerLookupMessage(outcomeOf(RegisterLookupOutcome::NotFound)),
              "ИНН не найден в ЕГРЮЛ — заполните вручную");
    EXPECT_EQ(registerLookupMessage(outcomeOf(RegisterLookupOutcome::InvalidInn)),
              "Невалидный ИНН (контрольная сумма)");
    EXPECT_EQ(registerLookupMessage(outcomeOf(RegisterLookupOutcome::Unavailable)),
              "Сервис ЕГРЮЛ временно недоступен — заполните вручную");
    EXPECT_EQ(registerLookupMessage(failedWith(RegisterLookupError::Auth)),
              "Нет авторизации — переподключите zorvik облако");
    EXPECT_EQ(registerLookupMessage(failedWith(RegisterLookupError::RateLimited)),
              "Слишком много запросов — попробуйте позже");
    EXPECT_EQ(registerLookupMessage(failedWith(RegisterLookupError::Network)),
              "Сеть недоступна — проверьте подключение");
    EXPECT_EQ(registerLookupMessage(failedWith(RegisterLookupError::Unknown)),
              "Не удалось получить данные ЕГРЮЛ");

    RegisterCompany company;
    company.status = "reorganizing";
    const std::string warning = "⚠️";
    EXPECT_EQ(
        registerLookupOkHint(company),
        "Найдено в ЕГРЮЛ · " + warning + " в стадии реорганизации. Проверьте перед сохранением.");
    company.status = "active";
    EXPECT_EQ(registerLookupOkHint(company), std::nullopt);
}

}  // namespace
}  // namespace zorvik::ledger
