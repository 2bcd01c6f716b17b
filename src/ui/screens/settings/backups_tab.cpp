/*
 * Builds the backups tab of the settings and its two dialogs: a confirmation whose button locks
 * while its work runs, and the automatic-backup settings form. BackupsTab::reload sends a read to
 * the shell with copied arguments and keeps the BackupsTabView it returns; draw then rebuilds the
 * figures, the summary, the grouped rows and the pager from it, and a generation counter drops
 * answers that a newer read has overtaken. Create, restore and delete run their work through
 * shell_.runInBackground, which returns a closure that updates the widgets and ends with reload.
 * Progress reported mid-way from the worker goes through onWindowThread. A shared busy_ flag
 * blocks create, and the opening of restore and delete confirmations, while a create or restore
 * runs.
 */
#include "ui/screens/settings/backups_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "dataformat/backups.h"
#include "i18n/describe_error.h"
#include "ui/kit/text.h"
#include "ui/shell/shell_api.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {
namespace {

using dataformat::BackupSettings;
using dataformat::BackupStore;

// The backup restored last since the program started: the list's current row while it
// is listed. Kept for the program's life, across rebuilds of the shell.
std::optional<std::string>& restoredBackupId() {
    // A function-local static is initialised once and lives until exit. The reference lets a
    // successful restore set it and a delete clear it in place, while reload copies its current
    // value into each read.
    static std::optional<std::string> id;
    return id;
}

// Every button built here carries a "role" property for the stylesheet, and its label doubles as
// the accessible name.
QPushButton* button(const QString& label, const char* role, QWidget* parent) {
    auto* b = new QPushButton(label, parent);
    b->setProperty("role", role);
    b->setAccessibleName(label);
    return b;
}

// Word wrap is on, so long translated texts break inside the card or dialog instead of widening
// it.
QLabel* wrapped(const QString& content, const char* role, QWidget* parent) {
    QLabel* label = makeLabel(content, role, parent);
    label->setWordWrap(true);
    return label;
}

// Both parts are HTML-escaped before they go into the markup, so a translation containing "<" or
// "&" shows as text. The label that displays the result must be switched to rich text by its
// caller, as askRestore does.
QString bold(const QString& lead, const QString& rest) {
    return QStringLiteral("<b>%1</b> %2").arg(lead.toHtmlEscaped(), rest.toHtmlEscaped());
}

// Runs `fn` on the window's thread, unless `receiver` is gone by then.
template <typename Receiver, typename Fn>
void onWindowThread(QPointer<Receiver> receiver, Fn fn) {
    // Queued to the application object, the lambda runs later in that object's thread, not in the
    // caller's thread. The QPointer is tested only at that moment, so a tab destroyed while the
    // worker was still busy receives no call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [receiver, fn = std::move(fn)]() mutable {
            if (receiver) {
                fn();
            }
        },
        Qt::QueuedConnection);
}

// Without a Theme instance the row icons fall back to plain gray rather than dereferencing a null
// theme.
QColor mutedInk() {
    const Theme* theme = Theme::instance();
    return theme ? theme->color(theme->tokens().inkMuted) : QColor(Qt::gray);
}

// Offered values for the number of operations between automatic backups; showValues uses 50 when
// the stored number is not one of them.
constexpr int kEveryChoices[] = {10, 50, 100};
// Offered ages in days; a stored age missing from this list shows as 30.
constexpr int kRetainChoices[] = {7, 30, 180, 365};

}  // namespace

// ---- the confirmation

BackupConfirmDialog::BackupConfirmDialog(const QString& title, const QString& confirm, QString busy,
                                         QWidget* parent)
    : QDialog(parent), confirmText_(confirm), busyText_(std::move(busy)) {
    setWindowTitle(title);
    setMinimumWidth(440);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addWidget(makeLabel(title, "section", this));
    body_ = new QVBoxLayout;
    body_->setSpacing(8);
    column->addLayout(body_);
    auto* buttons = new QHBoxLayout;
    auto* cancel = button(text("backups.cancel"), "ghost", this);
    confirm_ = button(confirm, "primary", this);
    confirm_->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm_);
    column->addSpacing(6);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The busy_ test drops a second click, so confirmed() is emitted at most once until the work's
    // owner calls finish.
    connect(confirm_, &QPushButton::clicked, this, [this] {
        if (busy_) {
            return;
        }
        busy_ = true;
        confirm_->setEnabled(false);
        confirm_->setText(busyText_);
        Q_EMIT confirmed();
    });
}

