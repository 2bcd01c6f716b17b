// The JSON reader: a list of records (a top-level array, or the first array property of
// an object) to a table whose headers are the records' keys in first-seen order.
#include <unordered_map>

#include "base/json.h"
#include "io/import_table.h"
#include "ledger/search_text.h"

namespace zorvik::io {

// Two passes over the records: the first gathers every key into headers in first-seen order, the
// second fills one row per record so its cells line up with those headers, and a key a record
// lacks leaves an empty cell.
ImportTable parseJsonTable(std::string_view text) {
    // A UTF-8 BOM, which decodeText keeps, is dropped before parsing.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    if (ledger::trimText(text).empty()) {
        throw CsvParseError("Пустой JSON");
    }
    Json doc;
    try {
        doc = Json::parse(text);
    } catch (const Json::parse_error& e) {
        throw CsvParseError(std::string("Невалидный JSON: ") + e.what());
    }
    // Points into doc, so it is valid only while doc lives.
    const Json* list = nullptr;
    if (doc.is_array()) {
        list = &doc;
    } else if (doc.is_object()) {
        for (const auto& [key, value] : doc.items()) {
            if (value.is_array()) {
                list = &value;
                break;
            }
        }
        if (list == nullptr) {
            throw CsvParseError(
                "JSON должен быть массивом объектов или объектом с массивом транзакций");
        }
    } else {
        throw CsvParseError("JSON должен быть массивом или объектом");
    }
    if (list->empty()) {
        throw CsvParseError("JSON не содержит транзакций");
    }
    ImportTable table;
    table.delimiter = ",";
    table.sourceLabel = "JSON";
    // Key to header index; emplace succeeds only for an unseen key, so headers hold no duplicates.
    std::unordered_map<std::string, std::size_t> column;
    // A single record that is not an object throws before any row is built.
    for (const auto& record : *list) {
        if (!record.is_object()) {
            throw CsvParseError("Каждая транзакция должна быть объектом (key/value)");
        }
        for (const auto& [key, value] : record.items()) {
            if (column.emplace(key, table.headers.size()).second) {
                table.headers.push_back(key);
            }
        }
    }
    table.rows.reserve(list->size());
    for (const auto& record : *list) {
        std::vector<std::string> row(table.headers.size());
        for (const auto& [key, value] : record.items()) {
            // at() cannot fail here: the first pass registered every key of every record.
            std::string& cell = row[column.at(key)];
            // Null gives an empty cell, a string its bare text, and any other value its JSON text,
            // e.g. -1500 → "-1500".
            if (value.is_null()) {
                cell.clear();
            } else if (value.is_string()) {
                cell = value.get<std::string>();
            } else {
                cell = value.dump();
            }
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

}  // namespace zorvik::io
