/*
 * Fetches a counterparty's register record by INN from the cloud service with libcurl and turns
 * every outcome, including transport failures, into a RegisterLookupResult. lookupByInn checks the
 * INN digits, the base URL and the token before any network work, then runs one GET. The body goes
 * into a size-capped Transfer buffer, and a progress callback polls the caller's cancel flag.
 * Transport errors travel as NetworkError from performTransfer to the single catch in lookupByInn.
 * The HTTP status then picks an outcome, and only a 2xx body is parsed by resultFromBody; the
 * message functions turn results into user texts.
 */
#include "ledger/register_lookup.h"

#include <curl/curl.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "base/error.h"
#include "base/json.h"
#include "host/log.h"
#include "host/url.h"
#include "ledger/legal_ids.h"

namespace zorvik::ledger {
namespace {

// A register record is a few hundred bytes; anything far larger is not an answer.
constexpr std::size_t kMaxBodyBytes = 1 << 20;

// Builds a Failed result carrying the error kind; company, cachedAt and retryAfterSec keep their
// defaults.
RegisterLookupResult failed(RegisterLookupError error) {
    RegisterLookupResult r;
    r.outcome = RegisterLookupOutcome::Failed;
    r.error = error;
    return r;
}

// Builds a result with only the outcome set. It serves the outcomes that carry no error and is the
// starting point of an Ok result.
RegisterLookupResult outcome(RegisterLookupOutcome o) {
    RegisterLookupResult r;
    r.outcome = o;
    return r;
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]") {
        return true;
    }
    // The parser gives IPv4 hosts in dotted form; the whole 127/8 block is loopback.
    return host.rfind("127.", 0) == 0 && host.find_first_not_of("0123456789.") == std::string::npos;
}

// The request URL, or nothing when the base may not carry a bearer token: only https,
// or plain http to this machine, and no credentials, query or fragment of its own.
std::optional<std::string> requestUrl(std::string_view apiBase, const std::string& innDigits) {
    std::string base(apiBase);
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    host::Url url;
    // A base the parser rejects takes the same refusal path as an insecure one.
    try {
        url = host::parseUrl(base);
    } catch (const host::UrlParseError&) {
        return std::nullopt;
    }
    bool secure = url.scheme == "https";
    bool loopback = url.scheme == "http" && isLoopbackHost(url.host);
    // Refused when the base is neither https nor loopback http, when it holds a user or password,
    // or when it has a query or fragment, which would swallow the appended path.
    if ((!secure && !loopback) || !url.username.empty() || !url.password.empty() || url.query ||
        url.fragment) {
        return std::nullopt;
    }
    // The INN is digits only by now, so it needs no percent-encoding.
    return base + "/v1/egrul/by-inn/" + innDigits;
}

// std::call_once runs curl_global_init exactly once per process, however many threads start a
// lookup at the same time.
void ensureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Per-request state the two callbacks share through their user pointers: the growing body, whether
// the size cap cut it off, and the caller's cancel flag, which may be null.
struct Transfer {
    std::string body;
    bool tooLarge = false;
    const std::atomic<bool>* cancel = nullptr;
};

// libcurl write callback. The cap is checked before appending, so a body that would pass 1 MiB is
// dropped mid-way, and tooLarge lets lookupByInn report Unknown instead of Network.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->body.size() + n > kMaxBodyBytes) {
        t->tooLarge = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    t->body.append(data, n);
    return n;
}

// libcurl progress callback, called only because NOPROGRESS is set to 0. A nonzero return aborts
// the transfer, which performTransfer turns into a NetworkError; a null cancel pointer never
// aborts.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    return t->cancel != nullptr && t->cancel->load() ? 1 : 0;
}

// These deleters let unique_ptr free the easy handle and the header list on every return of
// lookupByInn, the early ones included.
struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// A non-negative integer number of seconds, as the header must be to count.
std::optional<std::int64_t> parseRetryAfter(std::string_view value) {
    // Surrounding whitespace is trimmed first, so " 120 " gives 120. An HTTP-date value or a sign
    // fails the digit test and yields nothing.
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) {
        value.remove_prefix(1);
    }
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) {
        value.remove_suffix(1);
    }
    // At most 18 digits keep n * 10 + 9 inside int64, since 10^18 − 1 is below the maximum of
    // about 9.22e18.
    if (value.empty() || value.size() > 18) {
        return std::nullopt;
    }
    std::int64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