// Ends the busy state in either case. With ok set the dialog accepts and closes; with ok unset it
// stays open with its original button text, so the user can try again or cancel.
void BackupConfirmDialog::finish(bool ok) {
    busy_ = false;
    confirm_->setEnabled(true);
    confirm_->setText(confirmText_);
    if (ok) {
        accept();
    }
}

// The Cancel button is connected to QDialog::reject, but that member is virtual, so Cancel also
// lands in this override and is ignored while busy.
void BackupConfirmDialog::reject() {
    // The work under way is not abandoned half-way by Escape.
    if (!busy_) {
        QDialog::reject();
    }
}

// ---- the settings dialog

BackupSettingsDialog::BackupSettingsDialog(ShellApi& shell, BackupSettings current, QWidget* parent)
    : QDialog(parent), shell_(shell), current_(current) {
    setObjectName("backupSettingsDialog");
    setWindowTitle(text("backups.settings.title"));
    setMinimumWidth(440);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addWidget(makeLabel(text("backups.settings.title"), "section", this));
    // Each box uses its translated text as its accessible name too.
    const auto box = [this](const char* key) {
        auto* b = new QCheckBox(text(key), this);
        b->setAccessibleName(text(key));
        return b;
    };
    beforeSync_ = box("backups.settings.before-sync");
    onSync_ = box("backups.settings.on-sync");
    onImport_ = box("backups.settings.on-import");
    onRollback_ = box("backups.settings.on-rollback");
    column->addWidget(beforeSync_);
    auto* hint = wrapped(text("backups.settings.before-sync.hint"), "faint", this);
    // The left margin sets the hint in under the first check box so it reads as belonging to that
    // box.
    hint->setContentsMargins(26, 0, 0, 4);
    column->addWidget(hint);
    column->addWidget(onSync_);
    column->addWidget(onImport_);
    column->addWidget(onRollback_);

    auto* everyRow = new QHBoxLayout;
    every_ = box("backups.settings.every");
    everyN_ = new QComboBox(this);
    everyN_->setAccessibleName(text("backups.settings.every") + " " +
                               text("backups.settings.every.unit"));
    // Each item stores the number itself as item data. findData in showValues and currentData in
    // chosen rely on that data, not on the shown text.
    for (int n : kEveryChoices) {
        everyN_->addItem(QString::number(n), n);
    }
    everyRow->addWidget(every_);
    everyRow->addWidget(everyN_);
    everyRow->addWidget(makeLabel(text("backups.settings.every.unit"), nullptr, this));
    everyRow->addStretch(1);
    column->addLayout(everyRow);

    auto* retainRow = new QHBoxLayout;
    retain_ = box("backups.settings.retain");
    retainDays_ = new QComboBox(this);
    retainDays_->setAccessibleName(text("backups.settings.retain"));
    for (int days : kRetainChoices) {
        retainDays_->addItem(text("backups.settings.retain.days", {{"count", days}}), days);
    }
    retainRow->addWidget(retain_);
    retainRow->addWidget(retainDays_);
    retainRow->addStretch(1);
    column->addLayout(retainRow);

    // Each combo box is usable only while its check box is ticked; showValues sets the initial
    // enabled state, because toggled fires only on a change.
    connect(every_, &QCheckBox::toggled, everyN_, &QWidget::setEnabled);
    connect(retain_, &QCheckBox::toggled, retainDays_, &QWidget::setEnabled);

    auto* buttons = new QHBoxLayout;
    auto* cancel = button(text("backups.cancel"), "ghost", this);
    save_ = button(text("backups.settings.save"), "primary", this);
    save_->setObjectName("backupSettingsSave");
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save_);
    column->addSpacing(6);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, &BackupSettingsDialog::submit);
    showValues(current_);
}

