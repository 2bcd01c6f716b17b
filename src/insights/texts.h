// The texts of the period selector and the summary come from the translation catalogue
// (resources/i18n/{ru,en}/summary.json, the chip labels in operations.json); these names
// keep the insights code short.
#pragma once

#include <string>
#include <string_view>

#include "i18n/translator.h"

namespace zorvik::insights {

using Lang = i18n::Language;
using TextArgs = i18n::Args;

// The text of `key` in `lang` with {{name}} placeholders filled; a "count" argument picks
// the plural form.
inline std::string text(Lang lang, std::string_view key, const TextArgs& args = {}) {
    return i18n::t(lang, key, args);
}

}  // namespace zorvik::insights
