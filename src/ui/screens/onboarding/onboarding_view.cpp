/*
 * Builds a two-page first-run form inside a stacked widget. The choice page has personal and
 * business tiles and a Next button. The details page has the name field and currency segments,
 * then either tax tiles (business) or sharing tiles (personal), with Back and Create. Each click
 * writes its choice into a plain QString field through a lambda, and form() reads those fields and
 * the name field into an appcore::FirstBook that create() emits with createRequested. setBusy
 * locks Back and Create; showError reports a failure and unlocks them. step_ records which page is
 * shown and drives the caption, Enter and Escape.
 */
#include "ui/screens/onboarding/onboarding_view.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ledger/currency.h"
#include "ui/kit/arrow_focus.h"
#include "ui/kit/text.h"
#include "ui/theme/icons.h"

namespace zorvik::ui {

namespace {

// Puts title and detail on two lines of the button's own text, while the accessible name carries
// only the title and the detail goes to the accessible description. It is checkable, so the
// checked look shows the current choice, and it stretches across its row but keeps its own height.
QPushButton* pickButton(const QString& title, const QString& detail, QWidget* parent) {
    auto* button = new QPushButton(title + QStringLiteral("\n") + detail, parent);
    button->setProperty("role", "pick");
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(title);
    button->setAccessibleDescription(detail);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// A compact checkable button for a row of options; unlike pickButton, its visible label and its
// accessible name are given separately, so a short symbol can show while a fuller name is read
// out.
QPushButton* segment(const QString& label, const QString& accessible, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setProperty("role", "segment");
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(accessible);
    return button;
}

}  // namespace

// Lays out a fixed 340-px brand panel on the left and the two pages on the right; the caption
// starts empty and is filled by refreshCaption, because its text depends on the step.
OnboardingView::OnboardingView(QWidget* parent) : QWidget(parent) {
    setObjectName("onboarding");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(24);

    auto* brand = new QFrame(this);
    brand->setObjectName("brandPanel");
    brand->setFixedWidth(340);
    auto* brandColumn = new QVBoxLayout(brand);
    brandColumn->setContentsMargins(32, 32, 32, 32);
    brandColumn->setSpacing(16);
    auto* brandRow = new QHBoxLayout;
    auto* logo = new QLabel(brand);
    logo->setPixmap(applicationIcon().pixmap(32, 32));
    brandRow->addWidget(logo);
    auto* brandName = makeLabel(QStringLiteral("zorvik"), "brand", brand);
    brandRow->addWidget(brandName, 1);
    brandColumn->addLayout(brandRow);
    // Stretch 1 above the caption and 2 below it place the caption about a third of the way down,
    // with the privacy note pushed to the bottom.
    brandColumn->addStretch(1);
    caption_ = makeLabel({}, "caption", brand);
    caption_->setObjectName("onboardingCaption");
    brandColumn->addWidget(caption_);
    brandColumn->addStretch(2);
    brandColumn->addWidget(makeLabel(text("onboarding.brand.privacy"), "muted", brand));
    row->addWidget(brand);

    pages_ = new QStackedWidget(this);
    pages_->addWidget(buildChoice());
    pages_->addWidget(buildDetails());
    auto* holder = new QWidget(this);
    auto* holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(48, 0, 48, 0);
    // Stretch 1 above and 2 below the pages set the form a third of the way down the window rather
    // than at its centre.
    holderColumn->addStretch(1);
    holderColumn->addWidget(pages_);
    holderColumn->addStretch(2);
    pages_->setMaximumWidth(560);
    row->addWidget(holder, 1);

    // Syncs both tiles' checked state with the default pick_, since the tiles are built unchecked
    // and no button group ties them together.
    setPick(pick_);
    refreshCaption();
    // The personal tile takes the first focus here; focusFirst makes the same choice again once
    // the view is on screen.
    personal_->setFocus(Qt::OtherFocusReason);
}

QWidget* OnboardingView::buildChoice() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(16);
    column->addWidget(makeLabel(text("onboarding.choice.title"), "title", page));
    auto* subtitle = makeLabel(text("onboarding.choice.subtitle"), "subtitle", page);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    column->addSpacing(8);
    personal_ = pickButton(text("onboarding.pick.personal.title"),
                           text("onboarding.pick.personal.description"), page);
    personal_->setObjectName("pickPersonal");
    business_ = pickButton(text("onboarding.pick.business.title"),
                           text("onboarding.pick.business.description"), page);
    business_->setObjectName("pickBusiness");
    // No button group: it would take the tile that is not focused out of the Tab order.
    // setPick keeps one tile checked; the arrows move between the two.
    ArrowFocus::link({personal_, business_});
    column->addWidget(personal_);
    column->addWidget(business_);
    // A click always ends with its tile checked: a click on an already checked checkable button
    // unchecks it, and setPick checks it again.
    connect(personal_, &QPushButton::clicked, this, [this] { setPick("personal"); });
    connect(business_, &QPushButton::clicked, this, [this] { setPick("business"); });
    column->addSpacing(8);
    next_ = new QPushButton(text("onboarding.choice.next.default"), page);
    next_->setObjectName("onboardingNext");
    next_->setProperty("role", "primary");
    next_->setAccessibleName(next_->text());
    next_->setCursor(Qt::PointingHandCursor);
    connect(next_, &QPushButton::clicked, this, &OnboardingView::goToDetails);
    column->addWidget(next_, 0, Qt::AlignRight);
    // The page keeps its content together at the top instead of spreading it over the
    // window's height.
    column->addStretch(1);
    // Tab visits personal, business, then Next, the same order as on screen.
    setTabOrder(personal_, business_);
    setTabOrder(business_, next_);
    return page;
}

QWidget* OnboardingView::buildDetails() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(12);
    detailsTitle_ = makeLabel({}, "title", page);
    detailsTitle_->setObjectName("onboardingDetailsTitle");
    column->addWidget(detailsTitle_);
    column->addSpacing(8);

