// The operation drawer in each of its modes: a new expense, a new repeating income, a
// transfer between currencies, a transfer to another book, field errors, and existing
// operations (an expense with delete armed, a transfer leg, a series instance).
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "appcore/tx_editor.h"
#include "host/sql_value.h"
#include "screenshot_scenes.h"
#include "ui/drawers/transaction/recurrence_section.h"
#include "ui/drawers/transaction/transaction_drawer.h"
#include "ui/shell/drawer_host.h"

namespace {

using zorvik::test::SceneContext;
using zorvik::ui::TransactionDrawer;

// The wait recasts the host's drawer on every poll, since the new drawer may appear later than
// openDrawer returns. The function returns the last cast, which stays null if no transaction
// drawer ever showed.
TransactionDrawer* openEditor(SceneContext& ctx, const std::string& kind,
                              const zorvik::ui::DrawerArgs& args = {}) {
    ctx.shell.openDrawer(kind, args);
    TransactionDrawer* drawer = nullptr;
    zorvik::test::waitFor([&] {
        drawer = qobject_cast<TransactionDrawer*>(ctx.shell.drawerHost()->drawer());
        return drawer && drawer->isLoaded();
    });
    return drawer;
}

// setCurrentIndex alone does not emit activated, which Qt sends only for user choices. The signal
// is emitted by hand so the drawer reacts as if the account had been picked. An id that is not
// found leaves the box untouched.
void choose(QComboBox* box, const std::string& id) {
    const int row = box->findData(QString::fromStdString(id));
    if (row >= 0) {
        box->setCurrentIndex(row);
        Q_EMIT box->activated(row);
    }
}

// Returns the id of the newest live operation in the personal book that matches the given
// condition, or an empty string when none does. The condition is pasted into the SQL, while the
// book id is bound as a parameter. For example, "kind = 'transfer'" yields "... AND kind =
// 'transfer' ORDER BY occurred_at DESC LIMIT 1".
std::string firstOperation(SceneContext& ctx, const char* where) {
    auto store = ctx.home.openStore();
    const auto row = store->db().get(
        std::string(
            "SELECT id FROM \"transaction\" WHERE deleted_at IS NULL AND book_id = ? AND ") +
            where + " ORDER BY occurred_at DESC LIMIT 1",
        {zorvik::host::SqlValue(ctx.sample.personalId)});
    return row ? zorvik::host::asText(row->at(0)) : std::string();
}

}  // namespace

ZORVIK_SCREENSHOT_SCENES(editor) {
    // A new expense being typed.
    if (auto* d = openEditor(ctx, "new-tx")) {
        // keyClicks types one character at a time, so the field's own input handling runs, unlike
        // setText.
        QTest::keyClicks(d->amountField(), "1 234,50");
        d->descriptionField()->setText(ctx.tr("Продукты на неделю", "Weekly groceries"));
        ctx.shot("drawer-new-tx");
        // Saving without an amount marks the field.
        d->amountField()->clear();
        // Clearing the field with clear() does not emit textEdited, so the empty edit is signalled
        // by hand before submit.
        Q_EMIT d->amountField()->textEdited(QString());
        d->submit();
        ctx.shot("drawer-new-tx-error");
    }
    ctx.shell.closeDrawer();

    // A new income that repeats on a custom schedule.
    if (auto* d = openEditor(ctx, "new-tx", {{"kind", "income"}})) {
        QTest::keyClicks(d->amountField(), "85 000");
        d->descriptionField()->setText(ctx.tr("Зарплата", "Salary"));
        if (auto* section = d->findChild<zorvik::ui::RecurrenceSection*>()) {
            auto* preset = section->presetBox();
            // The last preset in the box is selected, which is the custom schedule the scene is
            // meant to show.
            preset->setCurrentIndex(preset->count() - 1);
        }
        ctx.shot("drawer-new-tx-repeat");
    }
    ctx.shell.closeDrawer();

    // A transfer from roubles to dollars with the received amount typed.
    if (auto* d = openEditor(ctx, "new-tx", {{"kind", "transfer"}})) {
        QTest::keyClicks(d->amountField(), "9 250");
        choose(d->sourceBox(), ctx.sample.personalAccounts.at("Карта"));
        choose(d->targetBox(), ctx.sample.personalAccounts.at("Долларовый"));
        // The first shot is taken before any received amount is typed, and the second one after
        // it.
        ctx.shot("drawer-new-transfer-fx-empty");
        QTest::keyClicks(d->receivedField(), "100");
        ctx.shot("drawer-new-transfer-fx");
    }
    ctx.shell.closeDrawer();

    // A transfer to the business book.
    if (auto* d = openEditor(ctx, "new-tx", {{"kind", "transfer"}})) {
        QTest::keyClicks(d->amountField(), "15 000");
        // The checkbox is found by object name. When it is missing, the picture shows an ordinary
        // transfer.
        if (auto* cross = d->findChild<QCheckBox*>("txCrossBook")) {
            cross->setChecked(true);
        }
        ctx.shot("drawer-new-transfer-cross-book");
    }
    ctx.shell.closeDrawer();

    // Existing operations.
    const std::string expense =
        firstOperation(ctx,
                       "kind = 'expense' AND recurring_source_id IS NULL AND "
                       "transfer_link_id IS NULL");
    // Each existing-operation shot is skipped when the sample has no matching operation.
    if (!expense.empty()) {
        if (auto* d = openEditor(ctx, "tx", {{"id", QString::fromStdString(expense)}})) {
            ctx.shot("drawer-tx-expense");
            // Clicking delete arms the deletion, and the next shot shows it waiting for
            // confirmation.
            d->deleteButton()->click();
            ctx.shot("drawer-tx-expense-delete");
        }
        ctx.shell.closeDrawer();
    }
    const std::string leg = firstOperation(ctx, "kind = 'transfer'");
    if (!leg.empty()) {
        // The returned drawer is unused, and openEditor has already waited for it to load.
        openEditor(ctx, "tx", {{"id", QString::fromStdString(leg)}});
        ctx.shot("drawer-tx-transfer");
        ctx.shell.closeDrawer();
    }
    const std::string instance = firstOperation(ctx, "recurring_source_id IS NOT NULL");
    if (!instance.empty()) {
        openEditor(ctx, "tx", {{"id", QString::fromStdString(instance)}});
        ctx.shot("drawer-tx-series");
        ctx.shell.closeDrawer();
    }
}
