// Reports of the business book: the catalogue, a report's dialog with its preview; the
// export dialog of the journal.
#include <QApplication>
#include <QPushButton>

#include "screenshot_scenes.h"
#include "ui/drawers/export/export_dialog.h"
#include "ui/drawers/report/report_dialog.h"

using namespace zorvik;

// The scene shoots the export dialog from the personal book's journal, then switches to the
// business book for the reports. Each step waits with waitFor before its shot. A missing export
// button skips only the export picture; a missing report button or report dialog ends the scene
// early.
ZORVIK_SCREENSHOT_SCENES(reports) {
    ctx.shell.navigate("diary");
    if (auto* exportButton = ctx.shell.findChild<QPushButton*>("operationsExport")) {
        exportButton->click();
        ui::ExportDialog* dialog = nullptr;
        test::waitFor([&] {
            dialog = ctx.home.window().findChild<ui::ExportDialog*>("exportDialog");
            // The picture is taken only once the dialog's submit button is enabled. If waitFor
            // gives up, dialog can still be null, hence the check before close().
            return dialog != nullptr && dialog->submitButton()->isEnabled();
        });
        ctx.shot("dialog-export");
        if (dialog != nullptr) {
            dialog->close();
        }
    }

    // Switching the book rebuilds the shell, so the wait checks both the boot status and the new
    // shell's book id. After this, the rebuilt shell from currentShell() is used rather than
    // ctx.shell.
    ctx.shell.switchBook(ctx.sample.businessId);
    test::waitFor([&] {
        return ctx.home.root().status() == appcore::BootStatus::Ready &&
               ctx.currentShell().data()->book.id == ctx.sample.businessId;
    });
    auto& shell = ctx.currentShell();
    shell.navigate("reports");
    QPushButton* open = nullptr;
    test::waitFor([&] {
        open = shell.findChild<QPushButton*>("report-pnl");
        return open != nullptr;
    });
    ctx.shot("reports");
    if (open == nullptr) {
        return;
    }
    open->click();
    ui::ReportDialog* dialog = nullptr;
    test::waitFor([&] {
        dialog = ctx.home.window().findChild<ui::ReportDialog*>("reportDialog");
        return dialog != nullptr && dialog->isVisible();
    });
    if (dialog == nullptr) {
        return;
    }
    ctx.shot("dialog-report");
    dialog->previewButton()->click();
    // The preview page appears some time after the click, so the preview shot waits for
    // previewPage() to be non-null.
    test::waitFor([&] { return dialog->previewPage() != nullptr; });
    ctx.shot("dialog-report-preview");
    dialog->close();
}
