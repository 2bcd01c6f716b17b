// What a chart shows when the pointer rests on a bar or a segment: a title and rows of
// label and value, optionally under section headings. Drawn as one rich-text tooltip in
// the theme's tooltip colours.
#pragma once

#include <QColor>
#include <QString>
#include <vector>

namespace zorvik::ui::charts {

struct TooltipRow {
    QString label;
    QString value;
    QColor swatch;         // invalid: no colour mark
    bool heading = false;  // a section title spanning the row
};

struct Tooltip {
    QString title;
    std::vector<TooltipRow> rows;
};

// The rich text of a tooltip (escaped, tabular values right-aligned).
QString tooltipHtml(const Tooltip& tip);

}  // namespace zorvik::ui::charts
