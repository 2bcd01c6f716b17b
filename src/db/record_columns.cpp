/*
 * Joins a table's column names in table order with ", ", ready for a SELECT list.
 */
#include "db/record_columns.h"

namespace zorvik::db {

std::string TableColumns::selectList() const {
    std::string out;
    for (std::size_t i = 0; i < size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += at(i).name;
    }
    return out;
}

}  // namespace zorvik::db