// Zero means off for both numbers. Example: with everyNOps at 20, the box is ticked, 20 is not
// among 10, 50 and 100, so the combo box shows 50, and saving without touching it stores 50.
void BackupSettingsDialog::showValues(const BackupSettings& s) {
    beforeSync_->setChecked(s.beforeSync);
    onSync_->setChecked(s.onSync);
    onImport_->setChecked(s.onImport);
    onRollback_->setChecked(s.onImportRollback);
    every_->setChecked(s.everyNOps > 0);
    const int everyIndex = everyN_->findData(s.everyNOps);
    everyN_->setCurrentIndex(everyIndex >= 0 ? everyIndex : everyN_->findData(50));
    everyN_->setEnabled(s.everyNOps > 0);
    retain_->setChecked(s.retainDays > 0);
    const int retainIndex = retainDays_->findData(s.retainDays);
    retainDays_->setCurrentIndex(retainIndex >= 0 ? retainIndex : retainDays_->findData(30));
    retainDays_->setEnabled(s.retainDays > 0);
}

// Builds the settings purely from the widgets. An unticked box yields 0 whatever its combo box
// shows, so for example retain off with "180" selected saves retainDays as 0.
BackupSettings BackupSettingsDialog::chosen() const {
    BackupSettings s;
    s.beforeSync = beforeSync_->isChecked();
    s.onSync = onSync_->isChecked();
    s.onImport = onImport_->isChecked();
    s.onImportRollback = onRollback_->isChecked();
    s.everyNOps = every_->isChecked() ? everyN_->currentData().toInt() : 0;
    s.retainDays = retain_->isChecked() ? retainDays_->currentData().toInt() : 0;
    return s;
}

// Runs from the Save button and from Ctrl/Cmd+Enter, so the busy_ test keeps a second press from
// starting another write while the first is pending.
void BackupSettingsDialog::submit() {
    if (busy_) {
        return;
    }
    const BackupSettings next = chosen();
    const BackupSettings previous = current_;
    // Unchanged settings close the dialog without any write or saved() signal.
    if (next == previous) {
        accept();
        return;
    }
    busy_ = true;
    save_->setEnabled(false);
    save_->setText(text("backups.settings.saving"));
    // The write's callback may arrive after the dialog is closed and deleted; the QPointer turns
    // that case into an early return.
    QPointer<BackupSettingsDialog> self(this);
    shell_.write(
        [next, previous](db::Store& store) {
            dataformat::saveBackupSettings(store.db(), next, previous);
        },
        i18n::t("backups.action.save-settings"),
        [self, previous](std::exception_ptr error) {
            if (!self) {
                return;
            }
            self->busy_ = false;
            self->save_->setEnabled(true);
            self->save_->setText(text("backups.settings.save"));
            // On failure the widgets go back to the values the dialog opened with, and the dialog
            // stays open.
            if (error) {
                self->showValues(previous);  // the banner says why; nothing was saved
                return;
            }
            // saved() is emitted before accept(), so receivers such as the tab's reload run while
            // the dialog still exists.
            Q_EMIT self->saved();
            self->accept();
        });
}

// Only Enter or Return combined with Ctrl or Meta saves; any other key, plain Enter included, gets
// QDialog's default handling.
void BackupSettingsDialog::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        submit();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Escape and Cancel both end here; while a save is pending they do nothing, so the write's
// callback still finds the dialog.
void BackupSettingsDialog::reject() {
    if (!busy_) {
        QDialog::reject();
    }
}

// ---- the tab

