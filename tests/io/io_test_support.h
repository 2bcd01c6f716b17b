// Helpers of the import tests: fixture files, a small XLSX written on the spot, and a
// book with seeded currencies.
#pragma once

#include <zip.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "db/db_test_support.h"
#include "ledger/account.h"
#include "ledger/currency.h"
#include "support/test_support.h"

namespace zorvik::io::test {

// Reads a file from the import fixtures directory into a string, for tests that hand bytes
// straight to a parser.
inline std::string fixture(const std::string& name) {
    return zorvik::test::readFile(zorvik::test::fixturesDir() / "import" / name);
}

// The same fixture location as a path string, for CLI commands that open the file themselves.
inline std::string fixturePath(const std::string& name) {
    return (zorvik::test::fixturesDir() / "import" / name).string();
}

// A workbook of the given parts (path → XML text), zipped in memory.
inline std::string zipParts(const std::vector<std::pair<std::string, std::string>>& parts) {
    // Builds the archive in a libzip memory buffer. The source starts empty and is opened as a zip
    // with ZIP_TRUNCATE, then each part is added under its path, replacing any earlier entry with
    // that name.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &error);
    for (const auto& [name, text] : parts) {
        // With the last argument 1, libzip frees the buffer itself, so the copy must come from
        // malloc and not point into the caller's string.
        void* copy = std::malloc(text.size());
        std::copy(text.begin(), text.end(), static_cast<char*>(copy));
        zip_source_t* s = zip_source_buffer(z, copy, text.size(), 1);
        zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
    }
    // zip_source_keep keeps the memory source alive past zip_close, so the finished archive bytes
    // can still be read from it afterwards.
    zip_source_keep(src);
    zip_close(z);
    // Measures the archive by seeking to the end, then reads it all from the start into the
    // output. zip_source_free drops the reference kept above.
    zip_source_open(src);
    zip_source_seek(src, 0, SEEK_END);
    const auto size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    std::string out(static_cast<std::size_t>(size), '\0');
    zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(src);
    zip_source_free(src);
    zip_error_fini(&error);
    return out;
}

// A one-sheet workbook ("Лист1", or the given names) whose sheet XML is `sheetXml`.
inline std::string xlsxWithSheet(const std::string& sheetXml, const std::string& sharedXml = {},
                                 const std::string& stylesXml = {},
                                 const std::vector<std::string>& sheetNames = {"Лист1"}) {
    std::string sheets;
    std::string rels;
    // For sheet n (1-based) this writes a sheet entry with sheetId n and r:id rIdn, and a
    // relationship from rIdn to worksheets/sheetn.xml. Only sheet1.xml gets content below.
    for (std::size_t i = 0; i < sheetNames.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        sheets +=
            "<sheet name=\"" + sheetNames[i] + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "worksheet\" Target=\"worksheets/sheet" +
                n + ".xml\"/>";
    }
    std::vector<std::pair<std::string, std::string>> parts{
        {"xl/workbook.xml",
         "<?xml version=\"1.0\"?><workbook "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
         "relationships\"><sheets>" +
             sheets + "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
             rels + "</Relationships>"},
        {"xl/worksheets/sheet1.xml", sheetXml},
    };
    // Shared strings and styles are added only when given, so a workbook can be built with neither
    // part.
    if (!sharedXml.empty()) {
        parts.emplace_back("xl/sharedStrings.xml", sharedXml);
    }
    if (!stylesXml.empty()) {
        parts.emplace_back("xl/styles.xml", stylesXml);
    }
    return zipParts(parts);
}

// Rows of inline-string cells as a sheet.
inline std::string inlineSheet(const std::vector<std::vector<std::string>>& rows) {
    // All cells are inline strings, so the sheet needs no shared strings part.
    std::string xml =
        "<?xml version=\"1.0\"?><worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        xml += "<row r=\"" + std::to_string(r + 1) + "\">";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            // An empty string produces no cell at all, leaving a gap in the row the way an empty
            // cell appears in a saved sheet.
            if (rows[r][c].empty()) {
                continue;
            }
            // The cell reference is a letter counted from A by column index, plus the 1-based row
            // number. For example, column 2 of the first row gives C1.
            std::string ref(1, static_cast<char>('A' + c));
            xml += "<c r=\"" + ref + std::to_string(r + 1) + "\" t=\"inlineStr\"><is><t>" +
                   rows[r][c] + "</t></is></c>";
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

// A migrated database with one book, the seed currencies and a rouble card.
struct ImportBook {
    // Members initialise in declaration order, so t exists before bookId calls t.addBook(). The
    // constructor body then seeds currencies before creating the card, which needs RUB.
    db::test::TestDb t;
    std::string bookId = t.addBook();
    std::string cardId;

    ImportBook() {
        ledger::ensureSeedCurrencies(t.db, t.nextCtx());
        cardId = ledger::createAccount(t.db, t.nextCtx(), {bookId, "Карта", "card", "RUB"}).id;
    }
    // Runs a scalar SQL query on the test database, for counting what an import wrote.
    std::int64_t count(const std::string& sql, const host::SqlValues& params = {}) {
        return t.scalarInt(sql, params);
    }
};

}  // namespace zorvik::io::test
