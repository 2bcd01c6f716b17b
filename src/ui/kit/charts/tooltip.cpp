/*
 * Turns a Tooltip into rich text: a bold title over a two-column table. A heading row spans both
 * columns. Any other row has an optional coloured dot, its label, and its value right-aligned.
 * Every title, label and value is passed through toHtmlEscaped.
 */
#include "ui/kit/charts/tooltip.h"

namespace zorvik::ui::charts {

QString tooltipHtml(const Tooltip& tip) {
    QString html = QStringLiteral("<div style='font-weight:600; margin-bottom:4px'>%1</div>")
                       .arg(tip.title.toHtmlEscaped());
    html += QStringLiteral("<table cellspacing='0' cellpadding='1'>");
    for (const auto& row : tip.rows) {
        if (row.heading) {
            html += QStringLiteral(
                        "<tr><td colspan='2' style='padding-top:6px; font-weight:600'>%1</td></tr>")
                        .arg(row.label.toHtmlEscaped());
            continue;
        }
        // An invalid swatch colour adds no dot; a valid one becomes a filled circle in that
        // colour, with a non-breaking space after it.
        const QString mark = row.swatch.isValid()
                                 ? QStringLiteral("<span style='color:%1'>&#9679;</span>&nbsp;")
                                       .arg(row.swatch.name())
                                 : QString();
        html += QStringLiteral(
                    "<tr><td>%1%2</td><td align='right' style='padding-left:16px'>"
                    "%3</td></tr>")
                    .arg(mark, row.label.toHtmlEscaped(), row.value.toHtmlEscaped());
    }
    html += QStringLiteral("</table>");
    return html;
}

}  // namespace zorvik::ui::charts
