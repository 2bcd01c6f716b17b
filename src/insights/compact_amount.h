// Short amounts for tight places (the donut's centre, calendar cells, chart axes), in the
// interface language: "80 тыс", "1,5 млн" in Russian, "80K", "1.5M" in English.
#pragma once

#include <cstdint>
#include <string>

#include "insights/texts.h"

namespace zorvik::insights {

// Whole units of `minor` (halves away from zero), without a sign: below a thousand the
// integer ("950"); from a thousand the thousands, from a million the millions — below ten
// with one decimal unless it is 0 ("2,5 тыс", "1 млн", "1.5M"), from ten on to the nearest
// integer ("80 тыс", "80K", "60 млн").
std::string compactAmount(Lang lang, std::int64_t minor);

}  // namespace zorvik::insights
