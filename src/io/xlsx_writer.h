// A minimal workbook writer: sheets of rows of numbers and texts with a few styles
// (bold, font size, number formats), column widths, merges and frozen header rows,
// packed as an XLSX file. The reports and the operations export both write through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"

namespace zorvik::io {

ZORVIK_DEFINE_ERROR(XlsxWriteError, Error);

struct XlsxFont {
    bool bold = false;
    std::optional<double> size;  // points; 11 when absent
};

struct XlsxStyle {
    std::optional<XlsxFont> font;
    std::optional<std::string> numFmt;  // a format code such as "#,##0.00"
};

// An amount of minor units written as an exact decimal number (no floating point on the
// way): −5 with two minor digits is the number −0.05.
struct XlsxAmount {
    std::int64_t minor = 0;
    int minorDigits = 2;
};

using XlsxValue = std::variant<std::monostate, double, std::int64_t, XlsxAmount, std::string>;

struct XlsxCell {
    XlsxValue value;
    std::optional<XlsxStyle> style;

    XlsxCell() = default;
    XlsxCell(XlsxValue v, std::optional<XlsxStyle> s = std::nullopt)
        : value(std::move(v)), style(std::move(s)) {}
    XlsxCell(const char* text) : value(std::string(text)) {}
    XlsxCell(std::string text) : value(std::move(text)) {}
};

struct XlsxRow {
    std::vector<XlsxCell> cells;
    std::optional<XlsxStyle> style;
};

struct XlsxColumn {
    std::optional<double> width;  // characters
    std::optional<std::string> numFmt;
};

// 1-based rows and columns, corners inclusive.
struct XlsxMerge {
    int top = 1;
    int left = 1;
    int bottom = 1;
    int right = 1;
};

struct XlsxSheet {
    std::string name;
    std::vector<XlsxColumn> columns;
    std::vector<XlsxRow> rows;
    std::vector<XlsxMerge> merges;
    int freezeRows = 0;
};

struct XlsxWorkbook {
    std::vector<XlsxSheet> sheets;
};

// The bytes of the XLSX (a deflated ZIP). Text cells are written as inline strings,
// neutralised when they would read as formulas and stripped of what XML cannot hold.
// XlsxWriteError("XLSX workbook must contain at least one sheet") for no sheets.
std::string buildXlsxWorkbook(const XlsxWorkbook& workbook);

// The part names and texts in package order, before they are zipped (for tests and for
// callers that stream them elsewhere).
std::vector<std::pair<std::string, std::string>> xlsxPackageParts(const XlsxWorkbook& workbook);

// "A", …, "Z", "AA", … for a 1-based column.
std::string xlsxColumnLetters(int column);

}  // namespace zorvik::io
