#include "cli/cli_context.h"

#include <iostream>

#include "db/store.h"

namespace zorvik::cli {

std::shared_ptr<db::Store> CliContext::store() {
    if (!store_) {
        store_ = db::openStore(db::defaultStoreOptions(dirs));
    }
    return store_;
}

void CliContext::print(const Json& value, const std::vector<std::string>& human) const {
    if (json) {
        std::cout << value.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
        return;
    }
    for (const auto& line : human) {
        std::cout << line << '\n';
    }
}

}  // namespace zorvik::cli