// A missing key and a non-string value both read as absent; a number where a string belongs is
// dropped, not converted.
std::optional<std::string> stringField(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

RegisterCompany companyFromJson(const Json& c) {
    RegisterCompany company;
    company.shortName = stringField(c, "shortName");
    company.legalName = stringField(c, "legalName");
    company.ogrn = stringField(c, "ogrn");
    // kpp keeps three states. A missing key leaves the outer optional empty, and null stores an
    // engaged outer around an empty inner. A string stores the value, and any other type is
    // treated like a missing key.
    if (auto it = c.find("kpp"); it != c.end()) {
        if (it->is_null()) {
            company.kpp = std::optional<std::string>{};
        } else if (it->is_string()) {
            company.kpp = it->get<std::string>();
        }
    }
    company.address = stringField(c, "address");
    company.director = stringField(c, "director");
    // Only the three known statuses are kept; any other string leaves status empty, which
    // registerLookupOkHint treats like an active company.
    auto status = stringField(c, "status");
    if (status && (*status == "active" || *status == "liquidated" || *status == "reorganizing")) {
        company.status = status;
    }
    return company;
}

// A missing or non-numeric cached_at reads as 0, and so does a value outside int64. A fractional
// number is truncated, so 1700000000000.9 becomes 1700000000000.
std::int64_t cachedAtOf(const Json& body) {
    auto it = body.find("cached_at");
    if (it == body.end() || !it->is_number()) {
        return 0;
    }
    if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    if (it->is_number_unsigned()) {
        auto v = it->get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? 0
                   : static_cast<std::int64_t>(v);
    }
    double d = it->get<double>();
    // The bound stays under the int64 maximum, so the cast below never gets an out-of-range
    // double.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) {
        return 0;
    }
    return static_cast<std::int64_t>(d);
}

RegisterLookupResult resultFromBody(const std::string& text) {
    // Parsing with exceptions off yields a discarded value on malformed text, so bad JSON becomes
    // Unknown rather than an exception.
    Json body = Json::parse(text, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        return failed(RegisterLookupError::Unknown);
    }
    auto status = stringField(body, "status");
    if (!status) {
        return failed(RegisterLookupError::Unknown);
    }
    // An ok answer without a company object counts as malformed, not as NotFound.
    if (*status == "ok") {
        auto it = body.find("company");
        if (it == body.end() || !it->is_object()) {
            return failed(RegisterLookupError::Unknown);
        }
        RegisterLookupResult r = outcome(RegisterLookupOutcome::Ok);
        r.company = companyFromJson(*it);
        r.cachedAt = cachedAtOf(body);
        return r;
    }
    if (*status == "not_found") {
        return outcome(RegisterLookupOutcome::NotFound);
    }
    if (*status == "invalid_inn") {
        return outcome(RegisterLookupOutcome::InvalidInn);
    }
    // The result is Auth only when code is exactly "auth"; a missing code compares unequal through
    // the optional and falls to Network.
    if (*status == "egrul_error") {
        return failed(stringField(body, "code") == "auth" ? RegisterLookupError::Auth
                                                          : RegisterLookupError::Network);
    }
    return failed(RegisterLookupError::Unknown);
}

// A request that got no complete answer is a NetworkError: the type by which the rest of
// the program tells a lost connection from every other failure.
void performTransfer(CURL* h) {
    // Every non-OK code lands here: the onBody cap, a cancel from onProgress, and the configured
    // timeouts. The message is libcurl's text for the code.
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        throw NetworkError(curl_easy_strerror(code));
    }
}

void logFailure(const std::string& url, const std::string& what) {
    // The token travels only in the Authorization header, never in the URL, so logging the
    // redacted URL does not carry it.
    host::logWarn("[zorvik-cloud] register lookup " + host::redactUrl(url) + ": " + what);
}

}  // namespace

// The trailing return covers values outside the enumerators. Failed is named "error".
std::string_view registerLookupOutcomeName(RegisterLookupOutcome o) {
    switch (o) {
        case RegisterLookupOutcome::Ok:
            return "ok";
        case RegisterLookupOutcome::NotFound:
            return "not_found";
        case RegisterLookupOutcome::InvalidInn:
            return "invalid_inn";
        case RegisterLookupOutcome::Unavailable:
            return "unavailable";
        case RegisterLookupOutcome::Failed:
            return "error";
    }
    return "error";
}

// The trailing return covers values outside the enumerators.
std::string_view registerLookupErrorName(RegisterLookupError e) {
    switch (e) {
        case RegisterLookupError::Auth:
            return "auth";
        case RegisterLookupError::RateLimited:
            return "rate_limited";
        case RegisterLookupError::Network:
            return "network";
        case RegisterLookupError::Unknown:
            return "unknown";
    }
    return "unknown";
}

