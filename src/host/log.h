// The host log: zorvik.log in the log directory (Info and above, rotating at
// 5 MiB) and standard output. Every message passes through URL redaction, so a
// token carried in a link's query or fragment never reaches a log.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zorvik::host {

// Levels of the logging service offered to the application layer.
enum class LogLevel : int { Trace = 1, Debug = 2, Info = 3, Warn = 4, Error = 5 };

inline constexpr std::size_t kLogFileCap = 5 * 1024 * 1024;
inline constexpr const char* kLogFileName = "zorvik.log";

// Creates the log directory if needed. Safe to call again (replaces the sinks).
void initLogging(const std::filesystem::path& logDir, bool toStdout);

void log(LogLevel level, std::string_view message);
inline void logInfo(std::string_view m) { log(LogLevel::Info, m); }
inline void logWarn(std::string_view m) { log(LogLevel::Warn, m); }
inline void logError(std::string_view m) { log(LogLevel::Error, m); }
inline void logDebug(std::string_view m) { log(LogLevel::Debug, m); }

// Pushes buffered lines to the file (tests read the log right after writing).
void flushLog();

// "zorvik://oauth/return?code=1#x" -> "zorvik://oauth/return".
std::string redactUrl(std::string_view url);
// Applies redactUrl to every "scheme://…" token in free text.
std::string redactUrlsInText(std::string_view text);

}  // namespace zorvik::host