BackupsTab::BackupsTab(ShellApi& shell, QWidget* parent) : QWidget(parent), shell_(shell) {
    setObjectName("backupsTab");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(16);
    // The three figure tiles are filled by draw from view_.count, view_.last and view_.size, in
    // that order, through the three parallel label arrays.
    for (int i = 0; i < 3; ++i) {
        auto* card = makeCard(this);
        auto* tile = new QVBoxLayout(card);
        tile->setContentsMargins(20, 16, 20, 16);
        tile->setSpacing(4);
        figureLabels_[i] = makeLabel({}, "eyebrow", card);
        figureValues_[i] = makeLabel({}, "section", card);
        figureHints_[i] = makeLabel({}, "faint", card);
        tile->addWidget(figureLabels_[i]);
        tile->addWidget(figureValues_[i]);
        tile->addWidget(figureHints_[i]);
        figures->addWidget(card, 1);
    }
    column->addLayout(figures);

    auto* autoCard = makeCard(this);
    auto* autoRow = new QHBoxLayout(autoCard);
    autoRow->setContentsMargins(24, 16, 24, 16);
    auto* autoText = new QVBoxLayout;
    autoText->setSpacing(4);
    autoTitle_ = makeLabel({}, "section", autoCard);
    autoSummary_ = wrapped({}, "muted", autoCard);
    autoSummary_->setObjectName("backupsAutoSummary");
    autoText->addWidget(autoTitle_);
    autoText->addWidget(autoSummary_);
    autoRow->addLayout(autoText, 1);
    auto* configure = button(text("backups.auto.configure"), "ghost", autoCard);
    configure->setObjectName("backupsConfigure");
    autoRow->addWidget(configure, 0, Qt::AlignVCenter);
    column->addWidget(autoCard);

    auto* listCard = makeCard(this);
    auto* list = new QVBoxLayout(listCard);
    list->setContentsMargins(24, 16, 24, 16);
    list->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(makeLabel(text("backups.list.title"), "section", listCard));
    header->addStretch(1);
    allBooks_ = new QCheckBox(text("backups.all-books"), listCard);
    allBooks_->setObjectName("backupsAllBooks");
    allBooks_->setAccessibleName(text("backups.all-books"));
    header->addWidget(allBooks_);
    create_ = button(text("backups.create"), "primary", listCard);
    create_->setObjectName("backupsCreate");
    header->addWidget(create_);
    list->addLayout(header);

    // The progress panel stays hidden until a create or restore calls showProgress;
    // hideProgressSoon or a failure hides it again.
    progress_ = new QWidget(listCard);
    progress_->setObjectName("backupsProgress");
    auto* progress = new QVBoxLayout(progress_);
    progress->setContentsMargins(0, 4, 0, 4);
    progress->setSpacing(4);
    progressTitle_ = makeLabel({}, nullptr, progress_);
    progressHint_ = makeLabel({}, "muted", progress_);
    progressBar_ = new QProgressBar(progress_);
    progressBar_->setRange(0, 100);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedHeight(6);
    progress->addWidget(progressTitle_);
    progress->addWidget(progressHint_);
    progress->addWidget(progressBar_);
    progress_->hide();
    list->addWidget(progress_);

    rows_ = new QWidget(listCard);
    rows_->setObjectName("backupsRows");
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(2);
    list->addWidget(rows_);
    empty_ = wrapped({}, "muted", listCard);
    empty_->setObjectName("backupsEmpty");
    list->addWidget(empty_);

    // The pager stays hidden until a read returns a non-empty page label.
    pager_ = new QWidget(listCard);
    auto* pager = new QHBoxLayout(pager_);
    pager->setContentsMargins(0, 8, 0, 0);
    earlier_ = button(text("backups.page.earlier"), "ghost", pager_);
    later_ = button(text("backups.page.later"), "ghost", pager_);
    pageLabel_ = makeLabel({}, "muted", pager_);
    pager->addWidget(earlier_);
    pager->addStretch(1);
    pager->addWidget(pageLabel_);
    pager->addStretch(1);
    pager->addWidget(later_);
    pager_->hide();
    list->addWidget(pager_);
    column->addWidget(listCard);
    column->addStretch(1);

    connect(configure, &QPushButton::clicked, this, [this] { openSettings(); });
    connect(create_, &QPushButton::clicked, this, &BackupsTab::createNow);
    // Switching between this book and all books starts again from page 1, since the old page
    // number may not exist in the other list.
    connect(allBooks_, &QCheckBox::toggled, this, [this] {
        page_ = 1;
        reload();
    });
    // Page numbers grow toward older backups: "earlier" asks for page + 1 and "later" for page -
    // 1, both relative to the page the last read returned.
    connect(earlier_, &QPushButton::clicked, this, [this] {
        page_ = view_.page + 1;
        reload();
    });
    connect(later_, &QPushButton::clicked, this, [this] {
        page_ = view_.page - 1;
        reload();
    });
    // Drawing the empty default view gives the widgets their initial state; the empty-list text
    // stays hidden because loaded_ is still false.
    draw();
}

