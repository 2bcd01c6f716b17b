/*
 * Keeps screen and drawer entries in maps keyed by id and kind. A later entry with the same key
 * replaces the earlier one, and lookups return null when the key is absent.
 */
#include "ui/shell/shell_api.h"

namespace zorvik::ui {

Registry& Registry::instance() {
    // A function-local static, so the built-ins are registered once, on the first call.
    static Registry registry = [] {
        Registry r;
        registerBuiltins(r);
        return r;
    }();
    return registry;
}

void Registry::addScreen(ScreenEntry entry) {
    std::string id = entry.id;
    screens_.insert_or_assign(std::move(id), std::move(entry));
}

void Registry::addDrawer(DrawerEntry entry) {
    std::string kind = entry.kind;
    drawers_.insert_or_assign(std::move(kind), std::move(entry));
}

const ScreenEntry* Registry::screen(std::string_view id) const {
    auto it = screens_.find(id);
    return it == screens_.end() ? nullptr : &it->second;
}

const DrawerEntry* Registry::drawer(std::string_view kind) const {
    auto it = drawers_.find(kind);
    return it == drawers_.end() ? nullptr : &it->second;
}

}  // namespace zorvik::ui