RegisterLookupResult lookupByInn(const RegisterLookupConfig& config, std::string_view inn) {
    // Only an empty digit string is caught here, with no request. Any other check of the INN is
    // left to the service, whose invalid_inn answer maps to InvalidInn.
    const std::string digits = digitsOnly(inn);
    if (digits.empty()) {
        return outcome(RegisterLookupOutcome::InvalidInn);
    }
    // The URL is checked before the token, so a refused base reports Unknown even when the token
    // is also empty.
    auto url = requestUrl(config.apiBase, digits);
    if (!url) {
        host::logWarn(
            "[zorvik-cloud] register lookup refused: the API base is not https "
            "(plain http is allowed to loopback only): " +
            host::redactUrl(config.apiBase));
        return failed(RegisterLookupError::Unknown);
    }

    // An empty token gives Auth without a request, the same kind a 401 would give.
    if (config.accessToken.empty()) {
        return failed(RegisterLookupError::Auth);
    }
    for (char c : config.accessToken) {
        // A control character would end the header line and start another one.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            host::logWarn("[zorvik-cloud] register lookup refused: malformed access token");
            return failed(RegisterLookupError::Auth);
        }
    }

    // Curl is touched only after all input checks pass, so a refused lookup does no network work.
    ensureCurlInitialised();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        return failed(RegisterLookupError::Network);
    }
    Transfer transfer;
    transfer.cancel = config.cancel;
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    // curl_slist_append returns the list head, which is the old head once the list is non-empty.
    // Releasing first stops reset from freeing the list it is being given. On a failed append that
    // header is left out and the list built so far stays.
    auto addHeader = [&headers](const std::string& line) {
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (next != nullptr) {
            headers.release();
            headers.reset(next);
        }
    };
    addHeader("Authorization: Bearer " + config.accessToken);
    addHeader("Accept: application/json");

    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url->c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    // The header list must outlive the transfer; its unique_ptr lives until the function returns.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // This limits the transfer to the two schemes requestUrl accepts.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https,http");
    // A redirect could carry the bearer token elsewhere; the service never sends one.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Loopback hosts bypass any configured proxy, so a local http base is reached directly.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters when lookups run
    // on worker threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Both timeouts are cast from milliseconds to long; hitting either ends the transfer as
    // Network.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(config.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(config.totalTimeout.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    // The xferinfo callback runs only with NOPROGRESS off; without this line the cancel flag would
    // never be polled.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    try {
        performTransfer(h);
    } catch (const NetworkError& e) {
        // tooLarge tells the size cut-off apart from real transport failures.
        if (transfer.tooLarge) {
            logFailure(*url, "answer too large");
            return failed(RegisterLookupError::Unknown);
        }
        logFailure(*url, e.what());
        return failed(RegisterLookupError::Network);
    }
    long status = 0;
    // The status is checked in this order: 401/403, 429, 503, then any other non-2xx code, and
    // only then is the body parsed.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status == 401 || status == 403) {
        logFailure(*url, "HTTP " + std::to_string(status));
        return failed(RegisterLookupError::Auth);
    }
    if (status == 429) {
        RegisterLookupResult r = failed(RegisterLookupError::RateLimited);
        curl_header* header = nullptr;
        // This asks for the first Retry-After header of the last request (-1). A missing or
        // unparsable header leaves retryAfterSec empty.
        if (curl_easy_header(h, "Retry-After", 0, CURLH_HEADER, -1, &header) == CURLHE_OK &&
            header != nullptr && header->value != nullptr) {
            r.retryAfterSec = parseRetryAfter(header->value);
        }
        logFailure(*url, "HTTP 429");
        return r;
    }
    if (status == 503) {
        logFailure(*url, "HTTP 503");
        return outcome(RegisterLookupOutcome::Unavailable);
    }
    // Redirect codes land here too, since redirects are not followed.
    if (status < 200 || status > 299) {
        logFailure(*url, "HTTP " + std::to_string(status));
        return failed(RegisterLookupError::Unknown);
    }
    // A 2xx body can still yield Failed, from bad JSON or egrul_error, and that case is logged
    // with its error name.
    RegisterLookupResult r = resultFromBody(transfer.body);
    if (r.outcome == RegisterLookupOutcome::Failed) {
        logFailure(*url, "answer " + std::string(registerLookupErrorName(*r.error)));
    }
    return r;
}

// A Failed result picks its message by error kind, and Unknown shares the generic last text.
std::optional<std::string> registerLookupMessage(const RegisterLookupResult& result) {
    switch (result.outcome) {
        case RegisterLookupOutcome::Ok:
            return std::nullopt;
        case RegisterLookupOutcome::NotFound:
            return "ИНН не найден в ЕГРЮЛ — заполните вручную";
        case RegisterLookupOutcome::InvalidInn:
            return "Невалидный ИНН (контрольная сумма)";
        case RegisterLookupOutcome::Unavailable:
            return "Сервис ЕГРЮЛ временно недоступен — заполните вручную";
        case RegisterLookupOutcome::Failed:
            break;
    }
    // value_or makes a Failed result with no error read as Unknown.
    switch (result.error.value_or(RegisterLookupError::Unknown)) {
        case RegisterLookupError::Auth:
            return "Нет авторизации — переподключите zorvik облако";
        case RegisterLookupError::RateLimited:
            return "Слишком много запросов — попробуйте позже";
        case RegisterLookupError::Network:
            return "Сеть недоступна — проверьте подключение";
        case RegisterLookupError::Unknown:
            break;
    }
    return "Не удалось получить данные ЕГРЮЛ";
}

// Only "liquidated" and "reorganizing" produce a hint; "active", an absent status or any other
// value gives nothing.
std::optional<std::string> registerLookupOkHint(const RegisterCompany& company) {
    std::string state;
    if (company.status == "liquidated") {
        state = "ликвидирована";
    } else if (company.status == "reorganizing") {
        state = "в стадии реорганизации";
    } else {
        return std::nullopt;
    }
    const std::string warning = "⚠️";
    return "Найдено в ЕГРЮЛ · " + warning + " " + state + ". Проверьте перед сохранением.";
}

}  // namespace zorvik::ledger