// Every time the tab becomes visible it reads again, so backups made elsewhere since the last
// visit appear.
void BackupsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reload();
}

// Does nothing when the shell has no screen data yet. Everything the read needs is copied into
// locals first, so the read function captures values and not the tab.
void BackupsTab::reload() {
    const appcore::ScreenData* data = shell_.data();
    if (data == nullptr) {
        return;
    }
    const std::string bookId = data->book.id;
    const bool all = allBooks_->isChecked();
    // The id is copied here, so a restore or delete finishing after this moment does not change
    // what this read sees.
    const auto restored = restoredBackupId();
    const int page = page_;
    // Example: reload A takes generation 1 and reload B takes 2; if A's answer arrives after B
    // began, 1 differs from 2 and A's view is dropped.
    const std::uint64_t generation = ++generation_;
    shell_.read(
        this,
        [bookId, all, restored, page](db::Store& store) {
            return appcore::readBackupsTab(store.db(), BackupStore::forProcess(), bookId, all,
                                           restored, page);
        },
        [this, generation](appcore::BackupsTabView view) {
            if (generation != generation_) {
                return;  // a newer read is on its way
            }
            view_ = std::move(view);
            // page_ is taken back from the view, so whatever page the read settled on becomes the
            // base for the earlier and later buttons.
            page_ = view_.page;
            loaded_ = true;
            draw();
        },
        i18n::t("backups.action.read"));
}

// Redraws every widget from view_ alone; no widget keeps state of its own between draws except the
// check box and the busy flag.
void BackupsTab::draw() {
    const appcore::BackupFigure* figures[3] = {&view_.count, &view_.last, &view_.size};
    for (int i = 0; i < 3; ++i) {
        figureLabels_[i]->setText(qs(figures[i]->label));
        figureValues_[i]->setText(qs(figures[i]->value));
        figureHints_[i]->setText(qs(figures[i]->hint));
    }
    autoTitle_->setText(qs(view_.autoTitle));
    autoSummary_->setText(qs(view_.autoSummary));

    // deleteLater defers deleting the old rows to the event loop, so a row whose button click led
    // to this redraw is not destroyed while its click is still being handled.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->deleteLater();
        }
        delete item;
    }
    const QColor ink = mutedInk();
    for (const auto& group : view_.groups) {
        auto* title = makeLabel(qs(group.title), "eyebrow", rows_);
        title->setContentsMargins(0, 10, 0, 2);
        rowsLayout_->addWidget(title);
        for (const auto& r : group.rows) {
            auto* line = new QFrame(rows_);
            line->setObjectName("backupRow");
            line->setProperty("backupId", qs(r.entry.id));
            auto* h = new QHBoxLayout(line);
            h->setContentsMargins(0, 4, 0, 4);
            h->setSpacing(12);
            auto* time = makeLabel(qs(r.time), nullptr, line);
            time->setMinimumWidth(110);
            h->addWidget(time);
            QString what = qs(r.kindLabel);
            if (!r.bookNote.empty()) {
                what += QStringLiteral(" · ") + qs(r.bookNote);
            }
            auto* kind = makeLabel(what, "muted", line);
            h->addWidget(kind, 1);
            if (r.current) {
                h->addWidget(makeLabel(text("backups.current"), "faint", line));
            }
            auto* badge = makeLabel(qs(r.badge), "eyebrow", line);
            h->addWidget(badge);
            auto* size = makeLabel(qs(r.size), "muted", line);
            size->setMinimumWidth(64);
            size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            h->addWidget(size);
            // Builds each icon button in the current row's layout, with the key's translation as
            // tooltip and accessible name, and the object name used to find it.
            const auto tool = [&](const char* iconName, const char* key, const char* name) {
                auto* b = new QToolButton(line);
                b->setObjectName(name);
                b->setIcon(icon(QString::fromLatin1(iconName), ink, 16));
                b->setToolTip(text(key));
                b->setAccessibleName(text(key));
                b->setAutoRaise(true);
                b->setCursor(Qt::PointingHandCursor);
                h->addWidget(b);
                return b;
            };
            // The id is copied into the click handlers because the row view r belongs to view_,
            // which the next reload replaces.
            const std::string id = r.entry.id;
            connect(tool("refresh", "backups.row.restore", "backupRestore"), &QToolButton::clicked,
                    this, [this, id] { askRestore(id); });
            connect(tool("trash", "backups.row.delete", "backupDelete"), &QToolButton::clicked,
                    this, [this, id] { askDelete(id); });
            rowsLayout_->addWidget(line);
        }
    }
    // Before the first read finishes, neither the rows nor the empty text show, so the list does
    // not flash "no backups" while data is loading.
    rows_->setVisible(!view_.groups.empty());
    empty_->setText(qs(view_.emptyText));
    empty_->setVisible(loaded_ && view_.groups.empty());
    pager_->setVisible(!view_.pageLabel.empty());
    pageLabel_->setText(qs(view_.pageLabel));
    earlier_->setEnabled(view_.hasEarlier);
    later_->setEnabled(view_.hasLater);
    // The create button follows busy_, so a redraw during a create or restore keeps it disabled.
    create_->setEnabled(!busy_);
}

