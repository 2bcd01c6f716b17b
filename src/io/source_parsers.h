// Parsers of known exports (other finance applications, the program's spreadsheet
// template, bank statements): each detects its files from the name and the first bytes,
// and turns a file into ready import rows with the accounts, categories and counterparties
// it names. The registry picks the parser that fits a file best.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "db/query.h"
#include "db/write_context.h"
#include "io/import_batch.h"

namespace zorvik::io {

// A file that is not the parser's format; the message says why.
ZORVIK_DEFINE_ERROR(ParserFormatError, Error);

struct ParserHints {
    std::string currency = "RUB";  // the book's first account's currency
};

struct SuggestedAccount {
    std::string name;
    std::string currency;
    std::optional<std::string> kind;
};

struct SuggestedCategory {
    std::string name;
    std::optional<std::string> parentName;
    std::vector<std::string> path;  // when deeper than parent + name
    std::string kind;               // "income" or "expense"
};

struct ParserResult {
    std::string source;
    std::string sourceLabel;
    // In file order; a transfer is one row with its two sides.
    std::vector<ImportRow> rows;
    std::vector<std::string> warnings;
    std::vector<SuggestedAccount> suggestedAccounts;
    std::vector<SuggestedCategory> suggestedCategories;
    std::vector<std::string> suggestedCounterparties;
};

struct SourceParser {
    std::string source;
    std::string sourceLabel;
    // File name and the first bytes → confidence 0…1 (0: not this format).
    std::function<double(std::string_view fileName, std::string_view firstBytes)> detect;
    std::function<ParserResult(std::string_view bytes, std::string_view fileName,
                               const ParserHints& hints)>
        parse;
};

// The six application parsers in registry order, then the bank presets.
const std::vector<SourceParser>& allParsers();
// The six application ids in registry order.
const std::vector<std::string>& knownSources();
const SourceParser* findParser(std::string_view source);

struct DetectedSource {
    std::string source;
    std::string sourceLabel;
    double confidence = 0;
};
// What detection looks at: the first bytes of a workbook as they are, else the decoded
// text of a file's head.
inline constexpr std::size_t kDetectionBytes = 4096;
std::string detectionHead(std::string_view bytes);
// A detected source above this is offered (the wizard) or taken (the command line) as a
// preset without mapping.
inline constexpr double kPresetConfidence = 0.85;

// The highest positive confidence; ties go to the earlier parser.
std::optional<DetectedSource> detectBestSource(std::string_view fileName,
                                               std::string_view firstBytes);

// A parser's result as an import plan: accounts by (name, currency) with the suggested
// kind, categories and counterparties as the rows name them.
ImportPlan planParserImport(const db::Db& db, const db::WriteContext& ctx,
                            const std::string& bookId, const ParserResult& result,
                            const std::string& fileName);

// The registry parsers are built from these (one file per source).
SourceParser zenmoneyParser();
SourceParser coinkeeperParser();
SourceParser onemoneyParser();
SourceParser elbaParser();
SourceParser alzexParser();
SourceParser spreadsheetTemplateParser();
std::vector<SourceParser> bankPresetParsers();

}  // namespace zorvik::io
