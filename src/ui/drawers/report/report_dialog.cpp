/*
 * Runs one report's dialog as two pages in a stacked widget: a form of parameters, then a preview
 * of the built report with a download button. requestFromForm turns the form into a ReportRequest.
 * buildPreview hands it to shell_.runInBackground, whose job builds the report and returns a
 * closure that updates the widgets, calling showPreview on success. request_ is stored when a
 * preview starts and report_ when it is shown, and downloadFile needs both. busy_ is shared by
 * preview and download: while set, repeat clicks, Ctrl+Enter and reject are ignored, and each
 * job's closure clears it.
 */
#include "ui/drawers/report/report_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "host/app_dirs.h"
#include "insights/local_calendar.h"
#include "io/report_files.h"
#include "io/saved_file.h"
#include "ledger/counterparty.h"
#include "ui/kit/text.h"
#include "ui/shell/shell_api.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {
namespace {

// The values double as button ids in periods_ and, for the first four, as indexes into the presets
// array in requestFromForm, so their order must match both.
enum PeriodChoice { kMonth, kQuarter, kHalfYear, kYear, kCustom };

// Writes the local day as day.month.year with zero padding: day 5 and month 3 give "05.03." then
// the four-digit year, the same form as the custom fields' placeholder.
QString dateText(std::int64_t ms) {
    const auto d = insights::localDateOf(ms);
    return QString::asprintf("%02d.%02d.%04d", d.day, d.month, d.year);
}

}  // namespace

// Only the form page is built here; the preview page is created by the first successful preview.
ReportDialog::ReportDialog(ShellApi& shell, ReportDialogSetup setup, QWidget* parent)
    : QDialog(parent), shell_(shell), setup_(std::move(setup)) {
    setObjectName("reportDialog");
    setWindowTitle(qs(setup_.entry.title));
    setMinimumWidth(560);
    auto* outer = new QVBoxLayout(this);
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);
    buildForm();
}

