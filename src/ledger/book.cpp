#include "ledger/book.h"

#include "db/settings.h"

namespace zorvik::ledger {
namespace {

using host::asInt;
using host::asOptInt;
using host::asOptText;
using host::asText;

constexpr const char* kBookColumns =
    "id, name, kind, default_currency, icon, color, archived_at, legal_name, inn, ogrn, kpp, "
    "tax_regime, vat_enabled, bank_bik, bank_account, main_account_id, created_at, "
    "updated_at, deleted_at, hlc, device_id, actor_member_id";

Book bookFromRow(const host::SqlValues& r) {
    Book b;
    b.id = asText(r[0]);
    b.name = asText(r[1]);
    b.kind = asText(r[2]);
    b.defaultCurrency = asText(r[3]);
    b.icon = asOptText(r[4]);
    b.color = asOptText(r[5]);
    b.archivedAt = asOptInt(r[6]);
    b.legalName = asOptText(r[7]);
    b.inn = asOptText(r[8]);
    b.ogrn = asOptText(r[9]);
    b.kpp = asOptText(r[10]);
    b.taxRegime = asOptText(r[11]);
    b.vatEnabled = asInt(r[12]) != 0;
    b.bankBik = asOptText(r[13]);
    b.bankAccount = asOptText(r[14]);
    b.mainAccountId = asOptText(r[15]);
    b.createdAt = asInt(r[16]);
    b.updatedAt = asInt(r[17]);
    b.deletedAt = asOptInt(r[18]);
    b.hlc = asText(r[19]);
    b.deviceId = asText(r[20]);
    b.actorMemberId = asOptText(r[21]);
    return b;
}

std::vector<Book> booksFrom(const host::ResultSet& rs) {
    std::vector<Book> out;
    out.reserve(rs.rows.size());
    for (const auto& r : rs.rows) {
        out.push_back(bookFromRow(r));
    }
    return out;
}

}  // namespace

std::string bookKindOf(std::string_view kind) {
    return kind == "business" ? "business" : "personal";
}

std::optional<Book> getBook(const db::Db& db, const std::string& id) {
    static const std::string sql =
        std::string("SELECT ") + kBookColumns + " FROM book WHERE id = ? AND deleted_at IS NULL";
    auto row = db.get(sql, {id});
    if (!row) {
        return std::nullopt;
    }
    return bookFromRow(*row);
}

Book requireBook(const db::Db& db, const std::string& id) {
    auto book = getBook(db, id);
    if (!book) {
        throw BookNotFoundError("Книга " + id + " не найдена.");
    }
    return *book;
}

std::vector<Book> listActiveBooks(const db::Db& db) {
    static const std::string sql = std::string("SELECT ") + kBookColumns +
                                   " FROM book WHERE deleted_at IS NULL AND archived_at IS NULL"
                                   " ORDER BY created_at, rowid";
    return booksFrom(db.all(sql));
}

std::vector<Book> listArchivedBooks(const db::Db& db) {
    static const std::string sql = std::string("SELECT ") + kBookColumns +
                                   " FROM book WHERE deleted_at IS NULL AND archived_at IS NOT NULL"
                                   " ORDER BY created_at, rowid";
    return booksFrom(db.all(sql));
}

std::optional<std::string> getCurrentBookId(const db::Db& db) {
    auto value = db::getSetting(db, std::string(kCurrentBookSetting));
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

void setCurrentBookId(const db::Db& db, const std::string& bookId) {
    db::setSetting(db, std::string(kCurrentBookSetting), bookId);
}

std::optional<std::string> chooseCurrentBookId(const db::Db& db) {
    if (auto current = getCurrentBookId(db)) {
        auto book = getBook(db, *current);
        if (book && !book->isArchived()) {
            return book->id;
        }
    }
    auto row = db.get(
        "SELECT id FROM book WHERE deleted_at IS NULL AND archived_at IS NULL "
        "ORDER BY created_at, rowid LIMIT 1");
    if (!row) {
        return std::nullopt;
    }
    return asText(row->at(0));
}

}  // namespace zorvik::ledger