    column->addWidget(makeLabel(text("onboarding.details.field.name"), "muted", page));
    name_ = new QLineEdit(page);
    name_->setObjectName("onboardingName");
    name_->setAccessibleName(text("onboarding.details.field.name"));
    name_->setMaxLength(120);
    column->addWidget(name_);

    column->addWidget(makeLabel(text("onboarding.details.field.currency"), "muted", page));
    auto* currencyRow = new QHBoxLayout;
    currencyRow->setSpacing(8);
    currencies_ = new QButtonGroup(page);
    // previous threads one Tab chain from the name field through every currency, tax and share
    // button to Back and Create; the buttons of the hidden block stay in the chain, and Qt skips
    // hidden widgets when tabbing.
    QWidget* previous = name_;
    for (const auto& code : appcore::onboardingCurrencies()) {
        // The label is the currency symbol, two spaces, then the code; the fuller name from the
        // text table goes to the accessible name and the tooltip.
        const QString label = qs(ledger::currencySymbol(code)) + QStringLiteral("  ") + qs(code);
        auto* button = segment(label, text("onboarding.currency." + code), page);
        button->setObjectName(qs("currency-" + code));
        button->setToolTip(text("onboarding.currency." + code));
        // Only the button whose code equals currency_ starts checked; the QButtonGroup is
        // exclusive by default, so a later click leaves only the clicked one checked.
        button->setChecked(qs(code) == currency_);
        currencies_->addButton(button);
        currencyRow->addWidget(button);
        const QString id = qs(code);
        // Each lambda captures its own copy of the code, so a click writes that button's code into
        // currency_.
        connect(button, &QPushButton::clicked, this, [this, id] { currency_ = id; });
        setTabOrder(previous, button);
        previous = button;
    }
    currencyRow->addStretch(1);
    column->addLayout(currencyRow);