// Order matters: every widget requestFromForm reads must exist before it is called for the default
// file name. grouping_ and counterparty_ stay null for reports that have no such field.
void ReportDialog::buildForm() {
    form_ = new QWidget(pages_);
    auto* column = new QVBoxLayout(form_);
    column->setSpacing(8);
    column->addWidget(makeLabel(qs(setup_.entry.title), "section", form_));
    column->addWidget(makeLabel(text("reports.dialog.subtitle"), "muted", form_));

    column->addWidget(makeLabel(text("reports.dialog.period"), "muted", form_));
    auto* periodRow = new QHBoxLayout;
    periods_ = new QButtonGroup(form_);
    const char* keys[] = {"reports.period.month", "reports.period.quarter",
                          "reports.period.half-year", "reports.period.year",
                          "reports.period.custom"};
    // The ids 0 to 4 given to addButton are the PeriodChoice values, so checkedId can be compared
    // with kCustom directly.
    for (int i = 0; i < 5; ++i) {
        auto* r = new QRadioButton(text(keys[i]), form_);
        r->setAccessibleName(text("reports.dialog.period") + QStringLiteral(" ") + r->text());
        periods_->addButton(r, i);
        periodRow->addWidget(r);
    }
    periodRow->addStretch(1);
    column->addLayout(periodRow);
    customRow_ = new QWidget(form_);
    auto* custom = new QHBoxLayout(customRow_);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->addWidget(makeLabel(text("reports.period.from"), "muted", customRow_));
    from_ = new QLineEdit(customRow_);
    from_->setAccessibleName(text("reports.period.from"));
    from_->setPlaceholderText(QStringLiteral("ДД.ММ.ГГГГ"));
    custom->addWidget(from_);
    custom->addWidget(makeLabel(text("reports.period.to"), "muted", customRow_));
    to_ = new QLineEdit(customRow_);
    to_->setAccessibleName(text("reports.period.to"));
    to_->setPlaceholderText(QStringLiteral("ДД.ММ.ГГГГ"));
    custom->addWidget(to_);
    column->addWidget(customRow_);

    // The screen's period picks the preset; any other one starts as custom days.
    const std::string& p = setup_.period.period;
    // No screen period maps to the half-year preset; any period other than these three opens on
    // the custom row.
    int initial = p == "this-month" ? kMonth
                  : p == "quarter"  ? kQuarter
                  : p == "year"     ? kYear
                                    : kCustom;
    {
        // By default the custom fields span from the current month preset's start to now. For a
        // custom choice, the screen's analytics range replaces whichever bounds it has.
        const auto month =
            insights::reportPresetPeriod(insights::ReportPreset::Month, setup_.nowMs);
        std::int64_t fromAt = month.fromAt;
        std::int64_t toAt = setup_.nowMs;
        if (initial == kCustom) {
            const auto range = insights::businessAnalyticsRange(setup_.period, setup_.nowMs);
            if (range.fromAt) {
                fromAt = *range.fromAt;
            }
            if (range.toAt) {
                // One millisecond is taken off the end: an end that falls at the start of a day
                // shows the day before it.
                toAt = *range.toAt - 1;
            }
        }
        from_->setText(dateText(fromAt));
        to_->setText(dateText(toAt));
    }
    // initial is always one of the five ids, so the button lookup finds a button.
    periods_->button(initial)->setChecked(true);
    customRow_->setVisible(initial == kCustom);
    // Switching presets only shows or hides the custom row; the typed dates are kept for a later
    // return to custom.
    connect(periods_, &QButtonGroup::idClicked, this,
            [this](int id) { customRow_->setVisible(id == kCustom); });

    column->addWidget(makeLabel(text("reports.dialog.format"), "muted", form_));
    auto* formatRow = new QHBoxLayout;
    formats_ = new QButtonGroup(form_);
    auto* xlsx = new QRadioButton(QStringLiteral("XLSX"), form_);
    auto* csv = new QRadioButton(QStringLiteral("CSV"), form_);
    formats_->addButton(xlsx, 0);
    formats_->addButton(csv, 1);
    (setup_.format == "csv" ? csv : xlsx)->setChecked(true);
    formatRow->addWidget(xlsx);
    formatRow->addWidget(csv);
    formatRow->addStretch(1);
    column->addLayout(formatRow);

    const std::string& id = setup_.entry.id;
    // Grouping exists only for these two reports, and quarter grouping only for pnl. The item data
    // ("month", "quarter" or "total") becomes params.groupBy.
    if (id == "pnl" || id == "cashflow") {
        column->addWidget(makeLabel(text("reports.dialog.grouping"), "muted", form_));
        grouping_ = new QComboBox(form_);
        grouping_->setAccessibleName(text("reports.dialog.grouping"));
        grouping_->addItem(text("reports.grouping.month"), "month");
        if (id == "pnl") {
            grouping_->addItem(text("reports.grouping.quarter"), "quarter");
        }
        grouping_->addItem(text("reports.grouping.total"), "total");
        column->addWidget(grouping_);
    }
    // The first item carries empty data, which requestFromForm reads as no counterparty. For
    // reconciliation buildPreview then refuses to run; for the extended transactions list it means
    // all counterparties.
    if (id == "reconciliation" || id == "transactions-extended") {
        const bool required = id == "reconciliation";
        column->addWidget(makeLabel(text(required ? "reports.dialog.counterparty.required"
                                                  : "reports.dialog.counterparty.optional"),
                                    "muted", form_));
        counterparty_ = new QComboBox(form_);
        counterparty_->setAccessibleName(text("reports.dialog.counterparty.optional"));
        counterparty_->addItem(text(required ? "reports.dialog.counterparty.placeholder"
                                             : "reports.dialog.counterparty.all"),
                               QString());
        column->addWidget(counterparty_);
        // bookId is copied into the job so that the job never reads the dialog's members.
        const std::string bookId = setup_.bookId;
        // The loaded counterparties are appended after the first item, which keeps index 0. Until
        // the read's callback runs, only that item is in the list.
        shell_.read(
            this,
            [bookId](db::Store& store) { return ledger::listCounterparties(store.db(), bookId); },
            [this](std::vector<ledger::Counterparty> list) {
                for (const auto& cp : list) {
                    counterparty_->addItem(qs(cp.name), qs(cp.id));
                }
            },
            "загрузить контрагентов");
    }

    column->addWidget(makeLabel(text("reports.dialog.file-name"), "muted", form_));
    auto* nameRow = new QHBoxLayout;
    fileName_ = new QLineEdit(form_);
    fileName_->setObjectName("reportFileName");
    fileName_->setAccessibleName(text("reports.dialog.file-name"));
    fileName_->setPlaceholderText(text("reports.dialog.file-name.placeholder"));
    // The default name comes from the initial period's bounds. fileName_ is still empty here, so
    // the request's name override is an empty string.
    if (auto r = requestFromForm()) {
        fileName_->setText(
            qs(insights::defaultReportBaseName(r->reportId, r->fromAt, r->toAt, setup_.nowMs)));
    }
    // The extension label follows the format buttons through the idClicked connection below.
    extension_ = makeLabel(qs("." + chosenFormat()), "muted", form_);
    nameRow->addWidget(fileName_, 1);
    nameRow->addWidget(extension_);
    column->addLayout(nameRow);
    connect(formats_, &QButtonGroup::idClicked, this,
            [this] { extension_->setText(qs("." + chosenFormat())); });

    // Stays hidden until a form check, a preview or a download fails.
    error_ = makeLabel({}, "error", form_);
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(text("reports.dialog.cancel"), form_);
    cancel->setProperty("role", "ghost");
    preview_ = new QPushButton(text("reports.dialog.preview"), form_);
    preview_->setObjectName("reportPreview");
    preview_->setProperty("role", "primary");
    // As the default button, plain Enter in the dialog runs the preview; Ctrl+Enter is handled in
    // keyPressEvent.
    preview_->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(preview_);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(preview_, &QPushButton::clicked, this, &ReportDialog::buildPreview);
    pages_->addWidget(form_);
}

