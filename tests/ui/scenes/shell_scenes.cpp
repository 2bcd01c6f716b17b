// The shell of a business book: its sidebar and home.
#include "screenshot_scenes.h"

ZORVIK_SCREENSHOT_SCENES(shell) {
    ctx.shell.switchBook(ctx.sample.businessId);
    zorvik::test::waitFor([&] {
        return ctx.home.root().status() == zorvik::appcore::BootStatus::Ready &&
               ctx.currentShell().data()->book.id == ctx.sample.businessId;
    });
    ctx.shot("business-home");
}
