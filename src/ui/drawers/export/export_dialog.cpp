/*
 * Exports a book's operations to a file in the downloads folder, either under a filter or for one
 * account, through a three-page modal dialog. openExportDialog builds the request from the current
 * screen data and opens a dialog that deletes itself on close. The constructor builds the form,
 * done and failed pages in a stacked widget at indices 0, 1 and 2, and starts an asynchronous row
 * count that enables submit when rows exist. startExport runs the export in the background, and
 * the callback it returns switches to the done or failed page; busy_ blocks a second export and
 * stops the dialog from being rejected mid-write.
 */
#include "ui/drawers/export/export_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "host/app_dirs.h"
#include "host/open_commands.h"
#include "ui/kit/text.h"
#include "ui/shell/shell_api.h"

namespace zorvik::ui {
namespace {

QPushButton* button(const QString& label, const char* role, QWidget* parent) {
    auto* b = new QPushButton(label, parent);
    b->setProperty("role", role);
    b->setAccessibleName(label);
    return b;
}

}  // namespace

void openExportDialog(ShellApi& shell, const insights::OperationsFilter& filter,
                      const std::string& accountId, QWidget* parent) {
    const appcore::ScreenData* data = shell.data();
    if (data == nullptr) {
        return;
    }
    io::OperationsExportRequest request;
    request.bookId = data->book.id;
    request.bookKind = data->book.isBusiness() ? insights::JournalBookKind::Business
                                               : insights::JournalBookKind::Personal;
    // Only one of the two is filled in: an account id sends the request for that account, and
    // otherwise the filter is used.
    if (accountId.empty()) {
        request.filter = filter;
    } else {
        request.accountId = accountId;
    }
    request.nowMs = shell.store()->now();
    auto* dialog = new ExportDialog(shell, std::move(request), parent);
    // open() shows the dialog window-modal without blocking this call, and WA_DeleteOnClose frees
    // it once it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

ExportDialog::ExportDialog(ShellApi& shell, io::OperationsExportRequest request, QWidget* parent)
    : QDialog(parent), shell_(shell), request_(std::move(request)) {
    setObjectName("exportDialog");
    setWindowTitle(text("export.title"));
    setMinimumWidth(420);
    auto* outer = new QVBoxLayout(this);
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);

    // The form.
    auto* form = new QWidget(pages_);
    auto* column = new QVBoxLayout(form);
    column->setSpacing(8);
    column->addWidget(makeLabel(text("export.title"), "section", form));
    column->addWidget(makeLabel(text("export.format"), "muted", form));
    auto* formats = new QHBoxLayout;
    csv_ = new QRadioButton(QStringLiteral("CSV"), form);
    xlsx_ = new QRadioButton(QStringLiteral("XLSX"), form);
    json_ = new QRadioButton(QStringLiteral("JSON"), form);
    auto* group = new QButtonGroup(form);
    for (QRadioButton* r : {csv_, xlsx_, json_}) {
        r->setAccessibleName(text("export.format") + QStringLiteral(" ") + r->text());
        group->addButton(r);
        formats->addWidget(r);
    }
    formats->addStretch(1);
    csv_->setChecked(true);
    column->addLayout(formats);
    column->addWidget(makeLabel(text("export.will-export"), "muted", form));
    count_ = makeLabel(text("export.counting"), nullptr, form);
    count_->setObjectName("exportCount");
    // Rich text so any markup in the translated count string is rendered.
    count_->setTextFormat(Qt::RichText);
    column->addWidget(count_);
    auto* formButtons = new QHBoxLayout;
    auto* cancel = button(text("export.cancel"), "ghost", form);
    submit_ = button(text("export.submit"), "primary", form);
    submit_->setObjectName("exportSubmit");
    submit_->setDefault(true);
    // Submit stays disabled until readCount reports more than zero rows.
    submit_->setEnabled(false);
    formButtons->addStretch(1);
    formButtons->addWidget(cancel);
    formButtons->addWidget(submit_);
    column->addLayout(formButtons);
    pages_->addWidget(form);

    // Done.
    auto* done = new QWidget(pages_);
    auto* doneColumn = new QVBoxLayout(done);
    doneColumn->addWidget(makeLabel(text("export.done.title"), "section", done));
    doneText_ = makeLabel({}, nullptr, done);
    doneText_->setWordWrap(true);
    doneColumn->addWidget(doneText_);
    doneColumn->addWidget(makeLabel(text("export.file"), "muted", done));
    path_ = makeLabel({}, nullptr, done);
    path_->setObjectName("exportPath");
    path_->setWordWrap(true);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    doneColumn->addWidget(path_);
    auto* doneButtons = new QHBoxLayout;
    auto* close = button(text("export.close"), "ghost", done);
    auto* open = button(text("export.open"), "primary", done);
    open->setObjectName("exportOpen");
    doneButtons->addStretch(1);
    doneButtons->addWidget(close);
    doneButtons->addWidget(open);
    doneColumn->addLayout(doneButtons);
    pages_->addWidget(done);

    // Failed.
    auto* failed = new QWidget(pages_);
    auto* failedColumn = new QVBoxLayout(failed);
    failedColumn->addWidget(makeLabel(text("export.failed"), "section", failed));
    failure_ = makeLabel({}, "error", failed);
    failure_->setWordWrap(true);
    failedColumn->addWidget(failure_);
    auto* failedButtons = new QHBoxLayout;
    auto* closeFailed = button(text("export.close"), "ghost", failed);
    auto* retry = button(text("export.retry"), "primary", failed);
    failedButtons->addStretch(1);
    failedButtons->addWidget(closeFailed);
    failedButtons->addWidget(retry);
    failedColumn->addLayout(failedButtons);
    pages_->addWidget(failed);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(submit_, &QPushButton::clicked, this, &ExportDialog::startExport);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(closeFailed, &QPushButton::clicked, this, &QDialog::reject);
    connect(retry, &QPushButton::clicked, this, &ExportDialog::startExport);
    // A failure to open the file is swallowed and the dialog is accepted anyway.
    connect(open, &QPushButton::clicked, this, [this] {
        try {
            host::openPath(savedPath_.toStdString());
        } catch (const std::exception&) {
            // Opening is a convenience; the path stays on screen.
        }
        accept();
    });
    readCount();
}

// CSV is the result whenever neither XLSX nor JSON is checked.
io::ExportFormat ExportDialog::chosenFormat() const {
    if (xlsx_->isChecked()) {
        return io::ExportFormat::Xlsx;
    }
    return json_->isChecked() ? io::ExportFormat::Json : io::ExportFormat::Csv;
}

void ExportDialog::readCount() {
    // The read lambda gets its own copy of the request. The busy_ check keeps a count that arrives
    // during an export from re-enabling submit.
    const auto request = request_;
    shell_.read(
        this, [request](db::Store& store) { return io::countExportRows(store.db(), request); },
        [this](std::int64_t n) {
            rows_ = n;
            count_->setText(text("export.count", {{"count", n}}));
            submit_->setEnabled(n > 0 && !busy_);
        },
        "посчитать операции для экспорта");
}

void ExportDialog::startExport() {
    if (busy_) {
        return;
    }
    busy_ = true;
    // A retry from the failed page returns to the form page, which shows the busy label.
    pages_->setCurrentIndex(0);
    submit_->setEnabled(false);
    submit_->setText(text("export.busy"));
    auto request = request_;
    // Each attempt gets a fresh timestamp rather than the one taken when the dialog opened.
    request.nowMs = shell_.store()->now();
    const auto format = chosenFormat();
    const auto folder = host::processAppDirs().downloads;
    // The done text reports this counted number of rows, captured when the export starts.
    const std::int64_t rows = rows_;
    QPointer<ExportDialog> self(this);
    shell_.runInBackground(
        this, [self, request, format, folder, rows](db::Store& store) -> std::function<void()> {
            try {
                const auto saved = io::exportOperations(store.db(), request, format, folder);
                return [self, saved, rows] {
                    if (!self) {
                        return;
                    }
                    self->busy_ = false;
                    self->savedPath_ = QString::fromStdString(saved.path);
                    self->doneText_->setText(text("export.done.text", {{"count", rows}}));
                    self->path_->setText(self->savedPath_);
                    self->pages_->setCurrentIndex(1);
                };
            } catch (const std::exception& e) {
                const QString message = QString::fromUtf8(e.what());
                return [self, message] {
                    if (!self) {
                        return;
                    }
                    self->busy_ = false;
                    self->submit_->setText(text("export.submit"));
                    // Submit is enabled again only if the count found rows.
                    self->submit_->setEnabled(self->rows_ > 0);
                    self->failure_->setText(message);
                    self->pages_->setCurrentIndex(2);
                };
            }
        });
}

// Ctrl+Enter starts an export only while the form page is shown; other keys go to QDialog.
void ExportDialog::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier) && pages_->currentIndex() == 0) {
        startExport();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The failed page's close button and the form's cancel button also go through here.
void ExportDialog::reject() {
    // A file being written is not abandoned half-way by Escape.
    if (busy_) {
        return;
    }
    QDialog::reject();
}

}  // namespace zorvik::ui
