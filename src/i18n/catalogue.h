// The translation catalogues: the files embedded at build time, the registry of areas
// with one loader per language, and the Translator that looks keys up in them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "i18n/translator.h"

namespace zorvik::i18n {

ZORVIK_DEFINE_ERROR(UnknownNamespaceError, Error);
ZORVIK_DEFINE_ERROR(UnknownLocaleError, Error);
ZORVIK_DEFINE_ERROR(CatalogueFormatError, Error);

// Key → text. Keys are flat: dots are part of the key, never a path.
using Catalogue = std::map<std::string, std::string, std::less<>>;

// One catalogue file as compiled into the program: resources/i18n/{language}/{area}.json,
// or resources/i18n/{language}/core/{topic}.json with area "core".
struct EmbeddedCatalogueFile {
    std::string_view language;  // "ru", "en"
    std::string_view area;      // "core", "summary", …
    std::string_view path;      // relative to resources/i18n, for messages
    std::string_view text;      // the file's bytes
};
const std::vector<EmbeddedCatalogueFile>& embeddedCatalogueFiles();

// Parses one catalogue file: a flat JSON object of texts. Throws CatalogueFormatError for
// anything else, a key given twice included, so that no text is dropped silently.
Catalogue parseCatalogue(std::string_view json, std::string_view origin);

using AreaLoader = std::function<Catalogue()>;
struct AreaRegistration {
    std::string_view area;
    AreaLoader ru;  // empty: the area has no catalogue in that language
    AreaLoader en;
};
// The ten areas of the interface, each with its loaders over the embedded files. The
// core catalogue is not an area: it is always loaded with its language.
const std::vector<AreaRegistration>& namespacesRegistry();

// The area's catalogue in `language`: empty when the area has no file in that language
// (the Russian fallback then serves). Throws UnknownNamespaceError for an area missing
// from the registry.
Catalogue loadArea(Language language, std::string_view area);

// The language of a registry code; throws UnknownLocaleError for any other code.
Language ensureLanguage(std::string_view code);

// Core and every area of the language merged into one map. Throws CatalogueFormatError
// when two files define the same key.
Catalogue loadLanguage(Language language);

// Lookups over one Russian and one English catalogue; the process-wide facility is one
// instance over the embedded files, tests build their own.
class Translator {
  public:
    Translator(Catalogue ru, Catalogue en);

    std::string translate(Language lang, std::string_view key, const Args& args) const;
    bool has(Language lang, std::string_view key) const;
    const Catalogue& catalogue(Language lang) const;

  private:
    const std::string* find(Language lang, std::string_view key) const;

    Catalogue ru_;
    Catalogue en_;
};

// The embedded catalogues, parsed at the first call.
const Translator& processTranslator();

// Replaces every {{name}} (spaces inside the braces allowed) whose name is among `args`;
// other placeholders stay as written.
std::string interpolate(std::string_view text, const Args& args, Language lang);

}  // namespace zorvik::i18n
