// The registry of source parsers, detection, and a parser's result as an import plan.
#include "io/source_parsers.h"

#include "io/import_table.h"

namespace zorvik::io {

// Built once on first call: six application and template parsers, then every bank preset. Order
// matters because detectBestSource keeps the earlier parser on equal confidence and findParser
// returns the first matching source.
const std::vector<SourceParser>& allParsers() {
    static const std::vector<SourceParser> list = [] {
        std::vector<SourceParser> l{zenmoneyParser(), coinkeeperParser(),
                                    onemoneyParser(), elbaParser(),
                                    alzexParser(),    spreadsheetTemplateParser()};
        for (auto& p : bankPresetParsers()) {
            l.push_back(std::move(p));
        }
        return l;
    }();
    return list;
}

// A fixed list of six source ids kept apart from allParsers; bank presets are not in it.
const std::vector<std::string>& knownSources() {
    static const std::vector<std::string> ids{"zenmoney", "coinkeeper", "onemoney",
                                              "elba",     "alzex",      "spreadsheet-template"};
    return ids;
}

const SourceParser* findParser(std::string_view source) {
    for (const auto& p : allParsers()) {
        if (p.source == source) {
            // The pointer stays valid for the program's life, since the list is a function-local
            // static.
            return &p;
        }
    }
    return nullptr;
}

// A ZIP head is returned as raw bytes so binary signatures survive; otherwise decodeHead turns up
// to kDetectionBytes into text.
std::string detectionHead(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, kDetectionBytes);
    if (looksLikeZip(head)) {
        return std::string(head);
    }
    return decodeHead(bytes, kDetectionBytes);
}

std::optional<DetectedSource> detectBestSource(std::string_view fileName,
                                               std::string_view firstBytes) {
    std::optional<DetectedSource> best;
    bool bankStatement = false;
    for (const auto& p : allParsers()) {
        double confidence = 0;
        try {
            // A detector that throws counts as zero confidence.
            confidence = p.detect(fileName, firstBytes);
        } catch (const std::exception&) {
            confidence = 0;  // detection never fails a pick
        }
        // Any bank parser above 0.85 marks the file as a bank statement.
        if (p.source.starts_with("bank-") && confidence > 0.85) {
            bankStatement = true;
        }
        if (confidence > 0 && (!best || confidence > best->confidence)) {
            best = DetectedSource{p.source, p.sourceLabel, confidence};
        }
    }
    // A statement's headers outweigh an application's name in the file name.
    if (bankStatement && best && !best->source.starts_with("bank-")) {
        // The winning non-bank parser is replaced by the best-scoring bank parser, found by a
        // second pass over the bank detectors.
        std::optional<DetectedSource> bank;
        for (const auto& p : allParsers()) {
            if (!p.source.starts_with("bank-")) {
                continue;
            }
            const double c = p.detect(fileName, firstBytes);
            if (c > 0 && (!bank || c > bank->confidence)) {
                bank = DetectedSource{p.source, p.sourceLabel, c};
            }
        }
        best = bank;
    }
    return best;
}

ImportPlan planParserImport(const db::Db& db, const db::WriteContext& ctx,
                            const std::string& bookId, const ParserResult& result,
                            const std::string& fileName) {
    PlanOptions options;
    options.bookId = bookId;
    options.source = result.source;
    options.fileName = fileName;
    std::vector<ImportRow> rows = result.rows;
    // A suggested account's kind goes to every row that lands on it.
    for (auto& row : rows) {
        // For a row's account reference, every suggested account with the same name and currency
        // that has a kind sets it, the last such match winning; a reference without a currency is
        // left as is.
        auto kindOf = [&](AccountRef& ref) {
            for (const auto& a : result.suggestedAccounts) {
                if (a.name == ref.name && ref.currency && a.currency == *ref.currency && a.kind) {
                    ref.kind = a.kind;
                }
            }
        };
        if (row.tx) {
            kindOf(row.tx->account);
        }
        if (row.transfer) {
            kindOf(row.transfer->from);
            kindOf(row.transfer->to);
        }
    }
    ImportPlan plan = planImport(db, ctx, options, std::move(rows));
    // The parser's warnings overwrite whatever warnings planImport set.
    plan.warnings = result.warnings;
    return plan;
}

}  // namespace zorvik::io
