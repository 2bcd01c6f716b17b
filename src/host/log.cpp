#include "host/log.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <cctype>
#include <mutex>

namespace zorvik::host {
namespace {

std::mutex gLoggerMutex;
std::shared_ptr<spdlog::logger> gLogger;

spdlog::level::level_enum toSpd(LogLevel level) {
    switch (level) {
        case LogLevel::Trace: return spdlog::level::trace;
        case LogLevel::Debug: return spdlog::level::debug;
        case LogLevel::Info: return spdlog::level::info;
        case LogLevel::Warn: return spdlog::level::warn;
        case LogLevel::Error: return spdlog::level::err;
    }
    // Reached only for a value outside the listed enumerators, such as a cast integer, which then
    // logs at info.
    return spdlog::level::info;
}

std::shared_ptr<spdlog::logger> logger() {
    std::lock_guard lock(gLoggerMutex);
    if (!gLogger) {
        // Before initLogging (tools, tests): warnings and errors to standard error only.
        auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        gLogger = std::make_shared<spdlog::logger>("zorvik", sink);
        gLogger->set_level(spdlog::level::warn);
        gLogger->set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%l] %v");
    }
    // The caller gets its own shared_ptr copy, so the logger stays alive for it even if
    // initLogging swaps gLogger in the meantime.
    return gLogger;
}

bool isSchemeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool isTokenEnd(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '\'' || c == '"' || c == '<' ||
           c == '>';
}

}  // namespace

void initLogging(const std::filesystem::path& logDir, bool toStdout) {
    std::filesystem::create_directories(logDir);
    std::vector<spdlog::sink_ptr> sinks;
    // Rotates when the file reaches kLogFileCap and keeps 3 rotated files besides the current one.
    sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        (logDir / kLogFileName).string(), kLogFileCap, 3));
    if (toStdout) {
        sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    }
    auto created = std::make_shared<spdlog::logger>("zorvik", sinks.begin(), sinks.end());
    created->set_level(spdlog::level::info);
    created->set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%l] %v");
    // Flushing at info, which is also the logger's level, writes every logged line to the file at
    // once.
    created->flush_on(spdlog::level::info);
    // The new logger is fully built before the lock is taken, and only the swap is locked. If
    // create_directories throws, the previous logger stays in place.
    std::lock_guard lock(gLoggerMutex);
    gLogger = std::move(created);
}

void log(LogLevel level, std::string_view message) {
    logger()->log(toSpd(level), "{}", redactUrlsInText(message));
}

void flushLog() { logger()->flush(); }

std::string redactUrl(std::string_view url) {
    // Cuts at the first '?' or '#'. If neither is present, find_first_of returns npos and the
    // whole string is kept.
    auto cut = url.find_first_of("?#");
    return std::string(url.substr(0, cut));
}

std::string redactUrlsInText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto sep = text.find("://", pos);
        if (sep == std::string_view::npos) {
            break;
        }
        std::size_t start = sep;
        // The walk back stops at pos, so a scheme never reaches into text that was already copied.
        while (start > pos && isSchemeChar(text[start - 1])) {
            --start;
        }
        // A quote or bracket ends a link, except inside its query or fragment: a token
        // may hold one, so from '?' or '#' on only whitespace ends what is cut away.
        std::size_t end = sep + 3;
        bool inSecretPart = false;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) {
            if (text[end] == '?' || text[end] == '#') {
                inSecretPart = true;
            } else if (!inSecretPart && isTokenEnd(text[end])) {
                break;
            }
            ++end;
        }
        out.append(text.substr(pos, start - pos));
        // If no scheme characters come before "://", the span is copied without redaction.
        if (start == sep) {
            out.append(text.substr(start, end - start));  // no scheme before "://"
        } else {
            out.append(redactUrl(text.substr(start, end - start)));
        }
        // end lies at least past "://", so every pass of the loop makes progress.
        pos = end;
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace zorvik::host
