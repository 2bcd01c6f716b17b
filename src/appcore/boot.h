// The shell's boot without a window: open the store, check the schema, find the book
// to open (or decide that onboarding runs), bootstrap the installation. It runs on the
// background worker; the window only shows the status it ends in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/local_kv.h"
#include "db/store.h"
#include "i18n/translator.h"

namespace zorvik::appcore {

enum class BootStatus { Loading, Onboarding, Ready, Error };

std::string_view bootStatusName(BootStatus status);  // "loading", "onboarding", …

enum class CriticalKind { SchemaBehind, SchemaAhead, OpenFailed, RenderCrash };

struct CriticalFailure {
    CriticalKind kind = CriticalKind::OpenFailed;
    std::int64_t stored = 0;    // schema cases
    std::int64_t expected = 0;  // schema cases
    std::string code;           // other failures: the error code
    std::string databasePath;   // other failures
};

struct BootInput {
    // Opens (or returns the already open) store; throws what opening throws.
    std::function<std::shared_ptr<db::Store>()> openStore;
    db::LocalKeyValueStore* local = nullptr;
    std::string databasePath;
    // The system's preferred languages, most preferred first: a first start opens in the
    // first of them the program speaks.
    std::vector<std::string> preferredLanguages;
};

struct BootResult {
    BootStatus status = BootStatus::Loading;
    std::shared_ptr<db::Store> store;  // set for onboarding and ready
    std::string bookId;                // ready
    i18n::Language language = i18n::Language::Ru;
    std::optional<CriticalFailure> failure;  // error
    std::string failureLog;                  // what the log records for an error
};

BootResult runBoot(const BootInput& input);

// The error code the critical screen shows for a failure other than the schema's: the
// error's own code, else the first "SQLITE_…" name in its message, else its name, else
// "UNKNOWN".
std::string bootErrorCode(const std::exception_ptr& error);

// The program's web site, named by the critical screens.
inline constexpr std::string_view kWebSite = "https://zorvik.app";

struct CriticalTexts {
    std::string eyebrow;
    std::string title;
    std::string message;
    std::string detail;  // "schema 31 / 32", "{code} · {path}", or where the crash is logged
    std::string button;
};

CriticalTexts criticalTexts(const CriticalFailure& failure);

}  // namespace zorvik::appcore