    taxBlock_ = new QWidget(page);
    auto* taxColumn = new QVBoxLayout(taxBlock_);
    taxColumn->setContentsMargins(0, 4, 0, 0);
    taxColumn->setSpacing(8);
    auto* taxHeader = new QHBoxLayout;
    auto* taxLabel = makeLabel(text("onboarding.details.field.tax"), "muted", taxBlock_);
    taxLabel->setWordWrap(false);
    taxHeader->addWidget(taxLabel);
    taxHeader->addWidget(makeLabel(text("onboarding.details.field.taxHint"), "faint", taxBlock_), 1,
                         Qt::AlignRight);
    taxColumn->addLayout(taxHeader);
    auto* taxGrid = new QGridLayout;
    taxGrid->setSpacing(8);
    taxes_ = new QButtonGroup(taxBlock_);
    int index = 0;
    for (const auto& choice : appcore::onboardingTaxChoices()) {
        auto* button = pickButton(text(choice.titleKey), text(choice.detailKey), taxBlock_);
        button->setObjectName(qs("tax-" + choice.id));
        button->setChecked(qs(choice.id) == tax_);
        taxes_->addButton(button);
        // Two tiles per grid row: index 0 and 1 fill row 0, index 2 goes to row 1 column 0, and
        // index 3 to row 1 column 1.
        taxGrid->addWidget(button, index / 2, index % 2);
        const QString id = qs(choice.id);
        connect(button, &QPushButton::clicked, this, [this, id] { tax_ = id; });
        setTabOrder(previous, button);
        previous = button;
        ++index;
    }
    taxColumn->addLayout(taxGrid);
    column->addWidget(taxBlock_);

    shareBlock_ = new QWidget(page);
    auto* shareColumn = new QVBoxLayout(shareBlock_);
    shareColumn->setContentsMargins(0, 4, 0, 0);
    shareColumn->setSpacing(8);
    shareColumn->addWidget(makeLabel(text("onboarding.details.field.share"), "muted", shareBlock_));
    auto* shareRow = new QHBoxLayout;
    shareRow->setSpacing(8);
    shares_ = new QButtonGroup(shareBlock_);
    // Two fixed share options; each one's text keys are built from its id, so solo reads the keys
    // ending in .solo.title and .solo.detail.
    for (const char* id : {"solo", "family"}) {
        const std::string base = std::string("onboarding.details.share.") + id;
        auto* button = pickButton(text(base + ".title"), text(base + ".detail"), shareBlock_);
        button->setObjectName(QStringLiteral("share-") + id);
        // Compares the QString field with the C string id, so only the button matching share_
        // starts checked.
        button->setChecked(share_ == id);
        shares_->addButton(button);
        shareRow->addWidget(button);
        const QString value = QString::fromLatin1(id);
        connect(button, &QPushButton::clicked, this, [this, value] { share_ = value; });
        setTabOrder(previous, button);
        previous = button;
    }
    shareColumn->addLayout(shareRow);
    column->addWidget(shareBlock_);

    // The error label starts hidden and only showError shows it; refreshDetails and create hide it
    // again.
    error_ = makeLabel({}, "muted", page);
    error_->setObjectName("onboardingError");
    error_->hide();
    column->addWidget(error_);

    column->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    back_ = new QPushButton(text("onboarding.back"), page);
    back_->setObjectName("onboardingBack");
    back_->setAccessibleName(back_->text());
    back_->setCursor(Qt::PointingHandCursor);
    create_ = new QPushButton(text("onboarding.details.cta"), page);
    create_->setObjectName("onboardingCreate");
    create_->setProperty("role", "primary");
    create_->setAccessibleName(create_->text());
    create_->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(back_);
    buttons->addStretch(1);
    buttons->addWidget(create_);
    column->addLayout(buttons);
    setTabOrder(previous, back_);
    setTabOrder(back_, create_);
    connect(back_, &QPushButton::clicked, this, &OnboardingView::goToChoice);
    connect(create_, &QPushButton::clicked, this, &OnboardingView::create);
    return page;
}

