/*
 * Shows the report catalogue as three group cards (compliance, management, documents) under a
 * header holding an XLSX/CSV toggle pair and a period selector. setData rebuilds the cards only
 * when the book or its tax regime changes, or on the first call. rebuild splits the catalogue by
 * group and picks which compliance reports apply, and groupCard turns entries into tiles whose
 * buttons are also recorded by report id. A button opens ReportDialog with the chosen format,
 * period and the store's current time, and the dialog's downloaded signal sets the toggles back to
 * the format it used.
 */
#include "ui/screens/reports/reports_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/drawers/report/report_dialog.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/period_selector.h"
#include "ui/kit/text.h"

namespace zorvik::ui {

ReportsScreen::ReportsScreen(ShellApi& shell, QWidget* parent)
    : Screen(parent), shell_(shell), page_(this) {
    page_.title->setText(text("reports.title"));
    page_.subtitle->setText(text("reports.subtitle"));
    xlsx_ = new QPushButton(QStringLiteral("XLSX"), this);
    csv_ = new QPushButton(QStringLiteral("CSV"), this);
    // The two checkable buttons act as one choice without a button group: each handler sets
    // format_ and both check states, so clicking the already checked button leaves it checked.
    for (QPushButton* b : {xlsx_, csv_}) {
        b->setCheckable(true);
        b->setAccessibleName(text("reports.format") + QStringLiteral(" ") + b->text());
        b->setCursor(Qt::PointingHandCursor);
        page_.actions->addWidget(b);
    }
    xlsx_->setObjectName("reportsFormatXlsx");
    csv_->setObjectName("reportsFormatCsv");
    xlsx_->setChecked(true);
    connect(xlsx_, &QPushButton::clicked, this, [this] {
        format_ = "xlsx";
        xlsx_->setChecked(true);
        csv_->setChecked(false);
    });
    connect(csv_, &QPushButton::clicked, this, [this] {
        format_ = "csv";
        csv_->setChecked(true);
        xlsx_->setChecked(false);
    });
    // The selector starts on the current month; setData later gives it the store's "now".
    period_ = new PeriodSelector(this);
    insights::PeriodState state;
    state.period = "this-month";
    period_->setState(state);
    page_.actions->addWidget(period_);
}

// changed compares against the previous data_ before it is overwritten. The selector's "now" is
// refreshed on every call even when the cards stay, and a null groups_ forces the first build.
void ReportsScreen::setData(const appcore::ScreenData& data) {
    const bool changed =
        data.book.id != data_.book.id || data.book.taxRegime != data_.book.taxRegime;
    data_ = data;
    period_->setNow(shell_.store()->now());
    if (changed || groups_ == nullptr) {
        rebuild();
    }
}

void ReportsScreen::scrollToTop() {
    page_.scroll->verticalScrollBar()->setValue(0);
}

// Returns nullptr for an id with no button in the current build.
QPushButton* ReportsScreen::reportButton(const std::string& id) const {
    auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

// The old group widget is deleted later and its buttons go with it, so buttons_ is cleared before
// it is refilled. Entries whose group is neither "compliance" nor "management" all land in
// documents.
void ReportsScreen::rebuild() {
    if (groups_ != nullptr) {
        groups_->deleteLater();
    }
    buttons_.clear();
    groups_ = new QWidget(this);
    auto* column = new QVBoxLayout(groups_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const auto& regime = data_.book.taxRegime;
    std::vector<insights::ReportCatalogueEntry> compliance, management, documents;
    for (auto& e : insights::reportCatalogue()) {
        (e.group == "compliance"   ? compliance
         : e.group == "management" ? management
                                   : documents)
            .push_back(std::move(e));
    }
    // Without a regime: a warning with the way to set one; with one none fits: every card
    // shown but disabled; else the card of the regime.
    if (!regime) {
        auto* warning = new QWidget(groups_);
        auto* w = new QVBoxLayout(warning);
        w->setContentsMargins(0, 0, 0, 0);
        w->addWidget(makeLabel(text("reports.regime.missing.title"), "warning", warning));
        auto* hint = makeLabel(text("reports.regime.missing.text"), "muted", warning);
        hint->setWordWrap(true);
        w->addWidget(hint);
        auto* set = new QPushButton(text("reports.regime.missing.action"), warning);
        set->setObjectName("reportsSetRegime");
        set->setAccessibleName(text("reports.regime.missing.action"));
        connect(set, &QPushButton::clicked, this, [this] {
            shell_.openDrawer("book", {{"id", qs(data_.book.id)}});
        });
        w->addWidget(set, 0, Qt::AlignLeft);
        column->addWidget(groupCard("reports.group.compliance.title",
                                    "reports.group.compliance.subtitle", {}, true, warning));
    } else {
        // Keeps the compliance reports whose regime equals the book's. With five compliance
        // reports and two matching, two enabled tiles are shown; with none matching, all five are
        // shown with buttons disabled.
        std::vector<insights::ReportCatalogueEntry> fitting;
        for (const auto& e : compliance) {
            if (e.regime == regime) {
                fitting.push_back(e);
            }
        }
        column->addWidget(groupCard("reports.group.compliance.title",
                                    "reports.group.compliance.subtitle",
                                    fitting.empty() ? compliance : fitting, !fitting.empty()));
    }
    // Management and document reports do not depend on the regime, so they are always enabled.
    column->addWidget(groupCard("reports.group.management.title",
                                "reports.group.management.subtitle", management, true));
    column->addWidget(groupCard("reports.group.documents.title", "reports.group.documents.subtitle",
                                documents, true));
    page_.body->addWidget(groups_);
}

// Builds one group card: title, wrapped subtitle, an optional warning widget moved into the card,
// then one tile per entry in a flow layout with 12 px spacing and tiles 260 to 360 px wide. Each
// tile's button is named "report-" plus the entry id and stored in buttons_ under that id, so a
// later entry with the same id replaces the earlier one in the map.
QWidget* ReportsScreen::groupCard(const char* titleKey, const char* subtitleKey,
                                  const std::vector<insights::ReportCatalogueEntry>& entries,
                                  bool applicable, QWidget* warning) {
    auto* card = makeCard(groups_);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addWidget(makeLabel(text(titleKey), "section", card));
    auto* subtitle = makeLabel(text(subtitleKey), "muted", card);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    if (warning != nullptr) {
        warning->setParent(card);
        column->addWidget(warning);
    }
    auto* tiles = new QWidget(card);
    auto* flow = new FlowLayout(tiles, 12);
    for (const auto& e : entries) {
        auto* tile = makeCard(tiles);
        tile->setMinimumWidth(260);
        tile->setMaximumWidth(360);
        auto* t = new QVBoxLayout(tile);
        t->setContentsMargins(12, 12, 12, 12);
        auto* title = makeLabel(qs(e.title), "section", tile);
        title->setWordWrap(true);
        t->addWidget(title);
        auto* description = makeLabel(qs(e.description), "muted", tile);
        description->setWordWrap(true);
        t->addWidget(description);
        t->addWidget(makeLabel(text("reports.contains"), "faint", tile));
        for (const auto& b : e.bullets) {
            auto* bullet = makeLabel(QStringLiteral("• ") + qs(b), nullptr, tile);
            bullet->setWordWrap(true);
            t->addWidget(bullet);
        }
        auto* open = new QPushButton(
            applicable ? text("reports.build") : text("reports.regime.not-applicable"), tile);
        open->setObjectName(qs("report-" + e.id));
        open->setAccessibleName(qs(e.title));
        open->setEnabled(applicable);
        open->setProperty("role", "primary");
        open->setCursor(Qt::PointingHandCursor);
        // The entry is captured by value, so the button still opens its report after the entries
        // vector is gone.
        connect(open, &QPushButton::clicked, this, [this, e] { openReport(e); });
        t->addStretch(1);
        t->addWidget(open, 0, Qt::AlignLeft);
        buttons_[e.id] = open;
        flow->addWidget(tile);
    }
    column->addWidget(tiles);
    return card;
}

// The dialog gets the current format, period and store time, opens non-modally and deletes itself
// on close. After a download the toggles follow the format the dialog used; a format other than
// "xlsx" or "csv" leaves both unchecked.
void ReportsScreen::openReport(const insights::ReportCatalogueEntry& entry) {
    ReportDialogSetup setup;
    setup.entry = entry;
    setup.bookId = data_.book.id;
    setup.format = format_;
    setup.period = period_->state();
    setup.nowMs = shell_.store()->now();
    auto* dialog = new ReportDialog(shell_, setup, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ReportDialog::downloaded, this, [this](const QString& format) {
        format_ = format.toStdString();
        xlsx_->setChecked(format_ == "xlsx");
        csv_->setChecked(format_ == "csv");
    });
    dialog->open();
}

}  // namespace zorvik::ui