// Returns a pointer into view_; it stays valid only until the next successful reload replaces the
// view, so callers copy what they need.
const appcore::BackupRowView* BackupsTab::row(const std::string& id) const {
    for (const auto& g : view_.groups) {
        for (const auto& r : g.rows) {
            if (r.entry.id == id) {
                return &r;
            }
        }
    }
    return nullptr;
}

void BackupsTab::showProgress(const QString& title, const QString& hint, int percent) {
    progressTitle_->setText(title);
    progressHint_->setText(hint);
    progressBar_->setValue(percent);
    progress_->show();
}

// The timer is tied to the tab, so it never fires after the tab is gone; if another create or
// restore has started meanwhile, busy_ keeps the panel up.
void BackupsTab::hideProgressSoon(int ms) {
    QTimer::singleShot(ms, this, [this] {
        if (!busy_) {
            progress_->hide();
        }
    });
}

// Progress runs 10 (serialising), then 60 (writing, reported by takeBackup's callback from the
// worker), then 100 before hiding after 350 ms.
void BackupsTab::createNow() {
    const appcore::ScreenData* data = shell_.data();
    if (busy_ || data == nullptr) {
        return;
    }
    busy_ = true;
    create_->setEnabled(false);
    showProgress(text("backups.create.stage.serialise"),
                 text("backups.create.stage.serialise.hint"), 10);
    const std::string bookId = data->book.id;
    QPointer<BackupsTab> self(this);
    shell_.runInBackground(this, [self, bookId](db::Store& store) -> std::function<void()> {
        try {
            dataformat::takeBackup(store.db(), BackupStore::forProcess(), store.deviceId(), bookId,
                                   dataformat::backup_kind::kManual, [self] {
                                       onWindowThread(self, [self] {
                                           self->showProgress(
                                               text("backups.create.stage.write"),
                                               text("backups.create.stage.write.hint"), 60);
                                       });
                                   });
            // Success goes back to page 1, where the newest backups are, so the fresh backup is
            // listed.
            return [self] {
                self->busy_ = false;
                self->showProgress(text("backups.create.stage.done"),
                                   text("backups.create.stage.done.hint"), 100);
                self->hideProgressSoon(350);
                self->page_ = 1;
                self->reload();
            };
        } catch (...) {
            // The exception is kept as an exception_ptr and rethrown in the returned closure, so
            // reportError gets it as a std::exception together with the action's name.
            const std::exception_ptr error = std::current_exception();
            return [self, error] {
                self->busy_ = false;
                self->progress_->hide();
                self->create_->setEnabled(true);
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& failure) {
                    self->shell_.reportError(failure, i18n::t("backups.action.create"));
                }
            };
        }
    });
}

