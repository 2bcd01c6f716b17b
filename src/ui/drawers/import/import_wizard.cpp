/*
 * Walks the person through importing operations on five stacked pages: source tiles, file pick,
 * column mapping, preview and progress, moved between by goTo. Reading the file, preparing the
 * preview and writing the import each go through shell_.runInBackground, whose worker lambda
 * returns a closure that runs back on the window side, guarded by a QPointer so a wizard already
 * gone ignores it. There are two paths that share the preview and apply pages. A parser tile keeps
 * the file bytes and its key in source_, while the universal path keeps the opened file in file_
 * and builds a mapping from the role combos. busy_ stops a second file, preview or apply job from
 * starting while one runs, and applying_ keeps the dialog from being rejected while the import is
 * written.
 */
#include "ui/drawers/import/import_wizard.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "dataformat/backups.h"
#include "host/log.h"
#include "i18n/describe_error.h"
#include "io/import_table.h"
#include "ui/kit/text.h"
#include "ui/shell/app_root.h"
#include "ui/shell/shell_api.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {
namespace {

// The bar counts in thousandths so the write moves it smoothly.
constexpr int kBarSteps = 1000;
// The result stays on the progress screen for a moment before the wizard closes.
constexpr int kCloseDelayMs = 350;

// Builds a push button whose accessible name is its label, with a pointing cursor; a null role
// sets no "role" property at all.
QPushButton* button(const QString& label, const char* role, QWidget* parent) {
    auto* b = new QPushButton(label, parent);
    if (role != nullptr) {
        b->setProperty("role", role);
    }
    b->setAccessibleName(label);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// A label from makeLabel with word wrap on, used for texts that may run past one line, such as
// errors and hints.
QLabel* wrapped(const QString& content, const char* role, QWidget* parent) {
    auto* l = makeLabel(content, role, parent);
    l->setWordWrap(true);
    return l;
}

// Converts each line through qs and joins them with sep; an empty vector gives an empty string,
// which callers showing warnings or checks pair with setVisible(!empty) to hide the label.
QString joinedLines(const std::vector<std::string>& lines, const QString& sep) {
    QStringList out;
    for (const auto& l : lines) {
        out << qs(l);
    }
    return out.join(sep);
}

// A read-only table with no selection, no grid and no row numbers, one column per header; callers
// size it with setRowCount and fill the cells themselves.
QTableWidget* makeTable(const QStringList& headers, QWidget* parent) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return table;
}

// Returns the stored key of the last chosen source. A missing AppRoot and a store that throws both
// give nullopt, which the source page turns into an empty key.
std::optional<std::string> storedLastSource() {
    try {
        if (AppRoot* root = AppRoot::instance()) {
            return root->localStore().get(appcore::kImportLastSourceKey);
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void storeLastSource(const std::string& key) {
    // Remembering the choice is a convenience; storage that fails only loses it.
    try {
        if (AppRoot* root = AppRoot::instance()) {
            root->localStore().set(appcore::kImportLastSourceKey, key);
        }
    } catch (const std::exception&) {
    }
}

// The person's words for a failure, with the reader's or parser's own message under them.
QString failureText(const std::exception& e, const std::string& action) {
    QString text = qs(i18n::describeError(e, action));
    const QString own = QString::fromUtf8(e.what());
    // The reader's own message is added only when it says something new: an empty what() or one
    // equal to the described text is left out, so the notice never shows the same line twice.
    if (!own.isEmpty() && own != text) {
        text += QStringLiteral("\n") + own;
    }
    return text;
}

}  // namespace

// Returns null and opens nothing when the shell has no screen data, because the wizard needs the
// book id from it. WA_DeleteOnClose makes the wizard delete itself once closed, and open() shows
// it without blocking the caller.
ImportWizard* openImportWizard(ShellApi& shell, QWidget* parent, bool fromSource,
                               const std::string& accountId) {
    const appcore::ScreenData* data = shell.data();
    if (data == nullptr) {
        return nullptr;
    }
    ImportWizardSetup setup;
    setup.bookId = data->book.id;
    setup.fromSource = fromSource;
    setup.accountId = accountId;
    auto* wizard = new ImportWizard(shell, std::move(setup), parent);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->open();
    return wizard;
}

// Pages must be added in the order of the Step values, since goTo uses a Step as the stack index,
// step() casts the index back, and setBusy finds the source page by SourceStep. The account read
// starts before the first page shows; fromSource decides whether the wizard opens on the source
// tiles or straight on file pick.
ImportWizard::ImportWizard(ShellApi& shell, ImportWizardSetup setup, QWidget* parent)
    : QDialog(parent), shell_(shell), setup_(std::move(setup)) {
    setObjectName("importWizard");
    setWindowTitle(text("import.dialog.title"));
    setMinimumWidth(880);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->setSpacing(12);
    // The notice sits above the page stack so a failure stays visible whatever page is current;
    // goTo hides it on every page change.
    notice_ = wrapped({}, "error", this);
    notice_->setObjectName("importNotice");
    notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice_->hide();
    outer->addWidget(notice_);
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_, 1);
    pages_->addWidget(buildSourcePage());
    pages_->addWidget(buildPickPage());
    pages_->addWidget(buildMapPage());
    pages_->addWidget(buildPreviewPage());
    pages_->addWidget(buildProgressPage());
    loadAccounts();
    goTo(setup_.fromSource ? SourceStep : PickStep);
}

// ---- pages

QWidget* ImportWizard::buildSourcePage() {
    // One tile per entry of importSourceTiles, each calling chooseSource with its own key. The
    // last-source hint is shown only when its text is not empty.
    auto* page = new QWidget(pages_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(makeLabel(text("import.source.title"), "section", page));
    column->addWidget(wrapped(text("import.source.hint"), "muted", page));
    lastSource_ =
        wrapped(qs(appcore::lastSourceHint(storedLastSource().value_or(""))), "muted", page);
    lastSource_->setObjectName("importLastSource");
    lastSource_->setVisible(!lastSource_->text().isEmpty());
    column->addWidget(lastSource_);
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    int i = 0;
    QWidget* previous = nullptr;
    for (const auto& tile : appcore::importSourceTiles()) {
        auto* b = button(qs(tile.title) + QStringLiteral("\n") + qs(tile.subtitle), "pick", page);
        b->setObjectName(qs("importTile_" + tile.key));
        b->setAccessibleName(qs(tile.title));
        b->setAccessibleDescription(qs(tile.subtitle));
        b->setMinimumHeight(64);
        b->setStyleSheet(QStringLiteral("text-align: left; padding: 8px 14px;"));
        connect(b, &QPushButton::clicked, this, [this, key = tile.key] { chooseSource(key); });
        // Two tiles to a row: i / 2 is the row and i % 2 the column, so the fifth tile (i = 4)
        // lands on row 2, column 0.
        grid->addWidget(b, i / 2, i % 2);
        // Tab order is chained explicitly, in the order the tiles were created.
        if (previous != nullptr) {
            setTabOrder(previous, b);
        }
        previous = b;
        ++i;
    }
    column->addLayout(grid);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    auto* cancel = button(text("export.cancel"), "ghost", page);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return page;
}

// The choose button opens the file dialog through pickFile. The back button only makes sense when
// the wizard began on the source tiles, so goTo shows it only when fromSource is set.
QWidget* ImportWizard::buildPickPage() {
    auto* page = new QWidget(pages_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(makeLabel(text("import.pick.title"), "section", page));
    for (const char* key : {"import.pick.csv", "import.pick.xlsx", "import.pick.json",
                            "import.pick.values", "import.pick.rollback"}) {
        column->addWidget(wrapped(QStringLiteral("•  ") + text(key), "muted", page));
    }
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    pickBack_ = button(text("import.preview.back"), "ghost", page);
    auto* cancel = button(text("export.cancel"), "ghost", page);
    choose_ = button(text("import.pick.choose"), "primary", page);
    choose_->setObjectName("importChoose");
    choose_->setDefault(true);
    buttons->addWidget(pickBack_);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(choose_);
    column->addLayout(buttons);
    connect(pickBack_, &QPushButton::clicked, this, [this] { goTo(SourceStep); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(choose_, &QPushButton::clicked, this, &ImportWizard::pickFile);
    return page;
}

// Mapping page for the universal path: an optional preset banner, the default account, and one row
// per file column with an example value and a role combo. recheck runs on any change of the
// account or of a role and decides whether Next is enabled.
QWidget* ImportWizard::buildMapPage() {
    auto* page = new QWidget(pages_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(makeLabel(text("import.map.title"), "section", page));

    preset_ = new QFrame(page);
    preset_->setObjectName("banner");
    preset_->setProperty("kind", "warning");
    auto* presetRow = new QHBoxLayout(preset_);
    presetRow->setContentsMargins(14, 10, 10, 10);
    presetText_ = wrapped({}, nullptr, preset_);
    presetText_->setObjectName("importPresetText");
    usePreset_ = button(text("import.map.use-preset"), "primary", preset_);
    usePreset_->setObjectName("importUsePreset");
    auto* manual = button(text("import.map.manual"), "ghost", preset_);
    manual->setObjectName("importManual");
    presetRow->addWidget(presetText_, 1);
    presetRow->addWidget(usePreset_, 0, Qt::AlignVCenter);
    presetRow->addWidget(manual, 0, Qt::AlignVCenter);
    preset_->hide();
    column->addWidget(preset_);
    // Choosing manual mapping only hides the banner; the roles already on screen stay as they are.
    connect(manual, &QPushButton::clicked, preset_, &QWidget::hide);
    // Using the preset switches to the parser path: the universal file's bytes are copied into
    // parserBytes_, and parserFromMapping_ records that Back from the preview returns to this
    // mapping rather than to the pick page. prepareParser then runs the preset's source as if its
    // tile had been chosen.
    connect(usePreset_, &QPushButton::clicked, this, [this] {
        if (file_ && file_->preset) {
            parserFromMapping_ = true;
            parserBytes_ = std::make_shared<const std::string>(file_->bytes);
            parserFileName_ = file_->fileName;
            prepareParser(file_->preset->source);
        }
    });

    auto* accountRow = new QHBoxLayout;
    accountRow->addWidget(makeLabel(text("import.map.default-account"), nullptr, page));
    defaultAccount_ = new QComboBox(page);
    defaultAccount_->setObjectName("importDefaultAccount");
    defaultAccount_->setAccessibleName(text("import.map.default-account"));
    defaultAccount_->setMinimumWidth(280);
    // The first item has an empty id and means no default account; currentChoice leaves
    // defaultAccountId unset for it. loadAccounts appends the real accounts after it, so those
    // start at index 1.
    defaultAccount_->addItem(text("import.map.no-default-account"), QString());
    accountRow->addWidget(defaultAccount_);
    accountRow->addStretch(1);
    column->addLayout(accountRow);
    connect(defaultAccount_, &QComboBox::currentIndexChanged, this, [this] { recheck(); });

    fileLine_ = wrapped({}, "muted", page);
    fileLine_->setObjectName("importFileLine");
    column->addWidget(fileLine_);
    mapping_ = makeTable(
        {text("import.map.column"), text("import.map.example"), text("import.map.role")}, page);
    mapping_->setObjectName("importMapping");
    mapping_->setAccessibleName(text("import.map.title"));
    mapping_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    mapping_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    mapping_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    mapping_->setMinimumHeight(260);
    column->addWidget(mapping_, 1);
    checks_ = wrapped({}, "error", page);
    checks_->setObjectName("importChecks");
    column->addWidget(checks_);

    auto* buttons = new QHBoxLayout;
    auto* back = button(text("import.preview.back"), "ghost", page);
    next_ = button(text("import.map.next"), "primary", page);
    next_->setObjectName("importNext");
    next_->setDefault(true);
    buttons->addWidget(back);
    buttons->addStretch(1);
    buttons->addWidget(next_);
    column->addLayout(buttons);
    connect(back, &QPushButton::clicked, this, [this] { goTo(PickStep); });
    connect(next_, &QPushButton::clicked, this, &ImportWizard::preparePreview);
    return page;
}

// Preview page shared by both paths: a status column with no header text (its tooltip names it),
// seven text columns filled by showPreview, a collapsible category list, and the apply button
// whose label comes from the preview.
QWidget* ImportWizard::buildPreviewPage() {
    auto* page = new QWidget(pages_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    previewTitle_ = makeLabel({}, "section", page);
    previewTitle_->setObjectName("importPreviewTitle");
    column->addWidget(previewTitle_);
    summary_ = wrapped({}, nullptr, page);
    summary_->setObjectName("importSummary");
    column->addWidget(summary_);
    warnings_ = wrapped({}, "muted", page);
    warnings_->setObjectName("importWarnings");
    column->addWidget(warnings_);
    categoriesToggle_ = new QToolButton(page);
    categoriesToggle_->setObjectName("importCategoriesToggle");
    categoriesToggle_->setCheckable(true);
    categoriesToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    categoriesToggle_->setArrowType(Qt::RightArrow);
    categoriesToggle_->setAutoRaise(true);
    column->addWidget(categoriesToggle_, 0, Qt::AlignLeft);
    categories_ = makeLabel({}, "muted", page);
    categories_->setObjectName("importCategories");
    categories_->setTextFormat(Qt::PlainText);
    categories_->setContentsMargins(24, 0, 0, 0);
    categories_->hide();
    column->addWidget(categories_);
    // The arrow follows the toggle: pointing down while the category list is open, right while it
    // is closed.
    connect(categoriesToggle_, &QToolButton::toggled, this, [this](bool open) {
        categories_->setVisible(open);
        categoriesToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });

    preview_ = makeTable({QString(), text("import.preview.date"), text("import.preview.amount"),
                          text("import.preview.account"), text("import.preview.target"),
                          text("import.preview.description"), text("import.preview.counterparty"),
                          text("import.preview.category")},
                         page);
    preview_->setObjectName("importPreview");
    preview_->setAccessibleName(text("import.preview.title"));
    preview_->horizontalHeaderItem(0)->setToolTip(text("import.preview.status"));
    auto* header = preview_->horizontalHeader();
    for (int c : {0, 1, 2, 3, 4}) {
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    header->setSectionResizeMode(5, QHeaderView::Stretch);
    header->setSectionResizeMode(6, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(7, QHeaderView::ResizeToContents);
    preview_->setMinimumHeight(300);
    column->addWidget(preview_, 1);
    more_ = wrapped({}, "muted", page);
    more_->setObjectName("importMore");
    column->addWidget(more_);

    auto* buttons = new QHBoxLayout;
    auto* back = button(text("import.preview.back"), "ghost", page);
    back->setObjectName("importBack");
    asUniversal_ = button(text("import.preview.parser.universal"), "ghost", page);
    asUniversal_->setObjectName("importAsUniversal");
    apply_ = button({}, "primary", page);
    apply_->setObjectName("importApply");
    apply_->setDefault(true);
    buttons->addWidget(back);
    buttons->addWidget(asUniversal_);
    buttons->addStretch(1);
    buttons->addWidget(apply_);
    column->addLayout(buttons);
    // Back depends on how the preview was reached: the universal path (empty source_) and a preset
    // used from the mapping both return to the mapping, with source_ cleared so it is universal
    // again; a parser tile goes back to where the wizard began, the tiles or the pick page.
    connect(back, &QPushButton::clicked, this, [this] {
        if (source_.empty() || parserFromMapping_) {
            source_.clear();
            goTo(MapStep);
        } else {
            goTo(setup_.fromSource ? SourceStep : PickStep);
        }
    });
    // Reading the same file as universal drops the parser choice, stores the generic source as the
    // last one and returns to the pick page, because the universal path needs the file opened
    // again through openUniversalFile.
    connect(asUniversal_, &QPushButton::clicked, this, [this] {
        source_.clear();
        parserFromMapping_ = false;
        storeLastSource(appcore::kGenericSource);
        goTo(PickStep);
    });
    connect(apply_, &QPushButton::clicked, this, &ImportWizard::startApply);
    return page;
}

// Progress page: a stage label, a bar measured in kBarSteps and a detail line, all set by
// showProgress from the worker's reports.
QWidget* ImportWizard::buildProgressPage() {
    auto* page = new QWidget(pages_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 40, 0, 40);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(makeLabel(text("import.progress.title"), "section", page), 0,
                      Qt::AlignHCenter);
    stage_ = makeLabel({}, nullptr, page);
    stage_->setObjectName("importStage");
    column->addWidget(stage_, 0, Qt::AlignHCenter);
    bar_ = new QProgressBar(page);
    bar_->setObjectName("importProgress");
    bar_->setRange(0, kBarSteps);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    bar_->setMaximumWidth(520);
    column->addWidget(bar_, 0, Qt::AlignHCenter);
    bar_->setMinimumWidth(420);
    stageDetail_ = makeLabel({}, "muted", page);
    stageDetail_->setObjectName("importStageDetail");
    column->addWidget(stageDetail_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// ---- steps

ImportWizard::Step ImportWizard::step() const {
    // Holds only while the pages sit in the stack in Step order.
    return static_cast<Step>(pages_->currentIndex());
}

// Every move hides the notice, so a message from showFailure lasts until the next page change;
// landing on the pick page puts focus on the choose button.
void ImportWizard::goTo(Step step) {
    notice_->hide();
    pickBack_->setVisible(setup_.fromSource);
    pages_->setCurrentIndex(step);
    if (step == PickStep) {
        choose_->setFocus();
    }
}

// While busy, the four action buttons and the whole source page are disabled and the choose button
// shows a busy text. On leaving busy all four are enabled first, then recheck decides Next from
// the mapping problems and Apply follows whether the last preview has rows to import.
void ImportWizard::setBusy(bool busy) {
    busy_ = busy;
    for (QWidget* w : {static_cast<QWidget*>(choose_), static_cast<QWidget*>(next_),
                       static_cast<QWidget*>(apply_), static_cast<QWidget*>(usePreset_)}) {
        w->setEnabled(!busy);
    }
    pages_->widget(SourceStep)->setEnabled(!busy);
    choose_->setText(busy ? text("import.pick.busy") : text("import.pick.choose"));
    if (!busy) {
        recheck();
        apply_->setEnabled(importCount_ > 0);
    }
}

// Builds the closure a worker returns on failure: on the window side it clears busy and shows the
// message, or does nothing if the wizard was already destroyed. The message is made in the worker,
// so only the QString is kept, not the exception.
std::function<void()> ImportWizard::failed(QPointer<ImportWizard> self, QString message) {
    return [self, message] {
        if (self) {
            self->setBusy(false);
            self->showFailure(message);
        }
    };
}

void ImportWizard::showFailure(const QString& message) {
    notice_->setText(message);
    notice_->show();
}

// Reads the book's account choices on the worker and adds them to the default account combo. The
// QSignalBlocker keeps currentIndexChanged from calling recheck for every added item and for the
// index change; recheck runs once at the end instead.
void ImportWizard::loadAccounts() {
    QPointer<ImportWizard> self(this);
    shell_.read(
        this,
        [bookId = setup_.bookId](db::Store& store) {
            return appcore::importAccountChoices(store.db(), bookId);
        },
        [self](std::vector<appcore::AccountChoice> accounts) {
            if (!self) {
                return;
            }
            const QSignalBlocker block(self->defaultAccount_);
            for (const auto& a : accounts) {
                self->defaultAccount_->addItem(qs(a.label), qs(a.id));
            }
            // The account whose page opened the wizard, else the book's first account.
            int index = self->setup_.accountId.empty()
                            ? -1
                            : self->defaultAccount_->findData(qs(self->setup_.accountId));
            // Example: with no accountId, or one that findData doesn't find, and three accounts,
            // index becomes 1, the first real account after the no-default item. With no accounts
            // index stays -1 and the next line clamps it to 0, keeping no default selected.
            if (index < 0 && !accounts.empty()) {
                index = 1;
            }
            self->defaultAccount_->setCurrentIndex(std::max(index, 0));
            self->recheck();
        },
        i18n::t("import.action.read"));
}

// Ignored while a job runs. The generic tile only leads to the pick page, where the file opens
// through the universal reader; any other tile becomes source_ and opens the file dialog at once.
void ImportWizard::chooseSource(const std::string& key) {
    if (busy_) {
        return;
    }
    storeLastSource(key);
    if (key == appcore::kGenericSource) {
        source_.clear();
        goTo(PickStep);
        return;
    }
    source_ = key;
    parserFromMapping_ = false;
    pickFile();
}

// Cancelling the file dialog gives an empty path, and the wizard then stays where it is.
void ImportWizard::pickFile() {
    const QString filters = text("import.pick.filter.all") +
                            QStringLiteral(" (*.json *.csv *.txt *.xlsx *.qif);;") +
                            text("import.pick.filter.json") + QStringLiteral(" (*.json);;") +
                            text("import.pick.filter.csv") + QStringLiteral(" (*.csv *.txt);;") +
                            text("import.pick.filter.xlsx") + QStringLiteral(" (*.xlsx)");
    const QString path =
        QFileDialog::getOpenFileName(this, text("import.pick.title"), QString(), filters);
    if (!path.isEmpty()) {
        openFile(path);
    }
}

// The path follows source_: with a parser source the file is only read into bytes and handed to
// prepareParser; otherwise it goes through openUniversalFile and the mapping page follows. Both
// reads run on the worker, and their errors come back through failed().
void ImportWizard::openFile(const QString& path) {
    if (busy_) {
        return;
    }
    setBusy(true);
    notice_->hide();
    const std::string file = path.toStdString();
    const std::string name = QFileInfo(path).fileName().toStdString();
    if (!source_.empty()) {
        // A parser tile: the file goes straight to the parser's preview.
        parserBytes_.reset();
        QPointer<ImportWizard> self(this);
        shell_.runInBackground(this, [self, file, name](db::Store&) -> std::function<void()> {
            try {
                auto bytes = std::make_shared<const std::string>(io::readImportFile(file));
                return [self, bytes, name] {
                    if (!self) {
                        return;
                    }
                    self->parserBytes_ = bytes;
                    self->parserFileName_ = name;
                    // Busy must be cleared before calling prepareParser, which returns early while
                    // busy_ is set.
                    self->setBusy(false);
                    self->prepareParser(self->source_);
                };
            } catch (const std::exception& e) {
                const QString message = failureText(e, i18n::t("import.action.read"));
                return failed(self, message);
            }
        });
        return;
    }
    QPointer<ImportWizard> self(this);
    shell_.runInBackground(this, [self, file, name](db::Store&) -> std::function<void()> {
        try {
            auto read = std::make_shared<const appcore::UniversalFile>(
                appcore::openUniversalFile(io::readImportFile(file), name));
            return [self, read] {
                if (self) {
                    self->setBusy(false);
                    self->showMapping(read);
                }
            };
        } catch (const std::exception& e) {
            const QString message = failureText(e, i18n::t("import.action.read"));
            return failed(self, message);
        }
    });
}

// Replaces the open file and resets to the universal path. Each role combo starts on the role the
// file suggests for that column, or the ignore role when it suggests none; a key missing from the
// role list makes findData return -1, which max turns into index 0. recheck then checks the result
// before the page shows.
void ImportWizard::showMapping(std::shared_ptr<const appcore::UniversalFile> file) {
    file_ = std::move(file);
    source_.clear();
    parserFromMapping_ = false;
    presetText_->setText(qs(file_->presetBanner));
    preset_->setVisible(file_->preset.has_value());
    fileLine_->setText(qs(file_->fileLine));
    const auto roles = appcore::importRoleChoices();
    mapping_->setRowCount(static_cast<int>(file_->columns.size()));
    for (int i = 0; i < static_cast<int>(file_->columns.size()); ++i) {
        const auto& c = file_->columns[static_cast<std::size_t>(i)];
        mapping_->setItem(i, 0, new QTableWidgetItem(qs(c.header)));
        auto* example = new QTableWidgetItem(qs(c.example));
        example->setToolTip(qs(c.example));
        mapping_->setItem(i, 1, example);
        auto* role = new QComboBox(mapping_);
        role->setAccessibleName(text("import.map.role") + QStringLiteral(" — ") + qs(c.header));
        for (const auto& r : roles) {
            role->addItem(qs(r.label), qs(r.key));
        }
        const auto it = file_->mapping.find(static_cast<std::size_t>(i));
        role->setCurrentIndex(std::max(
            0, role->findData(
                   qs(it == file_->mapping.end() ? std::string(io::kRoleIgnore) : it->second))));
        connect(role, &QComboBox::currentIndexChanged, this, [this] { recheck(); });
        mapping_->setCellWidget(i, 2, role);
    }
    mapping_->resizeRowsToContents();
    recheck();
    goTo(MapStep);
    defaultAccount_->setFocus();
}

// Collects the mapping from the combos by row index, leaving out every column set to the ignore
// role. Example: three columns with roles A, ignore, B give the map {0: A, 2: B}. defaultAccountId
// is set only when a real account is chosen.
appcore::UniversalChoice ImportWizard::currentChoice() const {
    appcore::UniversalChoice choice;
    for (int i = 0; i < mapping_->rowCount(); ++i) {
        if (auto* role = qobject_cast<QComboBox*>(mapping_->cellWidget(i, 2))) {
            const std::string key = role->currentData().toString().toStdString();
            if (key != io::kRoleIgnore) {
                choice.mapping[static_cast<std::size_t>(i)] = key;
            }
        }
    }
    const QString account = defaultAccount_->currentData().toString();
    if (!account.isEmpty()) {
        choice.defaultAccountId = account.toStdString();
    }
    return choice;
}

void ImportWizard::recheck() {
    // file_ is null until a universal file is opened, and the reply of loadAccounts can arrive
    // before that.
    if (next_ == nullptr || !file_) {
        return;
    }
    const auto choice = currentChoice();
    // Problems are shown one per line; Next is enabled only with none and no job running. The
    // tooltip explains a disabled Next only when one of the problems is the missing-account text,
    // found by comparing it with the translated string.
    const auto problems =
        appcore::mappingChecks(choice.mapping, choice.defaultAccountId.has_value());
    checks_->setText(joinedLines(problems, QStringLiteral("\n")));
    checks_->setVisible(!problems.empty());
    next_->setEnabled(problems.empty() && !busy_);
    const bool accountMissing = std::find(problems.begin(), problems.end(),
                                          i18n::t("import.check.account")) != problems.end();
    next_->setToolTip(accountMissing ? text("import.map.next-disabled") : QString());
}

// Plans the universal import on the worker. The file pointer and the choice are captured by value
// when the job starts, so changing the mapping while it runs does not change this run; only the
// preview view comes back.
void ImportWizard::preparePreview() {
    if (busy_ || !file_) {
        return;
    }
    setBusy(true);
    QPointer<ImportWizard> self(this);
    shell_.runInBackground(this,
                           [self, file = file_, choice = currentChoice(),
                            bookId = setup_.bookId](db::Store& store) -> std::function<void()> {
                               try {
                                   auto prepared = appcore::prepareUniversalImport(
                                       store.db(), store.ctx(), bookId, *file, choice);
                                   return [self, view = std::move(prepared.view)] {
                                       if (self) {
                                           self->setBusy(false);
                                           self->showPreview(view);
                                       }
                                   };
                               } catch (const std::exception& e) {
                                   const QString message =
                                       failureText(e, i18n::t("import.action.read"));
                                   return failed(self, message);
                               }
                           });
}

// Works like preparePreview, but through the named parser on the stored bytes. source_ is set
// before the job so showPreview, Back and Apply treat the preview as a parser one, and a failure
// names the parser in its message.
void ImportWizard::prepareParser(const std::string& source) {
    if (busy_ || !parserBytes_) {
        return;
    }
    source_ = source;
    setBusy(true);
    QPointer<ImportWizard> self(this);
    shell_.runInBackground(this,
                           [self, source, bytes = parserBytes_, name = parserFileName_,
                            bookId = setup_.bookId](db::Store& store) -> std::function<void()> {
                               try {
                                   auto prepared = appcore::prepareParserImport(
                                       store.db(), store.ctx(), bookId, source, *bytes, name);
                                   return [self, view = std::move(prepared.view)] {
                                       if (self) {
                                           self->setBusy(false);
                                           self->showPreview(view);
                                       }
                                   };
                               } catch (const std::exception& e) {
                                   const QString message = failureText(
                                       e, i18n::t("import.action.parser",
                                                  {{"title", appcore::importSourceTitle(source)}}));
                                   return failed(self, message);
                               }
                           });
}

// Fills the preview; the parser flag decides whether the read-as-universal button shows.
// importCount_ taken from the view decides Apply, so a preview with nothing to import still shows
// its rows but leaves Apply disabled.
void ImportWizard::showPreview(const appcore::PreviewView& view) {
    const bool parser = !source_.empty();
    previewTitle_->setText(qs(view.title));
    summary_->setText(joinedLines(view.summary, QStringLiteral(" ")));
    warnings_->setText(joinedLines(view.warnings, QStringLiteral("\n")));
    warnings_->setVisible(!view.warnings.empty());
    categoriesToggle_->setText(qs(view.categoriesTitle));
    categoriesToggle_->setVisible(!view.categoriesTitle.empty());
    categoriesToggle_->setChecked(false);
    categories_->setText(joinedLines(view.categoryLines, QStringLiteral("\n")));
    asUniversal_->setVisible(parser);

    const Theme* theme = Theme::instance();
    preview_->setRowCount(static_cast<int>(view.rows.size()));
    for (int r = 0; r < static_cast<int>(view.rows.size()); ++r) {
        const auto& line = view.rows[static_cast<std::size_t>(r)];
        auto* mark = new QTableWidgetItem(qs(line.markText));
        mark->setTextAlignment(Qt::AlignCenter);
        if (!line.error.empty()) {
            mark->setToolTip(qs(line.error));
        }
        if (theme != nullptr) {
            const auto& t = theme->tokens();
            // The status mark is coloured by its kind: error ink for errors, the accent for
            // transfers, and positive ink for everything else, but only when a theme exists.
            mark->setForeground(theme->color(line.mark == appcore::PreviewMark::Error ? t.warningInk
                                             : line.mark == appcore::PreviewMark::Transfer
                                                 ? t.accent
                                                 : t.positive));
        }
        preview_->setItem(r, 0, mark);
        // Cell c goes to column c + 1 after the status column, so this order must match the
        // headers: c == 1 is the amount, c == 2 the account, greyed when it is the default, and c
        // == 4 the description, which carries the row's error as a tooltip.
        const std::string* cells[] = {&line.date,    &line.amount,      &line.account,
                                      &line.target,  &line.description, &line.counterparty,
                                      &line.category};
        for (int c = 0; c < 7; ++c) {
            auto* item = new QTableWidgetItem(qs(*cells[c]));
            if (c == 1) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                if (line.negative && theme != nullptr) {
                    item->setForeground(theme->color(theme->tokens().negative));
                }
            }
            if (c == 2 && line.accountIsDefault && theme != nullptr) {
                item->setForeground(theme->color(theme->tokens().inkMuted));
            }
            if (c == 4 && !line.error.empty()) {
                item->setToolTip(qs(line.error));
            }
            preview_->setItem(r, c + 1, item);
        }
    }
    more_->setText(qs(view.more));
    more_->setVisible(!view.more.empty());
    importCount_ = view.importCount;
    apply_->setText(qs(view.applyLabel));
    apply_->setAccessibleName(qs(view.applyLabel));
    apply_->setEnabled(importCount_ > 0);
    goTo(PreviewStep);
    apply_->setFocus();
}

// Ignored while busy or with nothing to import. applying_ is set so reject() will not close the
// dialog, and the progress page opens at the analysis stage with zero done before the worker
// starts.
void ImportWizard::startApply() {
    if (busy_ || importCount_ <= 0) {
        return;
    }
    setBusy(true);
    applying_ = true;
    const bool parser = !source_.empty();
    showProgress(appcore::importProgressView({appcore::kStageAnalysis, 0, 0}, parser, false));
    goTo(ProgressStep);
    QPointer<ImportWizard> self(this);
    // Progress comes from the worker; it is drawn on the window's thread.
    auto post = [self, parser](const io::ImportProgress& p, bool withBackup) {
        const auto view = appcore::importProgressView(p, parser, withBackup);
        QMetaObject::invokeMethod(
            qApp,
            [self, view] {
                if (self) {
                    self->showProgress(view);
                }
            },
            Qt::QueuedConnection);
    };
    // The action text is built here, before the job, so a failure message can name the parser's
    // source.
    const std::string action = parser
                                   ? i18n::t("import.action.apply-parser",
                                             {{"sourceLabel", appcore::importSourceTitle(source_)}})
                                   : i18n::t("import.action.apply");
    shell_.runInBackground(
        this,
        [self, post, parser, action, source = source_, bytes = parserBytes_, name = parserFileName_,
         file = file_, choice = currentChoice(),
         bookId = setup_.bookId](db::Store& store) -> std::function<void()> {
            try {
                const auto& hooks = io::importHooks();
                // A backup runs only when the backup hook is installed and the book's backup
                // settings ask for one on import; a failed backup is only logged. Every later
                // report carries the same withBackup flag.
                const bool withBackup =
                    hooks.backup && dataformat::readBackupSettings(store.db()).onImport;
                if (withBackup) {
                    post({appcore::kStageBackup, 0, 0}, true);
                    try {
                        hooks.backup(store.db(), bookId, "import");
                    } catch (const std::exception& e) {
                        // The import goes on without its backup; the log says why.
                        host::logWarn(std::string("[zorvik] backup before import failed: ") +
                                      e.what());
                    }
                }
                post({appcore::kStageAnalysis, 0, 0}, withBackup);
                // Planned again against the book as it is now: what the preview showed may
                // have changed while it was open.
                appcore::PreparedImport prepared =
                    parser ? appcore::prepareParserImport(store.db(), store.ctx(), bookId, source,
                                                          *bytes, name)
                           : appcore::prepareUniversalImport(store.db(), store.ctx(), bookId, *file,
                                                             choice);
                // applyImportPlan reports through post as it writes; each report is queued to the
                // window and does not wait for it.
                const io::ImportResult result = io::applyImportPlan(
                    store.db(), prepared.plan,
                    [&post, withBackup](const io::ImportProgress& p) { post(p, withBackup); });
                // A closing report with one of one done, sent before the result banner is built.
                post({"Готово", 1, 1}, withBackup);
                const auto banner = appcore::importResultBanner(prepared, result);
                return [self, banner] {
                    if (self) {
                        self->finishApply(banner);
                    }
                };
            } catch (const std::exception& e) {
                const QString message = qs(i18n::describeError(e, action));
                // On failure the wizard returns to the preview with the message. applying_ is
                // cleared so the dialog can be closed again, and goTo runs before showFailure
                // because goTo hides the notice.
                return [self, message] {
                    if (self) {
                        self->applying_ = false;
                        self->setBusy(false);
                        self->goTo(PreviewStep);
                        self->showFailure(message);
                    }
                };
            }
        });
}

void ImportWizard::showProgress(const appcore::ProgressView& view) {
    stage_->setText(qs(view.label));
    stageDetail_->setText(qs(view.detail));
    // The fraction is scaled to kBarSteps: 0.375 sets the bar to 375 of 1000, and the cast drops
    // anything smaller than one step.
    bar_->setValue(static_cast<int>(view.fraction * kBarSteps));
}

// Waits kCloseDelayMs so the result stays on the progress page, then refreshes the shell and shows
// the banner as success or warning according to banner.success. The flags are cleared before
// accept() closes the dialog.
void ImportWizard::finishApply(const appcore::ResultBanner& banner) {
    QPointer<ImportWizard> self(this);
    ShellApi* shell = &shell_;
    QTimer::singleShot(kCloseDelayMs, this, [self, shell, banner] {
        shell->refreshAll();
        shell->showBanner(qs(banner.text),
                          banner.success ? BannerKind::Success : BannerKind::Warning);
        if (self) {
            self->applying_ = false;
            self->busy_ = false;
            self->accept();
        }
    });
}

// Ctrl+Enter moves on from the mapping or the preview the same way as their buttons, and only when
// that button is enabled; any other key, plain Enter included, goes to QDialog.
void ImportWizard::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ControlModifier)) {
        if (step() == MapStep && next_->isEnabled()) {
            preparePreview();
            return;
        }
        if (step() == PreviewStep && apply_->isEnabled()) {
            startApply();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void ImportWizard::reject() {
    // An import being written cannot be cancelled half-way.
    if (applying_) {
        return;
    }
    // Escape and the cancel buttons reach this method, so while applying_ is set they do nothing.
    QDialog::reject();
}

}  // namespace zorvik::ui
