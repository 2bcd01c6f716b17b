// A private home with the installation's real store, as the desktop program opens it.
#pragma once

#include <memory>

#include "db/store.h"
#include "host/app_dirs.h"
#include "support/test_support.h"

namespace zorvik::test {

struct AppHome {
    TempDir dir;
    host::AppDirs dirs = host::resolveAppDirs(dir.path());

    db::StoreOptions options() const {
        auto o = db::defaultStoreOptions(dirs);
        o.sleep = [](std::chrono::milliseconds) {};
        return o;
    }
    std::shared_ptr<db::Store> open() const { return db::openStore(options()); }
};

}  // namespace zorvik::test
