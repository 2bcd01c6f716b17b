// The import wizard on a small statement (the mapping and the preview) and the import
// history in the settings. The wizard is a window of its own: for the picture it is laid
// over the main window, where it stands when it is open.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <fstream>

#include "screenshot_scenes.h"
#include "ui/drawers/import/import_wizard.h"
#include "ui/screens/settings/import_export_tab.h"
#include "ui/screens/settings/settings_screen.h"

namespace {

using zorvik::ui::ImportWizard;

constexpr const char* kStatement =
    "Дата операции;Сумма;Описание;Контрагент;Категория;Счёт\n"
    "15.03.2024;-1 250,00;Продукты на неделю;Перекрёсток;Продукты;\n"
    "15.03.2024;-320,00;Латте и круассан;Кофейня у дома;Кафе и рестораны;\n"
    "16.03.2024;85 000,00;Зарплата за март;ООО «Вектор»;Зарплата;\n"
    "17.03.2024;-5 000,00;На отпуск;;;Копилка\n"
    "18.03.2024;-2 100,00;Аптека;Ригла;Здоровье;\n"
    "нет даты;-99,00;Подписка;;;\n";

// Lays the open dialog over the window so that the window's picture shows it.
void overlay(zorvik::test::SceneContext& ctx, ImportWizard* wizard) {
    QWidget& window = ctx.home.window();
    wizard->setParent(&window, Qt::Widget);
    wizard->setAutoFillBackground(true);
    const QSize size(std::min(window.width() - 80, 980), std::min(window.height() - 80, 700));
    wizard->resize(size);
    wizard->move((window.width() - size.width()) / 2, (window.height() - size.height()) / 2);
    wizard->show();
    wizard->raise();
    QTest::qWait(50);
}

}  // namespace

ZORVIK_SCREENSHOT_SCENES(import) {
    using namespace zorvik;
    ctx.shell.navigate("diary");
    const QString path = QDir::temp().filePath(QStringLiteral("zorvik-scene-statement.csv"));
    std::ofstream(path.toStdString(), std::ios::binary) << kStatement;

    if (auto* button = ctx.home.window().findChild<QPushButton*>("operationsImport")) {
        button->click();
    }
    ImportWizard* wizard = nullptr;
    test::waitFor([&] { return (wizard = ctx.home.window().findChild<ImportWizard*>()); });
    if (wizard != nullptr) {
        wizard->openFile(path);
        test::waitFor([&] { return wizard->step() == ImportWizard::MapStep; });
        test::waitFor([&] { return wizard->defaultAccount()->count() > 1; });
        overlay(ctx, wizard);
        ctx.shot("import-mapping");
        wizard->nextButton()->click();
        test::waitFor([&] { return wizard->step() == ImportWizard::PreviewStep; });
        QTest::qWait(50);
        ctx.shot("import-preview");
        wizard->applyButton()->click();
        test::waitFor([&] { return ctx.home.window().findChild<ImportWizard*>() == nullptr; });
    }
    QFile::remove(path);

    ctx.shell.navigate("settings");
    auto* settings = static_cast<ui::SettingsScreen*>(ctx.shell.screenWidget("settings"));
    const QString label = QString::fromStdString(i18n::t("settings.tab.import"));
    for (int i = 0; i < settings->tabBar()->count(); ++i) {
        if (settings->tabBar()->tabText(i) == label) {
            settings->tabBar()->setCurrentIndex(i);
        }
    }
    if (auto* history = settings->findChild<ui::ImportExportTab*>()) {
        test::waitFor([&] { return !history->loading() && history->table()->rowCount() > 0; });
    }
    ctx.shot("settings-import");

    // The source tiles, as the settings' entry opens them.
    if (auto* history = settings->findChild<ui::ImportExportTab*>()) {
        history->importButton()->click();
        ImportWizard* tiles = nullptr;
        test::waitFor([&] { return (tiles = ctx.home.window().findChild<ImportWizard*>()); });
        if (tiles != nullptr) {
            overlay(ctx, tiles);
            ctx.shot("import-sources");
            tiles->reject();
        }
    }
}
