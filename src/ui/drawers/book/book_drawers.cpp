/*
 * Provides two book drawers. NewBookDrawer is a two-page wizard: the first page picks a personal
 * or business kind, the second takes the name, currency and, for business books, passport fields,
 * and then creates the book. BookDrawer reads an existing book at construction, lets the user edit
 * its name, default currency and business passport, and can archive it. Both check the name with
 * checkBookName and, for business books, the passport with PassportForm::check before writing.
 * Both hold busy_ while the shell write runs, and their completion callbacks reach the drawer only
 * through a QPointer, using the captured shell reference directly for closing, switching or
 * reloading.
 */
#include "ui/drawers/book/book_drawers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "appcore/books_view.h"
#include "ledger/business_passport.h"
#include "ledger/currency.h"
#include "ui/drawers/book/passport_form.h"
#include "ui/kit/arrow_focus.h"
#include "ui/kit/pick_tile.h"
#include "ui/kit/text.h"

namespace zorvik::ui {

namespace {

// Lists each seed currency as "CODE · symbol", with the bare code as item data, as the account
// drawer does.
QComboBox* currencyPicker(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    for (const auto& seed : ledger::kSeedCurrencies) {
        const std::string code(seed.code);
        combo->addItem(qs(code) + QStringLiteral(" · ") + qs(ledger::currencySymbol(code)),
                       qs(code));
    }
    return combo;
}

// Adds a muted caption, gives the input the caption as its accessible name, then adds the input
// and a 6px gap.
void addField(QVBoxLayout* column, QWidget* owner, const char* key, QWidget* input) {
    column->addWidget(makeLabel(text(key), "muted", owner));
    input->setAccessibleName(text(key));
    column->addWidget(input);
    column->addSpacing(6);
}

QPushButton* kindChoice(const char* titleKey, const char* detailKey, QWidget* parent) {
    auto* choice = makePickTile(text(titleKey), text(detailKey), parent);
    choice->setMinimumHeight(64);
    return choice;
}

}  // namespace

// ---- new book

NewBookDrawer::NewBookDrawer(ShellApi& shell, QWidget* parent) : Drawer(parent), shell_(shell) {
    // Page 0 of steps_ holds the kind tiles and page 1 the details, so step() is simply the
    // stacked widget's index.
    setObjectName("newBookDrawer");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    stepLabel_ = makeLabel({}, "faint", this);
    stepLabel_->setObjectName("newBookStep");
    column->addWidget(stepLabel_);
    steps_ = new QStackedWidget(this);
    column->addWidget(steps_, 1);

    auto* kindPage = new QWidget(steps_);
    auto* kindColumn = new QVBoxLayout(kindPage);
    kindColumn->setContentsMargins(0, 8, 0, 0);
    kindColumn->setSpacing(10);
    personal_ = kindChoice("books.kind.personal", "bookForm.kind.personal.detail", kindPage);
    personal_->setObjectName("newBookPersonal");
    business_ = kindChoice("books.kind.business", "bookForm.kind.business.detail", kindPage);
    business_->setObjectName("newBookBusiness");
    // No button group: it would take the tile that is not focused out of the Tab order.
    // chooseKind keeps one tile checked; the arrows move between the two.
    ArrowFocus::link({personal_, business_});
    // The personal tile starts checked.
    personal_->setChecked(true);
    kindColumn->addWidget(personal_);
    kindColumn->addWidget(business_);
    kindColumn->addStretch(1);
    connect(personal_, &QPushButton::clicked, this, [this] { chooseKind("personal"); });
    connect(business_, &QPushButton::clicked, this, [this] { chooseKind("business"); });
    steps_->addWidget(kindPage);

    auto* details = new QWidget(steps_);
    auto* detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(0, 8, 0, 0);
    detailColumn->setSpacing(6);
    name_ = new QLineEdit(details);
    name_->setObjectName("newBookName");
    name_->setPlaceholderText(text("bookForm.placeholder.name"));
    name_->setMaxLength(120);
    addField(detailColumn, details, "bookForm.field.name", name_);
    currency_ = currencyPicker(details);
    currency_->setObjectName("newBookCurrency");
    addField(detailColumn, details, "bookForm.field.currency", currency_);
    passport_ = new PassportForm(false, details);
    detailColumn->addWidget(passport_);
    detailColumn->addStretch(1);
    steps_->addWidget(details);

    error_ = makeLabel({}, "error", this);
    error_->setObjectName("newBookError");
    error_->hide();
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    back_ = new QPushButton(text("bookForm.back"), this);
    back_->setObjectName("newBookBack");
    back_->setProperty("role", "ghost");
    cancel_ = new QPushButton(text("bookForm.cancel"), this);
    next_ = new QPushButton(this);
    next_->setObjectName("newBookNext");
    next_->setProperty("role", "primary");
    buttons->addWidget(back_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(next_);
    column->addLayout(buttons);
    connect(back_, &QPushButton::clicked, this, [this] { showStep(0); });
    connect(cancel_, &QPushButton::clicked, this, [this] { shell_.closeDrawer(); });
    connect(next_, &QPushButton::clicked, this, &NewBookDrawer::submit);
    // The chain runs from the kind tiles through the passport's own fields via taxField and
    // lastField. Hidden passport fields are skipped when tabbing.
    setTabOrder(personal_, business_);
    setTabOrder(business_, name_);
    setTabOrder(name_, currency_);
    setTabOrder(currency_, passport_->taxField());
    setTabOrder(passport_->lastField(), back_);
    setTabOrder(back_, cancel_);
    setTabOrder(cancel_, next_);
    // Sets the step label, button text and focus for the first page and hides Back.
    showStep(0);
}

QString NewBookDrawer::title() const {
    return text("bookForm.title.new");
}

QWidget* NewBookDrawer::firstField() const {
    // Focus starts on the personal tile on the kind page and on the name on the details page.
    return step() == 0 ? static_cast<QWidget*>(personal_) : static_cast<QWidget*>(name_);
}

int NewBookDrawer::step() const {
    return steps_->currentIndex();
}

void NewBookDrawer::chooseKind(const QString& kind) {
    // Any value other than "business" becomes personal. Both tiles are set explicitly so their
    // checked state always matches kind_.
    kind_ = kind == "business" ? QStringLiteral("business") : QStringLiteral("personal");
    personal_->setChecked(kind_ == "personal");
    business_->setChecked(kind_ == "business");
    passport_->setVisible(kind_ == "business");
}

void NewBookDrawer::showStep(int step) {
    steps_->setCurrentIndex(step);
    stepLabel_->setText(text(step == 0 ? "bookForm.step.kind" : "bookForm.step.details"));
    back_->setVisible(step == 1);
    next_->setText(text(step == 0 ? "bookForm.next" : "bookForm.create"));
    next_->setAccessibleName(next_->text());
    // Passport visibility is reapplied on each page change so it follows the kind chosen on page
    // 0.
    passport_->setVisible(kind_ == "business");
    error_->hide();
    (step == 0 ? (kind_ == "business" ? business_ : personal_) : static_cast<QWidget*>(name_))
        ->setFocus();
}

void NewBookDrawer::submit() {
    if (busy_) {
        return;
    }
    // On page 0, Next only advances; creation happens from page 1.
    if (step() == 0) {
        showStep(1);
        return;
    }
    create();
}

void NewBookDrawer::create() {
    // The name is checked as typed but stored trimmed.
    if (auto message = appcore::checkBookName(name_->text().toStdString())) {
        error_->setText(qs(*message));
        error_->show();
        name_->setFocus();
        return;
    }
    const bool business = kind_ == "business";
    if (business && !passport_->check()) {
        return;
    }
    error_->hide();
    ledger::BookSetup setup;
    setup.name = name_->text().trimmed().toStdString();
    setup.kind = kind_.toStdString();
    setup.currency = currency_->currentData().toString().toStdString();
    // The book is set up in the current interface language.
    setup.language = std::string(i18n::languageCode(i18n::currentLanguage()));
    std::optional<ledger::BusinessPassportPatch> patch;
    if (business) {
        patch = passport_->patch();
    }
    // Shared between the worker and the completion callback. The worker stores the new book id; it
    // stays empty if createBookFromSetup throws, which lets the callback tell a failed creation
    // from a failed passport update.
    auto created = std::make_shared<std::string>();
    busy_ = true;
    next_->setEnabled(false);
    // The callback uses this reference rather than self->shell_, so it can still act on the shell
    // when self is null.
    ShellApi& shell = shell_;
    QPointer<NewBookDrawer> self(this);
    shell.write(
        [setup, patch, created](db::Store& store) {
            const auto book = ledger::createBookFromSetup(store.db(), store.ctx(), setup);
            *created = book.book.id;
            if (patch) {
                ledger::updateBusinessPassport(store.db(), store.ctx(), book.book.id, *patch);
            }
        },
        i18n::t("bookForm.action.create"),
        [self, &shell, created](std::exception_ptr error) {
            // Busy and Next are reset only if the drawer still exists.
            if (self) {
                self->busy_ = false;
                self->next_->setEnabled(true);
            }
            if (!error) {
                // The new book is current: the shell opens on it.
                shell.switchBook(*created);
            } else if (!created->empty() && self) {
                // The book exists, only its passport was refused: open its card.
                shell.openDrawer("book", {{"id", qs(*created)}});
            }
        });
}

// ---- book card

BookDrawer::BookDrawer(ShellApi& shell, const QString& bookId, QWidget* parent)
    : Drawer(parent), shell_(shell), bookId_(bookId) {
    // Save starts disabled and is enabled by fill, so nothing can be submitted before the book has
    // loaded.
    setObjectName("bookDrawer");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    current_ = makeLabel(text("bookForm.current"), "faint", this);
    current_->hide();
    column->addWidget(current_);
    name_ = new QLineEdit(this);
    name_->setObjectName("bookName");
    name_->setMaxLength(120);
    addField(column, this, "bookForm.field.name", name_);
    currency_ = currencyPicker(this);
    currency_->setObjectName("bookCurrency");
    addField(column, this, "bookForm.field.currency", currency_);
    passport_ = new PassportForm(true, this);
    passport_->hide();
    column->addWidget(passport_);
    error_ = makeLabel({}, "error", this);
    error_->setObjectName("bookError");
    error_->hide();
    column->addWidget(error_);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    archive_ = new QPushButton(text("bookForm.archive"), this);
    archive_->setObjectName("bookArchive");
    archive_->setProperty("role", "ghost");
    archive_->setAccessibleName(archive_->text());
    archive_->hide();
    cancel_ = new QPushButton(text("bookForm.cancel"), this);
    save_ = new QPushButton(text("bookForm.save"), this);
    save_->setObjectName("bookSave");
    save_->setProperty("role", "primary");
    save_->setEnabled(false);
    buttons->addWidget(archive_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { shell_.closeDrawer(); });
    connect(save_, &QPushButton::clicked, this, &BookDrawer::submit);
    connect(archive_, &QPushButton::clicked, this, &BookDrawer::archive);
    setTabOrder(name_, currency_);
    setTabOrder(currency_, passport_->registeredField());
    setTabOrder(passport_->lastField(), archive_);
    setTabOrder(archive_, cancel_);
    setTabOrder(cancel_, save_);

    // The worker captures a std::string copy of the id; the loaded book goes to fill.
    shell_.read(
        this,
        [id = bookId_.toStdString()](db::Store& store) {
            return ledger::requireBook(store.db(), id);
        },
        [this](ledger::Book book) { fill(book); }, i18n::t("bookForm.action.load"));
}

QString BookDrawer::title() const {
    return text("bookForm.title.edit");
}

QWidget* BookDrawer::firstField() const {
    return name_;
}

void BookDrawer::fill(const ledger::Book& book) {
    book_ = book;
    name_->setText(qs(book.name));
    // A default currency outside the seed list is appended so it can be shown and kept.
    int at = currency_->findData(qs(book.defaultCurrency));
    if (at < 0) {
        currency_->addItem(qs(book.defaultCurrency), qs(book.defaultCurrency));
        at = currency_->count() - 1;
    }
    currency_->setCurrentIndex(at);
    // Only business books show and fill the passport form.
    const bool business = ledger::bookKindOf(book.kind) == "business";
    passport_->setVisible(business);
    if (business) {
        passport_->fill(book);
    }
    const auto* data = shell_.data();
    // The "current" note is shown when this is the book the shell has open.
    current_->setVisible(data != nullptr && data->book.id == book.id);
    // Archive is offered only for books that are not archived yet.
    archive_->setVisible(!book.isArchived());
    save_->setEnabled(true);
    Q_EMIT bookLoaded();
}

void BookDrawer::submit() {
    // Ignored while busy or before the book has loaded.
    if (busy_ || !book_) {
        return;
    }
    if (auto message = appcore::checkBookName(name_->text().toStdString())) {
        error_->setText(qs(*message));
        error_->show();
        name_->setFocus();
        return;
    }
    const bool business = ledger::bookKindOf(book_->kind) == "business";
    if (business && !passport_->check()) {
        return;
    }
    error_->hide();
    ledger::BookPatch patch;
    patch.name = name_->text().trimmed().toStdString();
    patch.defaultCurrency = currency_->currentData().toString().toStdString();
    std::optional<ledger::BusinessPassportPatch> passport;
    bool regimeChanged = false;
    if (business) {
        passport = passport_->patch();
        // The regime is compared only for business books; regimeChanged stays false for any other
        // book.
        const std::optional<std::string> regime =
            passport->taxRegime ? *passport->taxRegime : std::nullopt;
        regimeChanged = regime != book_->taxRegime;
    }
    // Whether this is the open book is decided before the write, from the shell's current data.
    const bool current = shell_.data() != nullptr && shell_.data()->book.id == book_->id;
    busy_ = true;
    save_->setEnabled(false);
    ShellApi& shell = shell_;
    QPointer<BookDrawer> self(this);
    shell.write(
        [id = book_->id, patch, passport](db::Store& store) {
            ledger::updateBook(store.db(), store.ctx(), id, patch);
            if (passport) {
                ledger::updateBusinessPassport(store.db(), store.ctx(), id, *passport);
            }
        },
        i18n::t("bookForm.action.update"),
        [self, &shell, regimeChanged, current](std::exception_ptr error) {
            if (self) {
                self->busy_ = false;
                self->save_->setEnabled(true);
            }
            if (error) {
                return;
            }
            // The drawer closes first. The book is reloaded only when the regime changed on the
            // open book.
            shell.closeDrawer();
            // The screens that depend on the regime read it at the book's load.
            if (regimeChanged && current) {
                shell.reloadBook();
            }
        });
}

void BookDrawer::archive() {
    if (busy_ || !book_) {
        return;
    }
    const bool wasCurrent = shell_.data() != nullptr && shell_.data()->book.id == book_->id;
    // Archiving the open book is refused, with a banner, when the shell lists at most one book.
    if (wasCurrent && shell_.data()->books.size() <= 1) {
        shell_.showBanner(text("books.lastActive"), BannerKind::Error);
        return;
    }
    busy_ = true;
    ShellApi& shell = shell_;
    QPointer<BookDrawer> self(this);
    shell.write(
        [id = book_->id](db::Store& store) {
            ledger::archiveBookKeepingCurrent(store.db(), store.ctx(), id);
        },
        i18n::t("books.action.archive"),
        [self, &shell, wasCurrent](std::exception_ptr error) {
            if (self) {
                self->busy_ = false;
            }
            if (error) {
                return;
            }
            shell.closeDrawer();
            // If the archived book was the open one, the shell reloads.
            if (wasCurrent) {
                // Another book is current now: the shell opens on it.
                shell.reloadBook();
            }
        });
}

}  // namespace zorvik::ui
