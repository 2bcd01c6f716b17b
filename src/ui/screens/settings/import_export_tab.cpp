/*
 * Builds the settings page that starts the import wizard and lists the current book's import
 * history. Each applied import gets a delete button; a rolled-back import gets a restore button
 * only when a backups tab exists. Showing the tab, or closing the wizard, calls reload. reload
 * reads the history through the shell and tags the request with a generation number, so only the
 * newest answer reaches apply. apply rebuilds every row and then emits reloaded. confirmRollback
 * asks for confirmation, runs the rollback as a shell write and reloads once the write ends.
 */
#include "ui/screens/settings/import_export_tab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "io/import_batch.h"
#include "ui/drawers/import/import_wizard.h"
#include "ui/kit/text.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/shell/shell_api.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {
namespace {

// Columns of the history table, in display order. kAction holds a cell widget instead of an item,
// and kColumns (six) is the column count used to size the table.
enum Column { kDate, kSource, kFile, kRecords, kStatus, kAction, kColumns };

// Walks from w up the parent chain and returns the nearest SettingsScreen ancestor, or null when
// no ancestor is one.
SettingsScreen* settingsScreenOf(QWidget* w) {
    for (QObject* p = w; p != nullptr; p = p->parent()) {
        if (auto* screen = qobject_cast<SettingsScreen*>(p)) {
            return screen;
        }
    }
    return nullptr;
}

// The backups tab, when the settings have one.
int backupsTabIndex(QWidget* w) {
    if (SettingsScreen* screen = settingsScreenOf(w)) {
        // The backups tab is found by comparing each tab's text with the label text() returns now.
        // The result is -1 when there is no settings screen or no tab has that text.
        const QString label = text("settings.tab.backups");
        for (int i = 0; i < screen->tabBar()->count(); ++i) {
            if (screen->tabBar()->tabText(i) == label) {
                return i;
            }
        }
    }
    return -1;
}

}  // namespace

// Lays out two cards in a column: the import entry with its button, then the history card with the
// book note, the table and the empty-state label.
ImportExportTab::ImportExportTab(ShellApi& shell, QWidget* parent)
    : QWidget(parent), shell_(shell) {
    setObjectName("importExportTab");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(16);

    auto* entry = makeCard(this);
    auto* entryRow = new QHBoxLayout(entry);
    entryRow->setContentsMargins(24, 18, 24, 18);
    auto* entryText = new QVBoxLayout;
    entryText->setSpacing(4);
    entryText->addWidget(makeLabel(text("import.history.import"), "section", entry));
    auto* hint = makeLabel(text("import.history.import.hint"), "muted", entry);
    hint->setWordWrap(true);
    entryText->addWidget(hint);
    entryRow->addLayout(entryText, 1);
    import_ = new QPushButton(text("import.history.import"), entry);
    import_->setObjectName("historyImport");
    import_->setProperty("role", "primary");
    import_->setAccessibleName(text("import.history.import"));
    import_->setCursor(Qt::PointingHandCursor);
    entryRow->addWidget(import_, 0, Qt::AlignVCenter);
    outer->addWidget(entry);
    // The wizard may come back null, and then nothing is connected. QDialog::finished fires on
    // accept and on reject alike, so the history reloads however the wizard closes.
    connect(import_, &QPushButton::clicked, this, [this] {
        if (auto* wizard = openImportWizard(shell_, this, true)) {
            connect(wizard, &QDialog::finished, this, &ImportExportTab::reload);
        }
    });

    auto* card = makeCard(this);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(10);
    column->addWidget(makeLabel(text("import.history.title"), "section", card));
    bookNote_ = makeLabel({}, "muted", card);
    bookNote_->setObjectName("historyBookNote");
    bookNote_->setWordWrap(true);
    column->addWidget(bookNote_);
    // The table starts with no rows; apply sets the row count from each loaded history.
    table_ = new QTableWidget(0, kColumns, card);
    table_->setObjectName("importHistory");
    table_->setAccessibleName(text("import.history.title"));
    // The action column's header stays blank because its cells hold buttons, not text.
    table_->setHorizontalHeaderLabels({text("import.history.date"), text("import.history.source"),
                                       text("import.history.file"), text("import.history.records"),
                                       text("import.history.status"), QString()});
    table_->verticalHeader()->hide();
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    auto* header = table_->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Every column first sizes to its contents. The file column is then switched to Stretch, so it
    // alone takes the remaining width.
    for (int c = 0; c < kColumns; ++c) {
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    header->setSectionResizeMode(kFile, QHeaderView::Stretch);
    // This is only an initial minimum; apply replaces it once rows are known.
    table_->setMinimumHeight(240);
    column->addWidget(table_);
    // Holds the history's own empty-state text. apply shows it instead of the table when there are
    // no rows.
    empty_ = makeLabel({}, "muted", card);
    empty_->setObjectName("historyEmpty");
    empty_->setWordWrap(true);
    column->addWidget(empty_);
    outer->addWidget(card);
    outer->addStretch(1);
}

// Reloading on every show refreshes the list each time the user switches to this tab.
void ImportExportTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reload();
}

// Without screen data there is no book id, so it returns without starting a read and leaves
// loading_ unchanged.
void ImportExportTab::reload() {
    const appcore::ScreenData* data = shell_.data();
    if (data == nullptr) {
        return;
    }
    loading_ = true;
    // Each call takes a new generation. An answer from an earlier read, arriving late, no longer
    // matches generation_ and is dropped, so older results never overwrite newer ones.
    const std::uint64_t generation = ++generation_;
    // The QPointer lets the answer callback see whether the tab was destroyed while the read was
    // running.
    QPointer<ImportExportTab> self(this);
    shell_.read(
        this,
        [bookId = data->book.id](db::Store& store) {
            return appcore::loadImportHistory(store.db(), bookId);
        },
        [self, generation](appcore::HistoryView view) {
            if (self && generation == self->generation_) {
                self->apply(std::move(view));
            }
        },
        i18n::t("import.action.history"));
}