std::string ReportDialog::chosenFormat() const {
    // Id 1 is the CSV button; any other id, including none checked, gives "xlsx".
    return formats_->checkedId() == 1 ? "csv" : "xlsx";
}

// Always returns a request. Anything thrown while reading the period is caught by buildPreview and
// shown in error_.
std::optional<insights::ReportRequest> ReportDialog::requestFromForm() {
    insights::ReportRequest r;
    r.bookId = setup_.bookId;
    r.reportId = setup_.entry.id;
    r.nowMs = setup_.nowMs;
    const int choice = periods_->checkedId();
    insights::ReportPeriod period;
    if (choice == kCustom) {
        period = insights::reportCustomPeriod(from_->text().trimmed().toStdString(),
                                              to_->text().trimmed().toStdString());
    } else {
        // Indexed by the checked id 0 to 3, which matches the PeriodChoice order.
        const insights::ReportPreset presets[] = {
            insights::ReportPreset::Month, insights::ReportPreset::Quarter,
            insights::ReportPreset::HalfYear, insights::ReportPreset::Year};
        period = insights::reportPresetPeriod(presets[choice], setup_.nowMs);
    }
    r.fromAt = period.fromAt;
    r.toAt = period.toAt;
    if (grouping_ != nullptr) {
        r.params.groupBy = grouping_->currentData().toString().toStdString();
    }
    // An empty item value, whether placeholder or all, leaves counterpartyId unset.
    if (counterparty_ != nullptr && !counterparty_->currentData().toString().isEmpty()) {
        r.params.counterpartyId = counterparty_->currentData().toString().toStdString();
    }
    if (fileName_ != nullptr) {
        // The override is set even when the field is empty.
        r.params.baseNameOverride = fileName_->text().toStdString();
    }
    return r;
}

void ReportDialog::buildPreview() {
    // Ignores a second request while a preview or download job is running.
    if (busy_) {
        return;
    }
    error_->hide();
    std::optional<insights::ReportRequest> request;
    try {
        request = requestFromForm();
        // The missing-counterparty case is thrown so that the same catch shows it.
        if (setup_.entry.id == "reconciliation" && !request->params.counterpartyId) {
            throw insights::ReportParameterError(
                text("reports.dialog.counterparty.missing").toStdString());
        }
    } catch (const std::exception& e) {
        error_->setText(QString::fromUtf8(e.what()));
        error_->show();
        return;
    }
    busy_ = true;
    preview_->setText(text("reports.dialog.busy"));
    preview_->setEnabled(false);
    // Kept so the download names its file from the request this preview was built from.
    request_ = request;
    QPointer<ReportDialog> self(this);
    // The worker gets its own copy of the request, not a reference into the dialog.
    const auto r = *request;
    shell_.runInBackground(this, [self, r](db::Store& store) -> std::function<void()> {
        try {
            auto report = insights::buildBusinessReport(store.db(), r);
            return [self, report = std::move(report)] {
                // self is a QPointer: if the dialog was destroyed while the job ran, the closure
                // does nothing.
                if (!self) {
                    return;
                }
                self->busy_ = false;
                self->preview_->setText(text("reports.dialog.preview"));
                self->preview_->setEnabled(true);
                self->showPreview(report);
            };
        } catch (const std::exception& e) {
            // The message is built on the worker side and shown on the form page, which stays
            // current after a failure.
            const QString message = text("reports.dialog.preview-failed") + QStringLiteral(": ") +
                                    QString::fromUtf8(e.what());
            return [self, message] {
                if (!self) {
                    return;
                }
                self->busy_ = false;
                self->preview_->setText(text("reports.dialog.preview"));
                self->preview_->setEnabled(true);
                self->error_->setText(message);
                self->error_->show();
            };
        }
    });
}