// Returns null and shows nothing when the id is not in the current view or a create or restore is
// running. The dialog deletes itself on close.
BackupConfirmDialog* BackupsTab::askRestore(const std::string& id) {
    const appcore::BackupRowView* r = row(id);
    if (r == nullptr || busy_) {
        return nullptr;
    }
    auto* dialog =
        new BackupConfirmDialog(text("backups.restore.title"), text("backups.restore.confirm"),
                                text("backups.restore.busy"), this);
    dialog->setObjectName("backupRestoreDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->body()->addWidget(wrapped(
        text("backups.restore.text", {{"time", r->time}, {"size", r->size}}), nullptr, dialog));
    auto* important = wrapped(
        bold(text("backups.restore.important"), text("backups.restore.warning")), nullptr, dialog);
    important->setTextFormat(Qt::RichText);
    dialog->body()->addWidget(important);
    // Unlike bold(), this joins the bold lead and the explanation without a space; both parts are
    // escaped here because the label is rich text.
    auto* sync = wrapped(QStringLiteral("<b>%1</b>%2")
                             .arg(text("backups.restore.sync").toHtmlEscaped(),
                                  text("backups.restore.sync.why").toHtmlEscaped()),
                         "muted", dialog);
    sync->setTextFormat(Qt::RichText);
    dialog->body()->addWidget(sync);
    // The row is copied by value, since a reload before the user confirms would free the view the
    // pointer r refers to.
    const appcore::BackupRowView chosen = *r;
    // The dialog deletes itself when closed, so restore receives a QPointer and tests it before
    // calling finish.
    QPointer<BackupConfirmDialog> guard(dialog);
    connect(dialog, &BackupConfirmDialog::confirmed, this,
            [this, chosen, guard] { restore(chosen, guard); });
    dialog->open();
    return dialog;
}

// Progress runs 5 (reading the blob), 25 (applying it), 65 (reloading screens), 90 (after
// refreshAll) and 100 once a trailing job on the worker finishes.
void BackupsTab::restore(const appcore::BackupRowView& chosen,
                         QPointer<BackupConfirmDialog> dialog) {
    busy_ = true;
    create_->setEnabled(false);
    const QString heading = text("backups.restore.overlay");
    const auto stage = [heading](const char* key) {
        return heading + QStringLiteral(" · ") + text(key);
    };
    showProgress(stage("backups.restore.stage.read"), text("backups.restore.stage.read.hint"), 5);
    const std::string id = chosen.entry.id;
    const std::string bookId = chosen.entry.bookId;
    QPointer<BackupsTab> self(this);
    shell_.runInBackground(
        this, [self, id, bookId, dialog, stage](db::Store& store) -> std::function<void()> {
            try {
                const BackupStore backups = BackupStore::forProcess();
                // The backup is read in full before anything is applied, so a failed read leaves
                // the book untouched and reaches the catch below.
                const std::string blob = backups.read(id);
                onWindowThread(self, [self, stage] {
                    self->showProgress(stage("backups.restore.stage.apply"),
                                       text("backups.restore.stage.apply.hint"), 25);
                });
                dataformat::restoreWithSafetyBackup(store.db(), backups, store.deviceId(), blob,
                                                    bookId, store.ctx());
                // Runs only on success: the restored id is recorded before the next reload, so the
                // list can mark the restored backup as current.
                return [self, id, bookId, dialog, stage] {
                    restoredBackupId() = id;
                    self->busy_ = false;
                    self->showProgress(stage("backups.restore.stage.reload"),
                                       text("backups.restore.stage.reload.hint"), 65);
                    if (dialog) {
                        dialog->finish(true);
                    }
                    const appcore::ScreenData* data = self->shell_.data();
                    // When the restored backup belongs to a book other than the open one, the
                    // shell switches to that book and this closure stops before refreshAll and the
                    // final progress steps.
                    if (data != nullptr && data->book.id != bookId) {
                        // A backup of another book (or of a deleted one, now back): open it.
                        self->shell_.switchBook(bookId);
                        return;
                    }
                    self->shell_.refreshAll();
                    self->progressBar_->setValue(90);
                    // The screens' reads are queued on the same worker: this one ends last.
                    self->shell_.runInBackground(self, [self](db::Store&) -> std::function<void()> {
                        return [self] {
                            self->progressBar_->setValue(100);
                            self->hideProgressSoon(400);
                            self->reload();
                        };
                    });
                };
            } catch (const std::exception& e) {
                // The message is built inside the background function, so the window closure
                // receives only a QString.
                const QString message =
                    qs(i18n::describeError(e, i18n::t("backups.action.restore")));
                return [self, dialog, message] {
                    self->busy_ = false;
                    self->progress_->hide();
                    self->create_->setEnabled(true);
                    // The confirmation is closed with finish(true) on failure too, and the failure
                    // box below takes its place.
                    if (dialog) {
                        dialog->finish(true);
                    }
                    self->showRestoreFailure(message);
                    self->reload();
                };
            }
        });
}

