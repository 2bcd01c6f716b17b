// The host's three "open" commands: a web link in the browser, a file or folder
// in the file manager, the log folder. Each starts a separate process and
// returns without waiting for it.
#pragma once

#include <string>

#include "base/error.h"

namespace zorvik::host {

// The message is the text the application layer shows ("invalid url: …").
ZORVIK_DEFINE_ERROR(HostCommandError, Error);

// The program that opens links and paths: $ZORVIK_OPENER when set, else xdg-open.
std::string openerProgram();

// Only http and https links are opened. The normalised URL reaches the handler as
// one argument.
void openExternalUrl(const std::string& url);

// Opens an existing file or folder (as an absolute path, so that it can never
// read as an option of the handler).
void openPath(const std::string& path);

// Creates the log folder if needed and opens it.
void openLogsFolder();

}  // namespace zorvik::host
