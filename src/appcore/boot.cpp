#include "appcore/boot.h"

#include <regex>

#include "base/error.h"
#include "db/device.h"
#include "db/interface_prefs.h"
#include "db/schema_version.h"
#include "db/store.h"
#include "ledger/book.h"

namespace zorvik::appcore {

std::string_view bootStatusName(BootStatus status) {
    switch (status) {
        case BootStatus::Loading:
            return "loading";
        case BootStatus::Onboarding:
            return "onboarding";
        case BootStatus::Ready:
            return "ready";
        case BootStatus::Error:
            return "error";
    }
    return "loading";
}

std::string bootErrorCode(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        if (e.code() && !e.code()->empty()) {
            return *e.code();
        }
        static const std::regex sqlite("SQLITE_[A-Z_]+");
        std::cmatch match;
        const char* message = e.what();
        if (std::regex_search(message, match, sqlite)) {
            return match.str();
        }
        return e.name();
    } catch (const std::exception& e) {
        static const std::regex sqlite("SQLITE_[A-Z_]+");
        std::cmatch match;
        if (std::regex_search(e.what(), match, sqlite)) {
            return match.str();
        }
        return "UNKNOWN";
    } catch (...) {
        return "UNKNOWN";
    }
}

BootResult runBoot(const BootInput& input) {
    BootResult result;
    // 2–3. The store, with the schema check made right after the load.
    try {
        result.store = input.openStore();
    } catch (const db::SchemaAheadError& e) {
        result.status = BootStatus::Error;
        result.failure = CriticalFailure{CriticalKind::SchemaAhead, e.stored(), e.expected()};
        result.failureLog = e.what();
        return result;
    } catch (const db::SchemaBehindError& e) {
        result.status = BootStatus::Error;
        result.failure = CriticalFailure{CriticalKind::SchemaBehind, e.stored(), e.expected()};
        result.failureLog = e.what();
        return result;
    } catch (const std::exception& e) {
        result.status = BootStatus::Error;
        result.failure =
            CriticalFailure{CriticalKind::OpenFailed, 0, 0, bootErrorCode(std::current_exception()),
                            input.databasePath};
        result.failureLog = db::describeFailure(std::current_exception());
        return result;
    }
    const db::Db& db = result.store->db();
    try {
        // The interface language is settled as soon as the store is open, so the first
        // run is already drawn in it and the starter book is named in it; a first start
        // takes the system's language and keeps it in both stores.
        result.language =
            input.local ? db::settleLanguage(*result.store, *input.local, input.preferredLanguages)
                        : db::loadStoredLanguage(*result.store)
                              .value_or(db::detectLanguage(input.preferredLanguages));
        // 4. No book and no current book: the first run.
        if (ledger::listActiveBooks(db).empty() && !ledger::getCurrentBookId(db)) {
            result.status = BootStatus::Onboarding;
            return result;
        }
        // 6–7. This installation's device row, the seed currencies, the starter book when
        // every book is archived, and the book to open.
        db::upsertDeviceRow(db, result.store->deviceId(), result.store->now());
        auto ctx = result.store->ctx();
        auto startup = ledger::chooseStartupBook(db, ctx, i18n::languageCode(result.language));
        if (!startup) {
            result.status = BootStatus::Onboarding;
            return result;
        }
        result.bookId = startup->bookId;
        result.status = BootStatus::Ready;
    } catch (const std::exception& e) {
        result.status = BootStatus::Error;
        result.failure =
            CriticalFailure{CriticalKind::OpenFailed, 0, 0, bootErrorCode(std::current_exception()),
                            input.databasePath};
        result.failureLog = db::describeFailure(std::current_exception());
    }
    return result;
}

CriticalTexts criticalTexts(const CriticalFailure& failure) {
    CriticalTexts texts;
    texts.eyebrow = i18n::t("shell.critical.eyebrow");
    texts.button = i18n::t("shell.critical.retry");
    const std::string site(kWebSite);
    switch (failure.kind) {
        case CriticalKind::SchemaBehind:
            texts.title = i18n::t("shell.critical.behind.title");
            texts.message = i18n::t("shell.critical.behind.message") + site;
            break;
        case CriticalKind::SchemaAhead:
            texts.title = i18n::t("shell.critical.ahead.title");
            texts.message = i18n::t("shell.critical.ahead.message");
            break;
        case CriticalKind::OpenFailed:
            texts.title = i18n::t("shell.critical.open.title");
            texts.message = i18n::t("shell.critical.open.message");
            break;
        case CriticalKind::RenderCrash:
            texts.title = i18n::t("shell.critical.crash.title");
            texts.message = i18n::t("shell.critical.crash.message") + site;
            texts.button = i18n::t("shell.critical.restart");
            break;
    }
    if (failure.kind == CriticalKind::SchemaBehind || failure.kind == CriticalKind::SchemaAhead) {
        texts.detail =
            "schema " + std::to_string(failure.stored) + " / " + std::to_string(failure.expected);
    } else if (failure.kind == CriticalKind::OpenFailed) {
        texts.detail = failure.code + " · " + failure.databasePath;
    } else {
        // The exception's class name means nothing to the person at the screen; it is
        // written to the log with its message, and the screen says where to find it.
        texts.detail = i18n::t("shell.critical.crash.detail");
    }
    return texts;
}

}  // namespace zorvik::appcore