// Both tiles are set from the one string, so a value other than personal or business leaves both
// unchecked; pick_ stores the value as given.
void OnboardingView::setPick(const QString& pick) {
    pick_ = pick;
    personal_->setChecked(pick == "personal");
    business_->setChecked(pick == "business");
}

// refreshDetails runs before the page switch, so the title, placeholder and blocks are already
// right when the page appears; focus then goes to the name field.
void OnboardingView::goToDetails() {
    step_ = Step::Details;
    refreshDetails();
    pages_->setCurrentIndex(1);
    refreshCaption();
    name_->setFocus(Qt::OtherFocusReason);
}

// Focus returns to the tile currently picked, so going Back lands on the choice that was made.
void OnboardingView::goToChoice() {
    step_ = Step::Choice;
    pages_->setCurrentIndex(0);
    refreshCaption();
    (pick_ == "business" ? business_ : personal_)->setFocus(Qt::OtherFocusReason);
}

// Adapts the details page to the pick: business shows the tax block and hides sharing, personal
// does the reverse. The placeholder offers the default book name for that kind in the current
// language, and name_ shows it while empty. Any error from an earlier attempt is hidden.
void OnboardingView::refreshDetails() {
    const bool business = pick_ == "business";
    detailsTitle_->setText(
        text(business ? "onboarding.details.title.business" : "onboarding.details.title.personal"));
    name_->setPlaceholderText(
        qs(appcore::defaultBookName(business ? "business" : "personal", i18n::currentLanguage())));
    taxBlock_->setVisible(business);
    shareBlock_->setVisible(!business);
    error_->hide();
}

void OnboardingView::refreshCaption() {
    caption_->setText(text(step_ == Step::Choice ? "onboarding.brand.caption.choice"
                                                 : "onboarding.brand.caption.details"));
}

appcore::FirstBook OnboardingView::form() const {
    appcore::FirstBook book;
    // Any pick other than business is sent as personal.
    book.kind = pick_ == "business" ? "business" : "personal";
    book.name = name_->text().toStdString();
    book.currency = currency_.toStdString();
    book.taxChoice = tax_.toStdString();
    book.language = i18n::currentLanguage();
    return book;
}

void OnboardingView::create() {
    // keyPressEvent calls create() directly rather than through the button, so this check stops
    // Enter from sending another request while setBusy(true) keeps the button disabled.
    if (!create_->isEnabled()) {
        return;
    }
    error_->hide();
    // The book is built from the fields as they stand at this moment.
    Q_EMIT createRequested(form());
}

void OnboardingView::focusFirst() {
    if (step_ == Step::Details) {
        name_->setFocus(Qt::OtherFocusReason);
    } else {
        (pick_ == "business" ? business_ : personal_)->setFocus(Qt::OtherFocusReason);
    }
}

// Back is locked along with Create, so the page cannot change while the request runs.
void OnboardingView::setBusy(bool busy) {
    create_->setEnabled(!busy);
    back_->setEnabled(!busy);
}

// Puts the finalize title and a full stop before the message, then unlocks Back and Create so
// another attempt can be made.
void OnboardingView::showError(const QString& message) {
    error_->setText(text("onboarding.finalize.title") + QStringLiteral(". ") + message);
    error_->show();
    setBusy(false);
}

// On the choice page, Enter picks the focused tile if either has focus and always moves on; with
// focus elsewhere, such as on Next, the current pick stays. On the details page, Enter creates the
// book unless Back has focus, in which case it goes back. Escape works only on details; every
// other key, and Escape on the choice page, goes to QWidget.
void OnboardingView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (step_ == Step::Choice) {
            // Enter on a focused pick chooses it, then goes on.
            if (personal_->hasFocus()) {
                setPick("personal");
            } else if (business_->hasFocus()) {
                setPick("business");
            }
            goToDetails();
        } else if (!back_->hasFocus()) {
            create();
        } else {
            goToChoice();
        }
        return;
    }
    if (event->key() == Qt::Key_Escape && step_ == Step::Details) {
        goToChoice();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace zorvik::ui
