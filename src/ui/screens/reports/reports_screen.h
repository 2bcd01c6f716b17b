// "Отчёты" of a business book: the catalogue in three groups (for the tax office, for
// management, documents), the file format and the period every report starts from.
#pragma once

#include <QWidget>

#include "insights/business_report.h"
#include "insights/period.h"
#include "ui/screens/page.h"
#include "ui/shell/shell_api.h"

class QPushButton;
class QVBoxLayout;

namespace zorvik::ui {

class PeriodSelector;

class ReportsScreen : public Screen {
    Q_OBJECT
  public:
    ReportsScreen(ShellApi& shell, QWidget* parent = nullptr);
    void setData(const appcore::ScreenData& data) override;
    void scrollToTop() override;

    // The report button of a card, by report id (null when the card is not shown).
    QPushButton* reportButton(const std::string& id) const;
    // "xlsx" or "csv": what the next dialog starts with.
    const std::string& format() const { return format_; }

  private:
    void rebuild();
    QWidget* groupCard(const char* titleKey, const char* subtitleKey,
                       const std::vector<insights::ReportCatalogueEntry>& entries, bool applicable,
                       QWidget* warning = nullptr);
    void openReport(const insights::ReportCatalogueEntry& entry);

    ShellApi& shell_;
    PageFrame page_;
    appcore::ScreenData data_;
    std::string format_ = "xlsx";
    QPushButton* xlsx_;
    QPushButton* csv_;
    PeriodSelector* period_;
    QWidget* groups_ = nullptr;
    std::map<std::string, QPushButton*> buttons_;
};

}  // namespace zorvik::ui
