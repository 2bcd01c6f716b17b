// The categories and counterparties screens with their drawers, in the personal book and
// in the business one (kinds and legal identifiers).
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "screenshot_scenes.h"
#include "ui/drawers/category/category_drawer.h"
#include "ui/drawers/counterparty/counterparty_drawer.h"
#include "ui/screens/categories/categories_screen.h"
#include "ui/screens/counterparties/counterparties_screen.h"
#include "ui/shell/drawer_host.h"

namespace {

using zorvik::test::SceneContext;
using zorvik::test::waitFor;
namespace ui = zorvik::ui;

// The helper works through currentShell rather than ctx.shell, so drawers open on whichever shell
// serves the book chosen by switchBook. It waits for loading only when the cast to T succeeds.
template <typename T>
T* openDrawer(SceneContext& ctx, const std::string& kind, const ui::DrawerArgs& args = {}) {
    auto& shell = ctx.currentShell();
    shell.openDrawer(kind, args);
    auto* drawer = qobject_cast<T*>(shell.drawerHost()->drawer());
    if (drawer != nullptr) {
        waitFor([&] { return drawer->isLoaded(); });
    }
    return drawer;
}

// The scene waits until at least one category group is in the view, so the screen has its data
// before the shot.
void showCategories(SceneContext& ctx) {
    auto& shell = ctx.currentShell();
    shell.navigate("categories");
    auto* screen = static_cast<ui::CategoriesScreen*>(shell.screenWidget("categories"));
    waitFor([&] { return !screen->view().groups.empty(); });
}

// The wait ends when either sections or an empty-state text is present, which covers a book that
// has no counterparties.
void showCounterparties(SceneContext& ctx) {
    auto& shell = ctx.currentShell();
    shell.navigate("counterparties");
    auto* screen = static_cast<ui::CounterpartiesScreen*>(shell.screenWidget("counterparties"));
    waitFor([&] { return !screen->view().sections.empty() || !screen->view().emptyText.empty(); });
}

// Unlike map::at, a missing name gives an empty QString instead of throwing, so the drawer is then
// opened with an empty id.
QString id(const std::map<std::string, std::string>& ids, const char* name) {
    auto it = ids.find(name);
    return it == ids.end() ? QString() : QString::fromStdString(it->second);
}

}  // namespace

ZORVIK_SCREENSHOT_SCENES(categories_counterparties) {
    // Personal book.
    showCategories(ctx);
    ctx.shot("categories");
    auto* categories =
        static_cast<ui::CategoriesScreen*>(ctx.currentShell().screenWidget("categories"));
    categories->searchField()->setFocus();
    // The search text is the same in both languages, so the match is identical in either locale.
    static_cast<QLineEdit*>(categories->searchField())->setText(ctx.tr("про", "про"));
    ctx.shot("categories-search");
    static_cast<QLineEdit*>(categories->searchField())->clear();

    if (auto* drawer = openDrawer<ui::CategoryDrawer>(ctx, "new-category")) {
        drawer->nameField()->setText(ctx.tr("Такси", "Такси"));
        // setText does not emit textEdited, which Qt fires only for user edits. The signal is
        // emitted by hand so the drawer reacts as if the name had been typed.
        Q_EMIT drawer->nameField()->textEdited(drawer->nameField()->text());
        ctx.shot("drawer-new-category");
    }
    const QString groceries = id(ctx.sample.personalCategories, "Продукты");
    if (auto* drawer = openDrawer<ui::CategoryDrawer>(ctx, "category", {{"id", groceries}})) {
        ctx.shot("drawer-category");
        // Clicking delete arms the deletion, and the next shot captures that state.
        drawer->deleteButton()->click();
        ctx.shot("drawer-category-delete");
    }
    const QString food = id(ctx.sample.personalCategories, "Еда");
    // This category is only shot, not edited. Opening it replaces the groceries drawer.
    if (openDrawer<ui::CategoryDrawer>(ctx, "category", {{"id", food}})) {
        ctx.shot("drawer-category-parent");
    }
    // One close is enough after three opens, because each openDrawer replaces the drawer before
    // it.
    ctx.currentShell().closeDrawer();

    showCounterparties(ctx);
    ctx.shot("counterparties-personal");
    if (openDrawer<ui::CounterpartyDrawer>(ctx, "new-counterparty")) {
        ctx.shot("drawer-new-counterparty-personal");
    }
    ctx.currentShell().closeDrawer();

    // Business book.
    ctx.shell.switchBook(ctx.sample.businessId);
    // The wait needs the boot to be Ready, the shell to have data and that data to belong to the
    // business book. The data() null check keeps the id comparison from running too early.
    waitFor([&] {
        return ctx.home.root().status() == zorvik::appcore::BootStatus::Ready &&
               ctx.currentShell().data() != nullptr &&
               ctx.currentShell().data()->book.id == ctx.sample.businessId;
    });
    showCounterparties(ctx);
    ctx.shot("counterparties");
    showCategories(ctx);
    ctx.shot("categories-business");

    if (auto* drawer = openDrawer<ui::CounterpartyDrawer>(ctx, "new-counterparty")) {
        drawer->nameField()->setText(ctx.tr("ООО Ромашка", "Romashka LLC"));
        drawer->innField()->setText("1234567895");
        // As with the name, textEdited is emitted by hand after setText so the drawer reacts to
        // the INN as typed input.
        Q_EMIT drawer->innField()->textEdited(drawer->innField()->text());
        drawer->ogrnField()->setText("1234567890127");
        // The OGRN gets the same manual textEdited signal so the drawer processes it too.
        Q_EMIT drawer->ogrnField()->textEdited(drawer->ogrnField()->text());
        ctx.shot("drawer-new-counterparty");
    }
    const QString vector = id(ctx.sample.businessCounterparties, "ООО Вектор");
    if (auto* drawer = openDrawer<ui::CounterpartyDrawer>(ctx, "counterparty", {{"id", vector}})) {
        ctx.shot("drawer-counterparty");
        // Delete is armed on an existing counterparty and shot before it is confirmed.
        drawer->deleteButton()->click();
        ctx.shot("drawer-counterparty-delete");
    }
    ctx.currentShell().closeDrawer();
}
