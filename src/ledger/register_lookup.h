// The company-register lookup: a counterparty's legal details fetched by INN from the
// state register of legal entities through the cloud service. Every failure is a
// result, never an exception, and the typed fields stay as they are.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvik::ledger {

// The register's record of one company or sole proprietor.
struct RegisterCompany {
    std::optional<std::string> shortName;
    std::optional<std::string> legalName;
    std::optional<std::string> ogrn;
    // Absent when the answer has no `kpp` key; present but null when the register says
    // there is none (a sole proprietor), which clears the field.
    std::optional<std::optional<std::string>> kpp;
    std::optional<std::string> address;
    std::optional<std::string> director;
    // "active", "liquidated" or "reorganizing"; any other value reads as none.
    std::optional<std::string> status;
};

enum class RegisterLookupOutcome { Ok, NotFound, InvalidInn, Unavailable, Failed };

enum class RegisterLookupError { Auth, RateLimited, Network, Unknown };

struct RegisterLookupResult {
    RegisterLookupOutcome outcome = RegisterLookupOutcome::Failed;
    std::optional<RegisterCompany> company;     // with Ok
    std::int64_t cachedAt = 0;                  // with Ok: when the service fetched it (ms)
    std::optional<RegisterLookupError> error;   // with Failed
    std::optional<std::int64_t> retryAfterSec;  // with RateLimited, when the service says
};

// "ok", "not_found", "invalid_inn", "unavailable", "error".
std::string_view registerLookupOutcomeName(RegisterLookupOutcome outcome);
// "auth", "rate_limited", "network", "unknown".
std::string_view registerLookupErrorName(RegisterLookupError error);

struct RegisterLookupConfig {
    // The cloud API base URL (a trailing "/" is ignored). https, or http to a loopback
    // address only: the bearer token must never cross a network in clear text.
    std::string apiBase;
    // The session's access token; sent as a bearer token and never logged.
    std::string accessToken;
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds totalTimeout{20'000};
    // Set from another thread to abandon a request in flight (it ends as "network").
    const std::atomic<bool>* cancel = nullptr;
};

// GET {apiBase}/v1/egrul/by-inn/{digits of inn}. An INN without digits is "invalid_inn"
// at once, with no request.
RegisterLookupResult lookupByInn(const RegisterLookupConfig& config, std::string_view inn);

// How a result is told to the user (the drawer's hint or banner); nothing for `ok`,
// whose hint depends on the company (registerLookupOkHint).
std::optional<std::string> registerLookupMessage(const RegisterLookupResult& result);
// The hint for a company that is liquidated or reorganising ("Найдено в ЕГРЮЛ", a
// warning sign, its state, "Проверьте перед сохранением."); nothing for an active one.
std::optional<std::string> registerLookupOkHint(const RegisterCompany& company);

}  // namespace zorvik::ledger
