/*
 * Wraps each event dispatch of the application in a catch-all. An exception thrown from a handler
 * goes to the app root's crash screen, or to the error log when no root exists.
 */
#include "app/guarded_application.h"

#include "base/error.h"
#include "host/log.h"
#include "ui/shell/app_root.h"

namespace zorvik::app {

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        QString name = QStringLiteral("Error");
        // Errors of the program's own type give their name as the crash title.
        if (auto* error = dynamic_cast<const Error*>(&e)) {
            name = QString::fromLatin1(error->name());
        }
        if (auto* root = ui::AppRoot::instance()) {
            root->showRenderCrash(name, QString::fromUtf8(e.what()));
        } else {
            host::logError(std::string("[ui] render crash: ") + e.what());
        }
    } catch (...) {
        if (auto* root = ui::AppRoot::instance()) {
            root->showRenderCrash(QStringLiteral("Error"), QStringLiteral("unknown"));
        }
    }
    // Reached only after a caught exception; the event then counts as not handled.
    return false;
}

}  // namespace zorvik::app
