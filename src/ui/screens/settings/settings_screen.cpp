/*
 * Builds the settings screen: a tab bar above a stack of pages, kept in step by connecting the
 * bar's currentChanged to the stack's setCurrentIndex. The general page holds the language and
 * theme combo boxes; each item carries a code as its item data. Each box's current item is set
 * from the active language or theme preference before the change handlers are connected, so
 * filling the boxes writes nothing back. Every page is appended through addTab, which adds the
 * page and its tab together so their indices stay equal. setData ignores its argument because each
 * tab loads its own data.
 */
#include "ui/screens/settings/settings_screen.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "db/interface_prefs.h"
#include "ui/kit/text.h"
#include "ui/screens/settings/backups_tab.h"
#include "ui/screens/settings/import_export_tab.h"
#include "ui/theme/theme.h"

namespace zorvik::ui {

SettingsScreen::SettingsScreen(ShellApi& shell, QWidget* parent)
    : Screen(parent), shell_(shell), page_(this) {
    page_.title->setText(text("settings.title"));
    page_.subtitle->setText(text("settings.subtitle"));

    tabs_ = new QTabBar(this);
    tabs_->setObjectName("settingsTabs");
    tabs_->setAccessibleName(text("settings.aria.tabs"));
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    // The whole width: a bar sized to its hint has no room for the selected tab's bolder
    // label and scrolls the first tab half out of sight.
    page_.body->addWidget(tabs_);
    pages_ = new QStackedWidget(this);
    pages_->setObjectName("settingsPages");
    page_.body->addWidget(pages_);
    // This works only because addTab appends the page and the tab in pairs, so tab index i always
    // shows page i.
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);

    auto* general = new QWidget(pages_);
    auto* generalColumn = new QVBoxLayout(general);
    generalColumn->setContentsMargins(0, 0, 0, 0);
    auto* card = makeCard(general);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);
    column->addWidget(makeLabel(text("settings.appearance.title"), "section", card));
    column->addWidget(makeLabel(text("settings.appearance.hint"), "muted", card));
    auto* form = new QFormLayout;
    form->setHorizontalSpacing(24);
    form->setVerticalSpacing(12);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    language_ = new QComboBox(card);
    language_->setObjectName("settingsLanguage");
    language_->setAccessibleName(text("settings.appearance.language"));
    language_->setMinimumWidth(240);
    // Each item shows the locale's native name and stores its code as item data. The code is what
    // the change handler parses.
    for (const auto& locale : i18n::localesRegistry()) {
        language_->addItem(
            QString::fromUtf8(locale.nativeName.data(), static_cast<int>(locale.nativeName.size())),
            QString::fromUtf8(locale.code.data(), static_cast<int>(locale.code.size())));
    }
    // findData gives -1 when the current language code is not in the registry, and that leaves the
    // box with no current item.
    language_->setCurrentIndex(
        language_->findData(qs(std::string(i18n::languageCode(i18n::currentLanguage())))));

    theme_ = new QComboBox(card);
    theme_->setObjectName("settingsTheme");
    theme_->setAccessibleName(text("settings.appearance.theme"));
    theme_->setMinimumWidth(240);
    theme_->addItem(text("settings.appearance.theme.system"), "system");
    theme_->addItem(text("settings.appearance.theme.light"), "light");
    theme_->addItem(text("settings.appearance.theme.dark"), "dark");
    // With no Theme instance the selection is not set, so the first item added ("system") stays
    // current.
    if (const Theme* theme = Theme::instance()) {
        theme_->setCurrentIndex(
            theme_->findData(qs(std::string(db::themePreferenceCode(theme->pref())))));
    }

    form->addRow(makeLabel(text("settings.appearance.language"), nullptr, card), language_);
    form->addRow(makeLabel(text("settings.appearance.theme"), nullptr, card), theme_);
    column->addLayout(form);
    generalColumn->addWidget(card);
    generalColumn->addStretch(1);
    addTab(text("settings.tab.general"), general);
    // The backups tab's label is what the import tab searches for to show its restore buttons and
    // to switch tabs.
    addTab(text("settings.tab.import"), new ImportExportTab(shell_, pages_));
    addTab(text("settings.tab.backups"), new BackupsTab(shell_, pages_));
    setTabOrder(language_, theme_);

    // The selected item's code is parsed back into a language. A code that does not parse is
    // ignored, and nothing is written.
    connect(language_, &QComboBox::currentIndexChanged, this, [this] {
        if (auto language =
                i18n::parseLanguage(language_->currentData().toString().toStdString())) {
            shell_.appearance().setLanguage(*language);
        }
    });
    connect(theme_, &QComboBox::currentIndexChanged, this, [this] {
        if (auto pref = db::parseThemePreference(theme_->currentData().toString().toStdString())) {
            shell_.appearance().setThemePref(*pref);
        }
    });
}

// The page goes into the stack and the label into the bar in the same call; adding either one
// elsewhere would break the index match.
void SettingsScreen::addTab(const QString& label, QWidget* page) {
    pages_->addWidget(page);
    tabs_->addTab(label);
}

// Nothing here depends on the shared screen data.
void SettingsScreen::setData(const appcore::ScreenData&) {}

void SettingsScreen::scrollToTop() {
    page_.scroll->verticalScrollBar()->setValue(0);
}

}  // namespace zorvik::ui