// Fills the whole view from one loaded history, replacing every row's cells and action widget.
void ImportExportTab::apply(appcore::HistoryView view) {
    bookNote_->setText(qs(view.bookNote));
    empty_->setText(qs(view.empty));
    // Exactly one of the empty label and the table is visible.
    empty_->setVisible(view.rows.empty());
    table_->setVisible(!view.rows.empty());
    table_->setRowCount(static_cast<int>(view.rows.size()));
    const Theme* theme = Theme::instance();
    // Checked once per apply. The result decides whether rolled-back rows get a restore button.
    const bool backups = backupsTabIndex(this) >= 0;
    for (int r = 0; r < static_cast<int>(view.rows.size()); ++r) {
        const auto& row = view.rows[static_cast<std::size_t>(r)];
        // The array is indexed by Column, so its order must follow the enum from kDate through
        // kStatus.
        const QString cells[] = {qs(row.date), qs(row.source), qs(row.fileName),
                                 QString::number(row.records), qs(row.status)};
        // The loop stops before kAction; that column gets a widget, not an item.
        for (int c = 0; c < kAction; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == kRecords) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            if (c == kFile) {
                item->setToolTip(cells[c]);
            }
            // A rolled-back import stays listed, muted.
            if (row.rolledBack && theme != nullptr) {
                item->setForeground(theme->color(theme->tokens().inkFaint));
            }
            table_->setItem(r, c, item);
        }
        // There are three cases. An applied row gets delete, a rolled-back row gets restore when a
        // backups tab exists, and otherwise the action cell gets null and stays empty.
        QPushButton* action = nullptr;
        if (!row.rolledBack) {
            action = new QPushButton(text("import.history.delete"), table_);
            action->setObjectName("historyDelete");
            connect(action, &QPushButton::clicked, this,
                    [this, row, action] { confirmRollback(row, action); });
        } else if (backups) {
            action = new QPushButton(text("import.history.restore"), table_);
            action->setObjectName("historyRestore");
            connect(action, &QPushButton::clicked, this, &ImportExportTab::openBackups);
        }
        if (action != nullptr) {
            action->setProperty("role", "ghost");
            // Screen readers hear the button text, a dash and the file name, so buttons on
            // different rows can be told apart.
            action->setAccessibleName(action->text() + QStringLiteral(" — ") + qs(row.fileName));
            action->setCursor(Qt::PointingHandCursor);
        }
        table_->setCellWidget(r, kAction, action);
    }
    table_->resizeRowsToContents();
    // The minimum height is 40 plus 36 per row, counting at least one row, and capped at 420. For
    // example, 3 rows give 148, no rows give 76, and 11 rows give 436, capped to 420.
    table_->setMinimumHeight(std::min(420, 40 + 36 * std::max(1, table_->rowCount())));
    // loading_ is cleared before reloaded is emitted, so listeners reacting to the signal see
    // loading() as false.
    loading_ = false;
    Q_EMIT reloaded();
}

// The cell widget must be a QPushButton named historyDelete. Restore buttons and empty action
// cells give null.
QPushButton* ImportExportTab::deleteButton(int row) const {
    auto* b = qobject_cast<QPushButton*>(table_->cellWidget(row, kAction));
    return b != nullptr && b->objectName() == QLatin1String("historyDelete") ? b : nullptr;
}

// exec blocks until the box closes. Any outcome other than the destructive button (cancel, Escape,
// closing the box) returns without changing anything.
void ImportExportTab::confirmRollback(const appcore::HistoryRow& row, QPushButton* button) {
    QMessageBox box(QMessageBox::Warning, text("import.history.confirm.title"), qs(row.confirmText),
                    QMessageBox::NoButton, this);
    box.setInformativeText(text("import.history.confirm.note"));
    box.addButton(text("import.history.confirm.cancel"), QMessageBox::RejectRole);
    QPushButton* remove =
        box.addButton(text("import.history.confirm.delete"), QMessageBox::DestructiveRole);
    box.exec();
    if (box.clickedButton() != remove) {
        return;
    }
    // The button is disabled and shows a busy text while the write runs. The reload afterwards
    // replaces it with a fresh row.
    button->setEnabled(false);
    button->setText(text("import.history.confirm.busy"));
    QPointer<ImportExportTab> self(this);
    // The shell is captured by pointer so the success banner can still be shown if the tab is
    // destroyed before the write ends.
    ShellApi* shell = &shell_;
    shell_.write(
        [id = row.id](db::Store& store) { io::rollbackImportBatch(store.db(), store.ctx(), id); },
        i18n::t("import.action.rollback"),
        [self, shell](std::exception_ptr error) {
            // The banner appears only when the write raised no exception. The reload below runs
            // either way, so the list matches the database.
            if (!error) {
                shell->showBanner(text("import.history.done"), BannerKind::Success);
            }
            if (self) {
                self->reload();
            }
        });
}

// Only the tab bar's index changes here; the settings screen's currentChanged connection switches
// the page stack to match.
void ImportExportTab::openBackups() {
    if (SettingsScreen* screen = settingsScreenOf(this)) {
        const int index = backupsTabIndex(this);
        if (index >= 0) {
            screen->tabBar()->setCurrentIndex(index);
        }
    }
}

}  // namespace zorvik::ui