// A new preview replaces the previous page: it is removed from the stack and deleted later, not at
// once. report_ keeps a copy so the download renders exactly what is shown.
void ReportDialog::showPreview(const insights::BusinessReport& report) {
    report_ = report;
    if (previewPage_ != nullptr) {
        pages_->removeWidget(previewPage_);
        previewPage_->deleteLater();
    }
    previewPage_ = new QWidget(pages_);
    auto* column = new QVBoxLayout(previewPage_);
    column->addWidget(makeLabel(qs(report.meta.title), "section", previewPage_));
    QString chips =
        dateText(report.meta.fromAt) + QStringLiteral(" — ") + dateText(report.meta.toAt);
    const auto& book = report.meta.book;
    // The legal name is used when the book has one, otherwise its plain name; the INN is appended
    // only when present.
    chips += QStringLiteral(" · ") + qs(book.legalName ? *book.legalName : book.name);
    if (book.inn) {
        chips += QStringLiteral(" · ИНН ") + qs(*book.inn);
    }
    column->addWidget(makeLabel(chips, "muted", previewPage_));
    auto* scroll = new QScrollArea(previewPage_);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(320);
    auto* inner = new QWidget(scroll);
    auto* sections = new QVBoxLayout(inner);
    const Theme* theme = Theme::instance();
    for (const auto& s : report.sections) {
        QString title = qs(s.title);
        if (s.note) {
            title += QStringLiteral(" · ") + qs(*s.note);
        }
        auto* heading = makeLabel(title, "section", inner);
        heading->setWordWrap(true);
        sections->addWidget(heading);
        // A section with neither rows nor totals shows an empty-state line in place of a table.
        if (s.rows.empty() && !s.totals) {
            sections->addWidget(makeLabel(text("reports.preview.empty"), "muted", inner));
            continue;
        }
        // Rows are capped at kReportPreviewRows, and totals take one extra row after them: a cap
        // of N with totals gives a table of N+1 rows.
        const std::size_t shown = std::min(s.rows.size(), insights::kReportPreviewRows);
        auto* table = new QTableWidget(static_cast<int>(shown + (s.totals ? 1 : 0)),
                                       static_cast<int>(s.columns.size()), inner);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->verticalHeader()->hide();
        QStringList headers;
        for (const auto& c : s.columns) {
            headers << qs(c.header);
        }
        table->setHorizontalHeaderLabels(headers);
        // A column whose key is missing from the record shows the text of a default ReportValue.
        // Numeric columns are right-aligned. When a theme exists, the value's tone sets the
        // colour: below zero negative, above zero positive, zero unchanged.
        auto fill = [&](int row, const insights::ReportRecord& record) {
            for (std::size_t c = 0; c < s.columns.size(); ++c) {
                const auto& key = s.columns[c].key;
                auto it = record.find(key);
                const insights::ReportValue value =
                    it == record.end() ? insights::ReportValue{} : it->second;
                auto* item = new QTableWidgetItem(qs(insights::reportValueText(value)));
                if (insights::reportColumnIsNumeric(key)) {
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                }
                if (theme != nullptr) {
                    const int tone = insights::reportValueTone(key, value);
                    if (tone < 0) {
                        item->setForeground(theme->color(theme->tokens().negative));
                    } else if (tone > 0) {
                        item->setForeground(theme->color(theme->tokens().positive));
                    }
                }
                table->setItem(row, static_cast<int>(c), item);
            }
        };
        for (std::size_t r = 0; r < shown; ++r) {
            fill(static_cast<int>(r), s.rows[r]);
        }
        if (s.totals) {
            // The totals are copied, so labelling them does not change the stored report. The
            // first column gets the total text only when totals has no value for it.
            auto totals = *s.totals;
            if (!s.columns.empty() && !totals.count(s.columns.front().key)) {
                totals[s.columns.front().key] =
                    std::string(text("reports.preview.total").toStdString());
            }
            fill(static_cast<int>(shown), totals);
        }
        table->resizeColumnsToContents();
        // 28 pixels per row plus one for the header, plus 8, capped at 400: five rows give 28*6+8
        // = 176.
        table->setMinimumHeight(std::min(400, 28 * (table->rowCount() + 1) + 8));
        sections->addWidget(table);
        // A label appears only when the overflow text for the full row count is not empty.
        if (const auto more = insights::reportPreviewOverflowText(s.rows.size()); !more.empty()) {
            sections->addWidget(makeLabel(qs(more), "muted", inner));
        }
    }
    sections->addStretch(1);
    scroll->setWidget(inner);
    column->addWidget(scroll, 1);
    column->addWidget(makeLabel(text("reports.preview.footer"), "faint", previewPage_));
    auto* buttons = new QHBoxLayout;
    auto* back = new QPushButton(text("reports.preview.back"), previewPage_);
    back->setProperty("role", "ghost");
    download_ = new QPushButton(text("reports.preview.download"), previewPage_);
    download_->setObjectName("reportDownload");
    download_->setProperty("role", "primary");
    buttons->addStretch(1);
    buttons->addWidget(back);
    buttons->addWidget(download_);
    column->addLayout(buttons);
    connect(back, &QPushButton::clicked, this, [this] {
        // Dropping the report means a download needs a new preview, which reads the form again.
        report_.reset();
        pages_->setCurrentWidget(form_);
    });
    connect(download_, &QPushButton::clicked, this, &ReportDialog::downloadFile);
    pages_->addWidget(previewPage_);
    pages_->setCurrentWidget(previewPage_);
    // Grows the dialog to at least 820 by 560 and never shrinks it.
    resize(std::max(width(), 820), std::max(height(), 560));
}

