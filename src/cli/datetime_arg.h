// Date and time arguments of zorvik-cli: "ДД.ММ.ГГГГ ЧЧ:ММ", "ДД.ММ.ГГГГ" or ISO 8601,
// read in local time (TZ is honoured) unless the ISO text carries an offset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorvik::cli {

ZORVIK_DEFINE_ERROR(DateTimeArgError, Error);

// Epoch milliseconds of the text. Accepted: "14.12.2026 09:30", "14.12.2026",
// "2026-12-14", "2026-12-14T09:30", "2026-12-14 09:30:15", with an optional "Z" or
// "+03:00" offset on the ISO forms. A date alone is its local midnight. Anything else
// (or an impossible date such as 31.02.2026) fails with DateTimeArgError.
std::int64_t parseDateTimeArg(std::string_view text);

// An end of a range: a bare date covers that whole local day (its last millisecond, found
// through the calendar so that a DST change on that day is honoured); anything else is
// read as parseDateTimeArg reads it.
std::int64_t parseEndDateTimeArg(std::string_view text);

// "ДД.ММ.ГГГГ ЧЧ:ММ" in local time.
std::string formatDateTimeLocal(std::int64_t epochMs);

}  // namespace zorvik::cli