// Opens a separate dialog, not a shell banner; it deletes itself when closed.
void BackupsTab::showRestoreFailure(const QString& message) {
    auto* box = new QDialog(this);
    box->setObjectName("backupRestoreFailed");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(text("backups.restore.failed"));
    box->setMinimumWidth(400);
    auto* column = new QVBoxLayout(box);
    column->addWidget(makeLabel(text("backups.restore.failed"), "section", box));
    column->addWidget(wrapped(message, "error", box));
    auto* close = button(text("backups.close"), "ghost", box);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    column->addLayout(buttons);
    connect(close, &QPushButton::clicked, box, &QDialog::accept);
    // errorBox_ is a QPointer, so it reads null once the box has closed and deleted itself.
    errorBox_ = box;
    box->open();
}

// Unlike askRestore, confirming a delete does not set the tab's busy_ flag; only the dialog's own
// busy state blocks a second click.
BackupConfirmDialog* BackupsTab::askDelete(const std::string& id) {
    if (row(id) == nullptr || busy_) {
        return nullptr;
    }
    auto* dialog =
        new BackupConfirmDialog(text("backups.delete.title"), text("backups.delete.confirm"),
                                text("backups.delete.busy"), this);
    dialog->setObjectName("backupDeleteDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Setting the "destructive" role gives the confirm button the stylesheet's look for that role.
    dialog->confirmButton()->setProperty("role", "destructive");
    dialog->body()->addWidget(wrapped(text("backups.delete.text"), "muted", dialog));
    QPointer<BackupConfirmDialog> guard(dialog);
    QPointer<BackupsTab> self(this);
    // The removal runs on the worker and touches only the backup store, not the database passed
    // in.
    connect(dialog, &BackupConfirmDialog::confirmed, this, [self, id, guard] {
        self->shell_.runInBackground(self, [self, id, guard](db::Store&) -> std::function<void()> {
            try {
                BackupStore::forProcess().remove(id);
                return [self, id, guard] {
                    // Forgets the restored id when that very backup is deleted, so later reads no
                    // longer mark it.
                    if (restoredBackupId() == id) {
                        restoredBackupId().reset();
                    }
                    if (guard) {
                        guard->finish(true);
                    }
                    self->reload();
                };
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                return [self, guard, error] {
                    // Failure also closes the confirmation; the shell reports the error, and the
                    // list is read again either way.
                    if (guard) {
                        guard->finish(true);
                    }
                    try {
                        std::rethrow_exception(error);
                    } catch (const std::exception& failure) {
                        self->shell_.reportError(failure, i18n::t("backups.action.delete"));
                    }
                    self->reload();
                };
            }
        });
    });
    dialog->open();
    return dialog;
}

// The dialog starts from the settings of the last read; before the first read finishes these are
// the view's defaults.
BackupSettingsDialog* BackupsTab::openSettings() {
    auto* dialog = new BackupSettingsDialog(shell_, view_.settings, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A successful save triggers reload, so the summary card shows the new settings.
    connect(dialog, &BackupSettingsDialog::saved, this, &BackupsTab::reload);
    dialog->open();
    return dialog;
}

}  // namespace zorvik::ui