void ReportDialog::downloadFile() {
    // Needs both a shown report and the request it came from.
    if (busy_ || !report_ || !request_) {
        return;
    }
    busy_ = true;
    download_->setText(text("reports.dialog.busy"));
    download_->setEnabled(false);
    const auto report = *report_;
    const auto request = *request_;
    // The format is read from the radio buttons at download time, and the downloads folder is
    // resolved before the job is queued.
    const std::string format = chosenFormat();
    const auto folder = host::processAppDirs().downloads;
    QPointer<ReportDialog> self(this);
    // The preview's data is rendered as it is: no second query.
    shell_.runInBackground(
        this, [self, report, request, format, folder](db::Store&) -> std::function<void()> {
            try {
                const auto file = format == "csv" ? io::reportCsv(report) : io::reportXlsx(report);
                // The file is named from the request, which carries the file-name override, and
                // its extension comes from the rendered file.
                io::saveNewFile(folder, insights::reportBaseName(request), file.ext, file.bytes);
                return [self, format] {
                    if (!self) {
                        return;
                    }
                    // busy_ is cleared before accept, and the downloaded signal is sent before the
                    // dialog closes.
                    self->busy_ = false;
                    Q_EMIT self->downloaded(qs(format));
                    self->accept();
                };
            } catch (const std::exception& e) {
                const QString message = text("reports.preview.download-failed") +
                                        QStringLiteral(": ") + QString::fromUtf8(e.what());
                return [self, message] {
                    if (!self) {
                        return;
                    }
                    self->busy_ = false;
                    self->download_->setText(text("reports.preview.download"));
                    self->download_->setEnabled(true);
                    self->error_->setText(message);
                    self->error_->show();
                    // error_ lives on the form page, so a failure returns there to show it.
                    // report_ is kept, but Ctrl+Enter on the form page builds a new preview.
                    self->pages_->setCurrentWidget(self->form_);
                };
            }
        });
}

void ReportDialog::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Enter runs the current page's main action: preview on the form page, download on the
    // preview page. All other keys, including plain Enter and Escape, go to QDialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        if (pages_->currentWidget() == form_) {
            buildPreview();
        } else {
            downloadFile();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void ReportDialog::reject() {
    // The cancel button and Escape both reach this override, so the dialog cannot be closed this
    // way while a job is pending.
    if (busy_) {
        return;
    }
    QDialog::reject();
}

}  // namespace zorvik::ui
