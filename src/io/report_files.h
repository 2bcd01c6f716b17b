// A built report as a file: one XLSX sheet per section with the report's header lines, or
// a CSV of its sections; saved like every produced file.
#pragma once

#include <string>

#include "insights/business_report.h"

namespace zorvik::io {

struct ReportFile {
    std::string bytes;
    std::string ext;  // "xlsx" or "csv"
    std::string mime;
};

ReportFile reportXlsx(const insights::BusinessReport& report);
ReportFile reportCsv(const insights::BusinessReport& report);

// A section's file name in a multi-section CSV: lower case, unsafe characters and runs of
// spaces or underscores made one hyphen, at most 64 characters.
std::string reportSectionFileName(std::string_view text, std::string_view fallback);

}  // namespace zorvik::io
