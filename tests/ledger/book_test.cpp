/*
 * Tests the ledger's book operations against a real database opened through the host SQL bridge:
 * creating, validating and updating books, business passport checks and VAT rules, tax regime ids,
 * archiving and current-book choice, startup and setup flows, book deletion, book figures and
 * memberships. The BookTest fixture owns a temporary directory, a manual clock, the bridge with
 * registered migrations, the Db and a hybrid logical clock, all built in declaration order. Every
 * write goes through ctx(), which moves the clock first so each write gets a fresh time. Most
 * assertions read the sync_event log to check how many events a call wrote, under which book, and
 * with which payload keys. Hooks installed by a test are removed again in TearDown.
 */
#include "ledger/book.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/clock.h"
#include "db/hlc.h"
#include "db/migrations.h"
#include "db/query.h"
#include "db/settings.h"
#include "db/write_context.h"
#include "host/sql_bridge.h"
#include "ledger/account.h"
#include "ledger/book_hooks.h"
#include "ledger/business_passport.h"
#include "ledger/category.h"
#include "ledger/currency.h"
#include "support/test_support.h"

namespace zorvik::ledger {
namespace {

// Starting time of the manual clock. The helpers also use it directly as occurred_at of inserted
// operations and as deleted_at of the soft-deleted row in fill(), so those values never depend on
// how far the clock has moved.
constexpr std::int64_t kT0 = 1'700'000'000'000;
// Device id shared by the hybrid logical clock, every write context and every row written by
// insertRow, so each event in a test carries the same device.
constexpr const char* kDevice = "018bcfe5-6800-7abc-9def-0123456789ab";

// Members are initialised in the order they are declared: bridge needs dir.path(), db needs bridge
// and clock, and hlc needs clock. Moving a member above one it depends on would hand it an unbuilt
// object.
class BookTest : public ::testing::Test {
  protected:
    // Removed with the fixture, so each test starts from a new database directory.
    test::TempDir dir;
    // Time only moves when a test asks, through ctx() or clock.advance, so stored times such as
    // joinedAt can be compared with clock.now() exactly.
    db::ManualClock clock{kT0};
    std::shared_ptr<host::SqlBridge> bridge = makeBridge(dir.path());
    // Opens the database at kDatabaseUrl through the bridge, with the fixture clock as its time
    // source.
    db::Db db{bridge, bridge->load(db::kDatabaseUrl), clock.fn()};
    // Each next() from this clock stamps a directly inserted row; the same clock object is passed
    // into every write context.
    db::HybridLogicalClock hlc{kDevice, clock.fn()};

    // Registers the migrations for kDatabaseUrl on the new bridge before returning it, so they are
    // already in place when the db member loads that URL.
    static std::shared_ptr<host::SqlBridge> makeBridge(const std::filesystem::path& root) {
        auto b = std::make_shared<host::SqlBridge>(root / "database");
        b->registerMigrations(db::kDatabaseUrl, db::zorvikMigrations());
        return b;
    }

    // installBookHooks takes no fixture or database, so a hook set by one test (RecordingHooks,
    // FailingHooks) would stay in force for later tests unless it is reset to nullptr here.
    void TearDown() override { installBookHooks(nullptr); }

    // Advances the clock by one before building the context, so two writes in one test never share
    // a timestamp. PassportRules relies on this: a rejected update must leave updatedAt at the
    // value from creation, which would be indistinguishable if times could repeat.
    db::WriteContext ctx() {
        clock.advance(1);
        return db::makeWriteContext(kDevice, std::nullopt, clock.fn(), hlc);
    }

    // Personal book in RUB with the "home" icon and no colour; the name can be overridden to tell
    // several books apart.
    Book personal(const std::string& name = "Личная") {
        return createBook(db, ctx(), {name, "personal", "RUB", "home", std::nullopt});
    }
    // Business book in RUB with the "wallet" icon and no colour, the kind that accepts a business
    // passport.
    Book business(const std::string& name = "ИП Иванов") {
        return createBook(db, ctx(), {name, "business", "RUB", "wallet", std::nullopt});
    }

    // A row written straight into a table, stamped like a write of another module.
    std::string insertRow(const std::string& table, Json columns) {
        // Keeps an id given by the caller, otherwise takes a fresh one from the database, so
        // callers can link rows either way.
        if (!columns.contains("id")) {
            columns["id"] = db.newId();
        }
        // The four stamp columns are always overwritten, even if the caller passed them.
        columns["created_at"] = clock.now();
        columns["updated_at"] = clock.now();
        columns["hlc"] = hlc.next();
        columns["device_id"] = kDevice;
        std::string names;
        host::SqlValues values;
        // Column names and values are built in the same loop, so the i-th name always pairs with
        // the i-th value.
        for (const auto& [k, v] : columns.items()) {
            names += (names.empty() ? "" : ", ") + db::quoteIdent(k);
            values.push_back(host::sqlValueFromJson(v));
        }
        // Table and column names go through quoteIdent. This is required at least for
        // "transaction", which the raw queries in this file also quote by hand. The helper itself
        // appends no sync_event row, so event counts in the assertions come only from the ledger
        // calls.
        db.run("INSERT INTO " + db::quoteIdent(table) + " (" + names + ") VALUES (" +
                   db::placeholders(values.size()) + ")",
               values);
        // Returns the id so the caller can use it as a foreign key in later rows.
        return columns["id"];
    }

    // Inserts a RUB operation dated kT0 into a book. The kind follows the sign: -500 gives
    // "expense", while 1000 and also 0 give "income".
    std::string addOperation(const std::string& bookId, const std::string& accountId,
                             std::int64_t amount, const std::string& status = "completed") {
        return insertRow("transaction", {{"book_id", bookId},
                                         {"account_id", accountId},
                                         {"kind", amount < 0 ? "expense" : "income"},
                                         {"amount_minor", amount},
                                         {"currency", "RUB"},
                                         {"occurred_at", kT0},
                                         {"status", status}});
    }

    // Reads the first column of the first row as an integer; meant for count, min and max queries.
    std::int64_t scalar(const std::string& sql, const host::SqlValues& params = {}) {
        return host::asInt(db.get(sql, params)->at(0));
    }

    // Counts log entries of one book for one table and operation ("insert", "update" or "delete").
    std::int64_t events(const std::string& bookId, const std::string& table,
                        const std::string& op) {
        return scalar(
            "SELECT count(*) FROM sync_event WHERE book_id = ? AND table_name = ? AND op = ?",
            {bookId, table, op});
    }

    // Payload of the book's event with the highest seq, that is the one appended last, parsed from
    // its stored JSON text.
    Json lastPayload(const std::string& bookId) {
        auto row = db.get(
            "SELECT payload FROM sync_event WHERE book_id = ? ORDER BY seq DESC LIMIT 1", {bookId});
        return Json::parse(host::asText(row->at(0)));
    }

    // Returns only the top-level keys, so tests compare the shape of a payload and not its values.
    std::set<std::string> keysOf(const Json& j) {
        std::set<std::string> out;
        for (const auto& [k, v] : j.items()) {
            out.insert(k);
        }
        return out;
    }
};

// Only the exact lowercase "business" maps to business. The empty string, "family" and the
// capitalised "Business" all map to personal.
TEST(BookKind, EverythingButBusinessReadsAsPersonal) {
    EXPECT_EQ(bookKindOf("business"), "business");
    EXPECT_EQ(bookKindOf("personal"), "personal");
    EXPECT_EQ(bookKindOf("family"), "personal");
    EXPECT_EQ(bookKindOf(""), "personal");
    EXPECT_EQ(bookKindOf("Business"), "personal");
}

// Checks that createBook trims the name and maps "family" to "personal". The insert event's
// payload leaves out id, stores vat_enabled as the integer 0, and carries 21 keys in all.
TEST_F(BookTest, CreateWritesTheRowAndOneInsertEventWithEveryColumnButId) {
    Book b = createBook(db, ctx(), {"  Семья  ", "family", "USD", "home", "#7e9b59"});
    EXPECT_EQ(b.name, "Семья");
    EXPECT_EQ(b.kind, "personal");  // "family" is no longer written
    auto stored = getBook(db, b.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->defaultCurrency, "USD");
    EXPECT_EQ(stored->color, "#7e9b59");
    EXPECT_EQ(events(b.id, "book", "insert"), 1);
    Json payload = lastPayload(b.id);
    EXPECT_FALSE(payload.contains("id"));
    EXPECT_EQ(payload["name"], "Семья");
    EXPECT_EQ(payload["vat_enabled"], 0);
    EXPECT_EQ(keysOf(payload).size(), 21u);
}

// Rejects a blank name, an unknown kind and an unknown currency code, each with
// BookValidationError. Afterwards both the book table and the event log are still empty.
TEST_F(BookTest, CreateRefusesBadInputAndWritesNothing) {
    EXPECT_THROW(createBook(db, ctx(), {"   ", "personal", "RUB", {}, {}}), BookValidationError);
    EXPECT_THROW(createBook(db, ctx(), {"X", "shared", "RUB", {}, {}}), BookValidationError);
    EXPECT_THROW(createBook(db, ctx(), {"X", "personal", "XYZ", {}, {}}), BookValidationError);
    // Only checks the text of the error for an empty name.
    try {
        createBook(db, ctx(), {"", "personal", "RUB", {}, {}});
    } catch (const BookValidationError& e) {
        EXPECT_STREQ(e.what(), "Введите название книги");
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM book"), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM sync_event"), 0);
}

// Each row gives the kind, the language, the expected numbers of top-level and sub categories, and
// the first top-level name by sort_order. The unknown language "de" yields the same Russian set as
// "ru", while "en" switches the names but not the counts.
TEST_F(BookTest, DefaultCategorySetsFollowKindAndLanguage) {
    struct Case {
        std::string kind;
        std::string language;
        std::int64_t top;
        std::int64_t sub;
        std::string firstName;
    };
    for (const Case& c : std::vector<Case>{{"personal", "ru", 22, 35, "Еда"},
                                           {"business", "ru", 19, 38, "Закупка и себестоимость"},
                                           {"business", "en", 19, 38, "Cost of goods"},
                                           {"personal", "de", 22, 35, "Еда"}}) {
        // Each loop pass creates a new book, so the counts filtered by book_id never mix cases.
        Book b = createBookWithDefaultCategories(db, ctx(), {"Книга", c.kind, "RUB", {}, {}},
                                                 c.language);
        EXPECT_EQ(
            scalar("SELECT count(*) FROM category WHERE book_id = ? AND parent_id IS NULL", {b.id}),
            c.top)
            << c.kind << c.language;
        EXPECT_EQ(scalar("SELECT count(*) FROM category WHERE book_id = ? AND parent_id IS NOT "
                         "NULL",
                         {b.id}),
                  c.sub);
        // One insert event per category. For a personal book that is 22 + 35 = 57, the same number
        // the starter book test expects.
        EXPECT_EQ(events(b.id, "category", "insert"), c.top + c.sub);
        auto first = db.get(
            "SELECT name FROM category WHERE book_id = ? AND parent_id IS NULL ORDER BY "
            "sort_order LIMIT 1",
            {b.id});
        EXPECT_EQ(host::asText(first->at(0)), c.firstName);
    }
}

// BookPatch tells "leave alone" from "clear". The name is set, and the colour is set to an engaged
// optional holding nullopt, which clears it. Icon and currency are not set, so they keep "home"
// and "RUB".
TEST_F(BookTest, UpdateWritesTheFourFieldsKeepingAbsentOnes) {
    Book b = personal();
    BookPatch patch;
    patch.name = " Дом ";
    patch.color = std::optional<std::string>();
    Book u = updateBook(db, ctx(), b.id, patch);
    EXPECT_EQ(u.name, "Дом");
    EXPECT_EQ(u.icon, "home");
    EXPECT_EQ(u.color, std::nullopt);
    EXPECT_EQ(u.defaultCurrency, "RUB");
    // Even a patch touching two fields writes all four editable fields in the update payload, plus
    // four metadata keys.
    EXPECT_EQ(keysOf(lastPayload(b.id)),
              (std::set<std::string>{"name", "default_currency", "icon", "color", "updated_at",
                                     "hlc", "device_id", "actor_member_id"}));
    // A blank name fails validation, and the stored name from the previous update is still there.
    BookPatch bad;
    bad.name = "";
    EXPECT_THROW(updateBook(db, ctx(), b.id, bad), BookValidationError);
    EXPECT_EQ(getBook(db, b.id)->name, "Дом");
    // An unknown id is reported as BookNotFoundError.
    EXPECT_THROW(updateBook(db, ctx(), "nope", patch), BookNotFoundError);
}

// Each case names the rejected field in the column-style spelling used by the error (for example
// bank_bik) and gives its exact message. An empty field means the patch must be accepted.
TEST_F(BookTest, PassportRules) {
    struct Case {
        std::string label;
        BusinessPassportPatch patch;
        std::string field;  // empty: accepted
        std::string message;
    };
    // Wraps a value in two optionals: the outer one says the field is part of the patch, and the
    // inner one holds the text.
    auto text = [](const char* v) { return std::optional<std::optional<std::string>>(v); };
    std::vector<Case> cases;
    {
        BusinessPassportPatch p;
        p.inn = text("7707083894");
        cases.push_back(
            {"bad inn", p, "inn", "ИНН не прошёл проверку контрольной суммы по алгоритму ФНС."});
    }
    {
        BusinessPassportPatch p;
        // The surrounding spaces do not stop the INN from being accepted.
        p.inn = text(" 7707083893 ");
        p.ogrn = text("1027700132195");
        p.kpp = text("773601001");
        cases.push_back({"real company", p, "", ""});
    }
    {
        BusinessPassportPatch p;
        p.ogrn = text("1027700132196");
        cases.push_back(
            {"bad ogrn", p, "ogrn", "ОГРН/ОГРНИП не прошёл проверку контрольной суммы."});
    }
    {
        BusinessPassportPatch p;
        p.kpp = text("77360100");
        cases.push_back({"short kpp", p, "kpp", "КПП должен быть 9 символов."});
    }
    {
        // A 12-digit INN combined with a KPP is rejected on the kpp field.
        BusinessPassportPatch p;
        p.inn = text("500100732259");
        p.kpp = text("773601001");
        cases.push_back({"kpp of a sole proprietor", p, "kpp",
                         "КПП не задаётся для индивидуального предпринимателя (12-значный ИНН)."});
    }
    {
        BusinessPassportPatch p;
        p.bankBik = text("04452599");
        cases.push_back({"short bik", p, "bank_bik", "БИК должен быть 9 цифр."});
    }
    {
        // Account and BIK are checked together: an account with no BIK fails on bank_account, not
        // on bank_bik.
        BusinessPassportPatch p;
        p.bankAccount = text("40702810000000000012");
        cases.push_back({"account without bik", p, "bank_account",
                         "Для проверки расчётного счёта требуется БИК."});
    }
    {
        BusinessPassportPatch p;
        p.bankBik = text("044525999");
        p.bankAccount = text("40702810000000000013");
        cases.push_back(
            {"bad account", p, "bank_account",
             "Расчётный счёт не прошёл проверку контрольной суммы (положение 762-П ЦБ РФ)."});
    }
    {
        BusinessPassportPatch p;
        p.bankBik = text("044525999");
        p.bankAccount = text("40702810000000000012");
        cases.push_back({"good account", p, "", ""});
    }
    {
        BusinessPassportPatch p;
        p.taxRegime = text("usn7");
        cases.push_back({"unknown regime", p, "tax_regime", "Неизвестный налоговый режим: usn7."});
    }
    // Each case runs on a new business book. The clock moves between creation and the update, so
    // an unchanged updatedAt shows that nothing was stored.
    for (const auto& c : cases) {
        Book b = business();
        const auto before = scalar("SELECT count(*) FROM sync_event");
        // Accepted cases skip the no-write checks below.
        if (c.field.empty()) {
            EXPECT_NO_THROW(updateBusinessPassport(db, ctx(), b.id, c.patch)) << c.label;
            continue;
        }
        try {
            updateBusinessPassport(db, ctx(), b.id, c.patch);
            ADD_FAILURE() << c.label << ": accepted";
        } catch (const BusinessPassportValidationError& e) {
            EXPECT_EQ(e.field(), c.field) << c.label;
            EXPECT_EQ(std::string(e.what()), c.message) << c.label;
        }
        // A rejected patch appends no event and leaves the book's updatedAt as it was at creation.
        EXPECT_EQ(scalar("SELECT count(*) FROM sync_event"), before) << c.label;
        EXPECT_EQ(getBook(db, b.id)->updatedAt, b.updatedAt) << c.label;
    }
}

// The stored values are trimmed. A KPP with letters is kept as given. The screen id "usn6" is
// stored as "usn_income". A whitespace-only main account id becomes nullopt.
TEST_F(BookTest, PassportStoresTrimmedValuesWithOneEventOfNineFields) {
    Book b = business();
    BusinessPassportPatch p;
    p.legalName = std::optional<std::string>("  ООО «Ромашка» ");
    p.inn = std::optional<std::string>("7707083893");
    p.kpp = std::optional<std::string>("7707AB001");  // letters are allowed and kept
    p.taxRegime = std::optional<std::string>("usn6");
    p.mainAccountId = std::optional<std::string>("  ");
    Book u = updateBusinessPassport(db, ctx(), b.id, p);
    EXPECT_EQ(u.legalName, "ООО «Ромашка»");
    EXPECT_EQ(u.kpp, "7707AB001");
    EXPECT_EQ(u.taxRegime, "usn_income");
    EXPECT_EQ(u.mainAccountId, std::nullopt);
    EXPECT_EQ(getBook(db, b.id)->taxRegime, "usn_income");
    // The patch sets five fields, but the single update event carries all nine passport fields
    // plus four metadata keys.
    EXPECT_EQ(keysOf(lastPayload(b.id)),
              (std::set<std::string>{"legal_name", "inn", "ogrn", "kpp", "tax_regime",
                                     "vat_enabled", "bank_bik", "bank_account", "main_account_id",
                                     "updated_at", "hlc", "device_id", "actor_member_id"}));
    EXPECT_EQ(events(b.id, "book", "update"), 1);
}

// All calls run on one book in sequence, so each result also depends on the VAT flag left by the
// call before it.
TEST_F(BookTest, PassportVatFollowsTheRegimeAndOtherwiseKeepsItsValue) {
    Book b = business();
    // Builds a patch from an optional regime and an optional VAT choice; a nullopt argument leaves
    // that field out of the patch.
    auto patchWith = [](std::optional<const char*> regime, std::optional<bool> vat) {
        BusinessPassportPatch p;
        if (regime) {
            p.taxRegime = std::optional<std::string>(*regime);
        }
        p.vatEnabled = vat;
        return p;
    };
    // "osn" without a VAT choice turns VAT on; "patent" and "npd" force it off.
    EXPECT_TRUE(updateBusinessPassport(db, ctx(), b.id, patchWith("osn", {})).vatEnabled);
    EXPECT_FALSE(updateBusinessPassport(db, ctx(), b.id, patchWith("osn", false)).vatEnabled);
    // "patent" and "npd" return VAT off even when the patch asks for it on.
    EXPECT_FALSE(updateBusinessPassport(db, ctx(), b.id, patchWith("patent", true)).vatEnabled);
    EXPECT_FALSE(updateBusinessPassport(db, ctx(), b.id, patchWith("npd", true)).vatEnabled);
    // "usn15" keeps the requested VAT on, which nameOnly then finds stored.
    EXPECT_TRUE(updateBusinessPassport(db, ctx(), b.id, patchWith("usn15", true)).vatEnabled);
    // A patch that says nothing of VAT (here: only the legal name) keeps the stored flag.
    BusinessPassportPatch nameOnly;
    nameOnly.legalName = std::optional<std::string>("ООО «Ромашка»");
    // The flag kept here is the true left by the usn15 call; after osn/false it stays false.
    EXPECT_TRUE(updateBusinessPassport(db, ctx(), b.id, nameOnly).vatEnabled);
    updateBusinessPassport(db, ctx(), b.id, patchWith("osn", false));
    EXPECT_FALSE(updateBusinessPassport(db, ctx(), b.id, nameOnly).vatEnabled);
    // Clearing the passport ("registered" off) empties every field.
    Book cleared = updateBusinessPassport(db, ctx(), b.id, clearedBusinessPassport());
    EXPECT_FALSE(hasBusinessPassport(cleared));
    EXPECT_FALSE(hasBusinessPassport(*getBook(db, b.id)));
}

// Personal books, including those created with kind "family", reject any passport patch, with the
// error attached to the tax_regime field.
TEST_F(BookTest, PersonalBooksAcceptNoPassport) {
    for (const char* kind : {"personal", "family"}) {
        Book b = createBook(db, ctx(), {"Личная", kind, "RUB", {}, {}});
        BusinessPassportPatch p;
        p.legalName = std::optional<std::string>("ООО");
        try {
            updateBusinessPassport(db, ctx(), b.id, p);
            ADD_FAILURE() << kind;
        } catch (const BusinessPassportValidationError& e) {
            EXPECT_EQ(e.field(), "tax_regime");
            EXPECT_STREQ(e.what(), "Юридический паспорт доступен только для бизнес-книги.");
        }
    }
    // For an unknown id, even an empty patch ends in BookNotFoundError.
    EXPECT_THROW(updateBusinessPassport(db, ctx(), "missing", {}), BookNotFoundError);
}

// storedTaxRegime maps the screen ids usn6 and usn15 to stored ids and passes stored ids through.
// It is case-sensitive, so "USN6" gives nullopt. screenTaxRegime maps back, and returns ids
// without a screen alias, such as "patent", unchanged.
TEST(TaxRegimes, ScreenAndStoredIds) {
    EXPECT_EQ(storedTaxRegime("usn6"), "usn_income");
    EXPECT_EQ(storedTaxRegime("usn15"), "usn_income_minus_expenses");
    EXPECT_EQ(storedTaxRegime("usn_income"), "usn_income");
    EXPECT_EQ(storedTaxRegime("osn"), "osn");
    EXPECT_EQ(storedTaxRegime("USN6"), std::nullopt);
    EXPECT_EQ(screenTaxRegime("usn_income_minus_expenses"), "usn15");
    EXPECT_EQ(screenTaxRegime("patent"), "patent");
    EXPECT_EQ(taxRegimeLabel("usn_income"), "УСН 6%");
    EXPECT_EQ(taxRegimeLabel("npd"), "НПД");
}

// Records the two sync-related hook calls as strings, in call order. Every other hook keeps the
// base BookHooks behaviour.
class RecordingHooks : public BookHooks {
  public:
    std::vector<std::string> calls;
    void setBookSyncState(const db::Db&, const std::string& bookId,
                          std::string_view state) override {
        calls.push_back("state " + bookId + " " + std::string(state));
    }
    void enqueuePendingLeave(const db::Db&, const std::string& bookId) override {
        calls.push_back("leave " + bookId);
    }
};

// archiveBook and unarchiveBook return true only when the state really changes. A repeated call
// returns false and adds no event, which is why there are exactly two update events. Archiving
// calls setBookSyncState with paused_manual and then enqueuePendingLeave; unarchiving calls
// setBookSyncState with paused_manual again.
TEST_F(BookTest, ArchiveAndRestoreAreIdempotentAndPauseSync) {
    auto hooks = std::make_shared<RecordingHooks>();
    installBookHooks(hooks);
    Book b = personal();
    EXPECT_TRUE(archiveBook(db, ctx(), b.id));
    EXPECT_FALSE(archiveBook(db, ctx(), b.id));
    EXPECT_TRUE(getBook(db, b.id)->isArchived());
    EXPECT_EQ(listActiveBooks(db).size(), 0u);
    EXPECT_EQ(listArchivedBooks(db).size(), 1u);
    EXPECT_TRUE(unarchiveBook(db, ctx(), b.id));
    EXPECT_FALSE(unarchiveBook(db, ctx(), b.id));
    EXPECT_EQ(events(b.id, "book", "update"), 2);
    EXPECT_EQ(hooks->calls,
              (std::vector<std::string>{"state " + b.id + " paused_manual", "leave " + b.id,
                                        "state " + b.id + " paused_manual"}));
    EXPECT_THROW(archiveBook(db, ctx(), "missing"), BookNotFoundError);
}

// archiveBookKeepingCurrent refuses to archive the current book while it is the only active one,
// and the book stays active. With B and C added, archiving C leaves A as the current book, and
// archiving A moves current to B, the one active book left.
TEST_F(BookTest, ArchivingTheCurrentBookMovesCurrentUnlessItIsTheLastActiveOne) {
    Book a = personal("A");
    setCurrentBookId(db, a.id);
    try {
        archiveBookKeepingCurrent(db, ctx(), a.id);
        ADD_FAILURE();
    } catch (const LastActiveBookError& e) {
        EXPECT_STREQ(e.what(), "Нельзя архивировать последнюю активную книгу.");
    }
    EXPECT_FALSE(getBook(db, a.id)->isArchived());

    Book b = personal("B");
    Book c = personal("C");
    // A book that is not current goes without touching the current one.
    EXPECT_TRUE(archiveBookKeepingCurrent(db, ctx(), c.id));
    EXPECT_EQ(getCurrentBookId(db), a.id);
    EXPECT_TRUE(archiveBookKeepingCurrent(db, ctx(), a.id));
    EXPECT_EQ(getCurrentBookId(db), b.id);
}

// No books gives nullopt. Without a stored choice A is picked. A stored id wins while it names an
// active book. After that book is archived, or when the stored id matches no book, the choice
// falls back to A.
TEST_F(BookTest, CurrentBookChoice) {
    EXPECT_EQ(chooseCurrentBookId(db), std::nullopt);
    Book a = personal("A");
    Book b = personal("B");
    EXPECT_EQ(chooseCurrentBookId(db), a.id);
    setCurrentBookId(db, b.id);
    EXPECT_EQ(chooseCurrentBookId(db), b.id);
    archiveBook(db, ctx(), b.id);
    EXPECT_EQ(chooseCurrentBookId(db), a.id);
    setCurrentBookId(db, "gone");
    EXPECT_EQ(chooseCurrentBookId(db), a.id);
}

// With no book at all, startup returns nullopt and creates nothing, leaving the choice to the
// caller.
TEST_F(BookTest, StartupWithNothingRunsOnboarding) {
    EXPECT_EQ(chooseStartupBook(db, ctx(), "ru"), std::nullopt);
    EXPECT_EQ(scalar("SELECT count(*) FROM book"), 0);
}

// When only archived books exist, startup creates a starter book with fixed name, icon, colour, 57
// default categories and one card account, and makes it current. The currency table then holds
// four rows.
TEST_F(BookTest, StartupCreatesTheStarterBookWhenNoActiveBookIsLeft) {
    Book old = personal("Старая");
    setCurrentBookId(db, old.id);
    archiveBook(db, ctx(), old.id);
    auto chosen = chooseStartupBook(db, ctx(), "ru");
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->createdStarterBook);
    EXPECT_NE(chosen->bookId, old.id);
    Book starter = requireBook(db, chosen->bookId);
    EXPECT_EQ(starter.name, "Личная книга");
    EXPECT_EQ(starter.icon, "wallet");
    EXPECT_EQ(starter.color, "#7e9b59");
    EXPECT_EQ(scalar("SELECT count(*) FROM category WHERE book_id = ?", {starter.id}), 57);
    auto accounts = listAccounts(db, starter.id);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].name, "Карта");
    EXPECT_EQ(accounts[0].kind, "card");
    EXPECT_EQ(getCurrentBookId(db), starter.id);
    EXPECT_EQ(scalar("SELECT count(*) FROM currency"), 4);

    // The next start takes the same book and creates nothing.
    auto again = chooseStartupBook(db, ctx(), "en");
    EXPECT_FALSE(again->createdStarterBook);
    EXPECT_EQ(again->bookId, starter.id);
    EXPECT_EQ(scalar("SELECT count(*) FROM book"), 2);
}

// Book A has default categories and B is stored as current. One of A's categories gets an icon and
// a colour that do not exist.
TEST_F(BookTest, StartupPrefersTheStoredCurrentBookAndRepairsForeignStyles) {
    Book a = createBookWithDefaultCategories(db, ctx(), {"A", "personal", "RUB", {}, {}}, "ru");
    Book b = personal("B");
    setCurrentBookId(db, b.id);
    db.run(
        "UPDATE category SET icon = 'no-such-icon', color = 'no-such-colour' WHERE book_id = ? "
        "AND name = 'Такси'",
        {a.id});
    // Startup picks B, yet it still replaces the invalid icon and colour in A, a book it did not
    // choose.
    auto chosen = chooseStartupBook(db, ctx(), "ru");
    EXPECT_EQ(chosen->bookId, b.id);
    auto row =
        db.get("SELECT icon, color FROM category WHERE book_id = ? AND name = 'Такси'", {a.id});
    EXPECT_NE(host::asText(row->at(0)), "no-such-icon");
    EXPECT_NE(host::asText(row->at(1)), "no-such-colour");
    // Sub-categories keep their absent colour.
    EXPECT_EQ(scalar("SELECT count(*) FROM category WHERE book_id = ? AND parent_id IS NOT NULL "
                     "AND color IS NULL",
                     {a.id}),
              34);
}

// The fields of the setup struct are, in order, name, kind, currency, language and a flag. With
// the flag true, a business book gets the "wallet" icon, tax regime usn_income with VAT off, a
// "Карта" account and 57 categories, which is 19 + 38 from the business set, and it becomes the
// current book.
TEST_F(BookTest, NewBookFromTheDialog) {
    auto created = createBookFromSetup(db, ctx(), {"ИП Петров", "business", "RUB", "ru", true});
    EXPECT_EQ(created.book.icon, "wallet");
    Book stored = requireBook(db, created.book.id);
    EXPECT_EQ(stored.taxRegime, "usn_income");
    EXPECT_FALSE(stored.vatEnabled);
    ASSERT_TRUE(created.accountId);
    EXPECT_EQ(requireAccount(db, *created.accountId).name, "Карта");
    EXPECT_EQ(getCurrentBookId(db), created.book.id);
    EXPECT_EQ(scalar("SELECT count(*) FROM category WHERE book_id = ?", {stored.id}), 57);

    // With the flag false no account is created, a personal book gets the "home" icon, and the new
    // book still becomes current.
    auto plain = createBookFromSetup(db, ctx(), {"Home", "personal", "USD", "en", false});
    EXPECT_EQ(plain.book.icon, "home");
    EXPECT_EQ(plain.accountId, std::nullopt);
    EXPECT_TRUE(listAccounts(db, plain.book.id).empty());
    EXPECT_EQ(getCurrentBookId(db), plain.book.id);

    // A blank name throws BookValidationError and adds no book row.
    const auto books = scalar("SELECT count(*) FROM book");
    EXPECT_THROW(createBookFromSetup(db, ctx(), {" ", "personal", "RUB", "ru", true}),
                 BookValidationError);
    EXPECT_EQ(scalar("SELECT count(*) FROM book"), books);
}

// An active book cannot be deleted, and the error text carries the book's id. A missing id gives
// BookNotFoundError, whose text also carries the id.
TEST_F(BookTest, DeletingAnActiveBookIsRefused) {
    Book b = personal();
    try {
        deleteBook(db, ctx(), b.id);
        ADD_FAILURE();
    } catch (const BookNotArchivedError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Книгу " + b.id + " нельзя удалить: она не в архиве. Сначала архивируйте её.");
    }
    EXPECT_THROW(deleteBook(db, ctx(), "missing"), BookNotFoundError);
    try {
        deleteBook(db, ctx(), "missing");
    } catch (const BookNotFoundError& e) {
        EXPECT_STREQ(e.what(), "Книга missing не найдена.");
    }
}

// A book holding a row of every kind, and a second book it has a transfer with.
struct FilledBook {
    // Id of the filled book that the delete tests remove.
    std::string bookId;
    // Second book, which must survive the deletion apart from losing the cross-book link.
    std::string otherBookId;
    // The other book's leg of the cross-book transfer; it must stay live after the deletion.
    std::string otherLegId;
    // Operation of the other book with no link to the filled book; deletion must not touch it.
    std::string otherOwnOperation;
    std::string crossLinkId;
    std::int64_t liveRows = 0;  // rows of the book that deleteBook must remove, book included
};

// Adds a fixture that fills one book with rows of every kind, and a counter of that book's live
// rows.
class BookDeleteTest : public BookTest {
  protected:
    // Creates a personal book with Russian default categories, two accounts and rows in each
    // content table, mostly through insertRow so they have no insert events. It also creates a
    // second book with its own account. At the end the first book is archived, because deleteBook
    // refuses active books.
    FilledBook fill() {
        FilledBook f;
        Book b =
            createBookWithDefaultCategories(db, ctx(), {"Старая", "personal", "RUB", {}, {}}, "ru");
        Book other = personal("Другая");
        f.bookId = b.id;
        f.otherBookId = other.id;
        const std::string account = createAccount(db, ctx(), {b.id, "Карта"}).id;
        const std::string second = createAccount(db, ctx(), {b.id, "Наличные", "cash"}).id;
        const std::string otherAccount = createAccount(db, ctx(), {other.id, "Карта"}).id;
        const std::string parentCategory = host::asText(
            db.get("SELECT id FROM category WHERE book_id = ? AND name = 'Еда'", {b.id})->at(0));
        const std::string counterparty =
            insertRow("counterparty", {{"book_id", b.id}, {"name", "Магазин"}});
        insertRow("counterparty",
                  {{"book_id", b.id}, {"name", "Филиал"}, {"parent_id", counterparty}});
        const std::string op = addOperation(b.id, account, -500);
        const std::string planned = addOperation(b.id, account, -700, "planned");
        // Already soft-deleted, so liveRowsOf leaves it out and deletion must not write another
        // delete event for it.
        const std::string alreadyDeleted = addOperation(b.id, account, -100);
        db.run("UPDATE \"transaction\" SET deleted_at = ? WHERE id = ?", {kT0, alreadyDeleted});
        const std::string tag = insertRow("tag", {{"book_id", b.id}, {"name", "отпуск"}});
        insertRow("transaction_tag", {{"transaction_id", op}, {"tag_id", tag}});
        insertRow("transaction_split", {{"transaction_id", op},
                                        {"book_id", b.id},
                                        {"category_id", parentCategory},
                                        {"amount_minor", -500}});
        insertRow("attachment", {{"transaction_id", op},
                                 {"kind", "image"},
                                 {"mime_type", "image/png"},
                                 {"byte_size", 10},
                                 {"sha256", "ab"},
                                 {"storage_uri", "local:ab"}});
        // Links a planned operation to an actual one. It has no book_id and liveRowsOf does not
        // count it, so the delete test checks it separately.
        insertRow("planned_transaction_link", {{"planned_transaction_id", planned},
                                               {"actual_transaction_id", op},
                                               {"amount_minor", 500}});
        // Two operations of the same book become the legs of an in-book transfer: a link row is
        // inserted, then both legs are updated to kind "transfer" with the link id.
        const std::string legA = addOperation(b.id, account, -1000);
        const std::string legB = addOperation(b.id, second, 1000);
        const std::string link = insertRow(
            "transfer_link",
            {{"book_id", b.id}, {"source_transaction_id", legA}, {"target_transaction_id", legB}});
        db.run(
            "UPDATE \"transaction\" SET kind = 'transfer', transfer_link_id = ? WHERE id IN "
            "(?, ?)",
            {link, legA, legB});
        const std::string batch = insertRow("import_batch", {{"book_id", b.id},
                                                             {"source", "csv"},
                                                             {"file_name", "a.csv"},
                                                             {"record_count", 1},
                                                             {"imported_at", kT0},
                                                             {"status", "applied"}});
        insertRow("import_record", {{"import_batch_id", batch},
                                    {"row_index", 0},
                                    {"raw_data", "{}"},
                                    {"transaction_id", op}});
        insertRow(
            "recurring_transaction",
            {{"book_id", b.id}, {"template", "{}"}, {"schedule", "{}"}, {"next_run_at", kT0}});
        const std::string budget = insertRow("budget", {{"book_id", b.id},
                                                        {"name", "Еда"},
                                                        {"period", "month"},
                                                        {"limit_minor", 100000},
                                                        {"currency", "RUB"}});
        insertRow("budget_category",
                  {{"budget_id", budget}, {"book_id", b.id}, {"category_id", parentCategory}});
        insertRow("budget_counterparty",
                  {{"budget_id", budget}, {"counterparty_id", counterparty}});
        insertRow("budget_tag", {{"budget_id", budget}, {"tag_id", tag}});
        insertRow("cashback_rule", {{"book_id", b.id},
                                    {"account_id", account},
                                    {"category", "Кафе"},
                                    {"pct", 5.0},
                                    {"period_kind", "permanent"}});
        insertRow("account_group", {{"book_id", b.id}, {"name", "Группа"}});
        // The same member belongs to both books, so the test can check that only the filled book's
        // membership goes.
        addMembership(db, ctx(), b.id, "member-1", "owner");
        addMembership(db, ctx(), other.id, "member-1", "owner");

        // A transfer from this book into the other one.
        const std::string ourLeg = addOperation(b.id, account, -2500);
        f.otherLegId = addOperation(other.id, otherAccount, 2500);
        f.crossLinkId =
            insertRow("cross_book_transfer_link", {{"source_book_id", b.id},
                                                   {"source_transaction_id", ourLeg},
                                                   {"target_book_id", other.id},
                                                   {"target_transaction_id", f.otherLegId}});
        f.otherOwnOperation = addOperation(other.id, otherAccount, -300);

        // Archived last, so every row above is written while the book is still active.
        archiveBook(db, ctx(), b.id);
        // Adds one for the book row itself, which liveRowsOf does not count.
        f.liveRows = liveRowsOf(b.id) + 1;
        return f;
    }

    // Live rows that belong to the book in every table that holds book content.
    std::int64_t liveRowsOf(const std::string& bookId) {
        std::int64_t n = 0;
        for (const char* sql : {
                 "SELECT count(*) FROM book_membership WHERE book_id = ?1 AND deleted_at IS NULL",
                 "SELECT count(*) FROM account WHERE book_id = ?1 AND deleted_at IS NULL",
                 "SELECT count(*) FROM account_group WHERE book_id = ?1 AND deleted_at IS NULL",
                 "SELECT count(*) FROM category WHERE book_id = ?1 AND deleted_at IS NULL",
                 "SELECT count(*) FROM counterparty WHERE book_id = ?1 AND deleted_at IS NULL",
                 "SELECT count(*) FROM tag WHERE book_id = ?1 AND deleted_at IS NULL",
                 "SELECT count(*) FROM \"transaction\" WHERE book_id = ?1 AND deleted_at IS NULL",
                 "SELECT count(*) FROM transaction_split WHERE book_id = ?1 AND deleted_at IS NULL",
                 "SELECT count(*) FROM transaction_tag x JOIN \"transaction\" t ON t.id = "
                 "x.transaction_id WHERE t.book_id = ?1 AND x.deleted_at IS NULL",
                 "SELECT count(*) FROM attachment x JOIN \"transaction\" t ON t.id = "
                 "x.transaction_id WHERE t.book_id = ?1 AND x.deleted_at IS NULL",
                 "SELECT count(*) FROM transfer_link WHERE book_id = ?1 AND deleted_at IS NULL",
                 "SELECT count(*) FROM import_batch WHERE book_id = ?1 AND deleted_at IS NULL",
                 "SELECT count(*) FROM import_record x JOIN import_batch b ON b.id = "
                 "x.import_batch_id WHERE b.book_id = ?1 AND x.deleted_at IS NULL",
                 "SELECT count(*) FROM recurring_transaction WHERE book_id = ?1 AND deleted_at IS "
                 "NULL",
                 "SELECT count(*) FROM budget WHERE book_id = ?1 AND deleted_at IS NULL",
                 "SELECT count(*) FROM budget_category WHERE book_id = ?1 AND deleted_at IS NULL",
                 "SELECT count(*) FROM budget_counterparty x JOIN budget b ON b.id = x.budget_id "
                 "WHERE b.book_id = ?1 AND x.deleted_at IS NULL",
                 "SELECT count(*) FROM budget_tag x JOIN budget b ON b.id = x.budget_id WHERE "
                 "b.book_id = ?1 AND x.deleted_at IS NULL",
                 "SELECT count(*) FROM cashback_rule WHERE book_id = ?1 AND deleted_at IS NULL",
                 "SELECT count(*) FROM cross_book_transfer_link WHERE (source_book_id = ?1 OR "
                 "target_book_id = ?1) AND deleted_at IS NULL",
             }) {
            n += scalar(sql, {bookId});
        }
        return n;
    }
};

// The fixture must hold exactly one live plan link before deletion, otherwise the later check that
// none is left would prove nothing.
TEST_F(BookDeleteTest, RemovesEverythingTheBookHoldsWithOneDeleteEventPerRow) {
    FilledBook f = fill();
    const std::int64_t planLinks =
        scalar("SELECT count(*) FROM planned_transaction_link WHERE deleted_at IS NULL");
    ASSERT_EQ(planLinks, 1);
    // deleteBook returns a list of table names with counts; the test below only checks its last
    // entry.
    BookDeletion removed = deleteBook(db, ctx(), f.bookId);

    EXPECT_EQ(liveRowsOf(f.bookId), 0);
    EXPECT_EQ(getBook(db, f.bookId), std::nullopt);
    EXPECT_EQ(scalar("SELECT count(*) FROM planned_transaction_link WHERE deleted_at IS NULL"), 0);
    // One delete event per removed synchronised row of this book (the plan link is not
    // synchronised; the cross-book link is logged in both books).
    EXPECT_EQ(
        scalar("SELECT count(*) FROM sync_event WHERE book_id = ? AND op = 'delete'", {f.bookId}),
        f.liveRows);
    EXPECT_EQ(events(f.bookId, "book", "delete"), 1);
    // The final entry is the book table with one row, so the book row is reported last.
    EXPECT_EQ(removed.back(), (std::pair<std::string, std::int64_t>{"book", 1}));

    // The other book lost only the link: its leg stays there as a plain operation (an
    // update event in its own log), so its money does not change.
    EXPECT_EQ(scalar("SELECT count(*) FROM \"transaction\" WHERE id = ? AND deleted_at IS NULL",
                     {f.otherLegId}),
              1);
    EXPECT_EQ(events(f.otherBookId, "transaction", "delete"), 0);
    EXPECT_EQ(events(f.otherBookId, "transaction", "update"), 1);
    EXPECT_EQ(events(f.otherBookId, "cross_book_transfer_link", "delete"), 1);
    EXPECT_EQ(events(f.bookId, "cross_book_transfer_link", "delete"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM \"transaction\" WHERE id = ? AND deleted_at IS NULL",
                     {f.otherOwnOperation}),
              1);
    EXPECT_EQ(scalar("SELECT count(*) FROM book_membership WHERE book_id = ? AND deleted_at IS "
                     "NULL",
                     {f.otherBookId}),
              1);
    EXPECT_FALSE(requireBook(db, f.otherBookId).isArchived());
}

// Compares the seq of delete events: when a child table's last event is below its parent table's
// first event, every child row was logged as deleted before any parent row. For example, all
// attachments must come before the first transaction, and all transactions before the first
// account.
TEST_F(BookDeleteTest, LeavesGoBeforeTheRowsTheyHangOn) {
    FilledBook f = fill();
    deleteBook(db, ctx(), f.bookId);
    // Lowest seq of a table's delete events for the filled book.
    auto seqOf = [&](const std::string& table, const std::string& extra = "") {
        return scalar(
            "SELECT min(seq) FROM sync_event WHERE book_id = ? AND op = 'delete' AND "
            "table_name = ?" +
                extra,
            {f.bookId, table});
    };
    // Highest seq of a table's delete events for the filled book.
    auto lastSeqOf = [&](const std::string& table) {
        return scalar(
            "SELECT max(seq) FROM sync_event WHERE book_id = ? AND op = 'delete' AND "
            "table_name = ?",
            {f.bookId, table});
    };
    EXPECT_LT(lastSeqOf("attachment"), seqOf("transaction"));
    EXPECT_LT(lastSeqOf("transaction_tag"), seqOf("transaction"));
    EXPECT_LT(lastSeqOf("transfer_link"), seqOf("transaction"));
    EXPECT_LT(lastSeqOf("transaction"), seqOf("account"));
    EXPECT_LT(lastSeqOf("budget_category"), seqOf("budget"));
    EXPECT_LT(lastSeqOf("budget"), seqOf("category"));
    EXPECT_LT(lastSeqOf("cashback_rule"), seqOf("account"));
    EXPECT_LT(lastSeqOf("account"), seqOf("book"));
    EXPECT_LT(lastSeqOf("book_membership"), seqOf("book"));
    // Every sub-category goes before every top-level category.
    auto subLast = scalar(
        "SELECT max(e.seq) FROM sync_event e JOIN category c ON c.id = e.row_id AND c.book_id = "
        "e.book_id WHERE e.book_id = ? AND e.op = 'delete' AND c.parent_id IS NOT NULL",
        {f.bookId});
    auto topFirst = scalar(
        "SELECT min(e.seq) FROM sync_event e JOIN category c ON c.id = e.row_id AND c.book_id = "
        "e.book_id WHERE e.book_id = ? AND e.op = 'delete' AND c.parent_id IS NULL",
        {f.bookId});
    EXPECT_LT(subLast, topFirst);
}

// A cross-book removal that fails half-way through the batch.
class FailingHooks : public BookHooks {
  public:
    CrossBookRemoval crossBookTransferDeleteStatements(const db::Db& db,
                                                       const db::WriteContext& ctx,
                                                       const std::string& bookId) override {
        CrossBookRemoval r = BookHooks::crossBookTransferDeleteStatements(db, ctx, bookId);
        r.statements.push_back({"INSERT INTO no_such_table VALUES (1)", {}});
        return r;
    }
};

// Hooks are installed after fill(), so the fixture itself is built with the default hooks.
TEST_F(BookDeleteTest, AFailureLeavesEverythingAsItWas) {
    FilledBook f = fill();
    installBookHooks(std::make_shared<FailingHooks>());
    const auto eventsBefore = scalar("SELECT count(*) FROM sync_event");
    // Any exception type is accepted, since the failure comes from the database and not from a
    // ledger check.
    EXPECT_ANY_THROW(deleteBook(db, ctx(), f.bookId));
    // liveRows includes the book row, so the same +1 is added here. Together with the unchanged
    // event count and the other book's live leg, this shows that the failed deletion left no
    // partial change.
    EXPECT_EQ(liveRowsOf(f.bookId) + 1, f.liveRows);
    EXPECT_TRUE(getBook(db, f.bookId));
    EXPECT_EQ(scalar("SELECT count(*) FROM \"transaction\" WHERE id = ? AND deleted_at IS NULL",
                     {f.otherLegId}),
              1);
    EXPECT_EQ(scalar("SELECT count(*) FROM sync_event"), eventsBefore);
}

// Expected figures, worked through: the card opens at 10000, the fifth account field, and its
// completed -2500 gives 7500. The planned -9999 is not counted. The archived account's 5000 + 700
// is not in the balance and the account is not counted, but its completed 700 still counts as an
// operation, giving 2.
TEST_F(BookTest, BookFiguresCountNonArchivedAccountsAndCompletedOperations) {
    Book b = personal();
    Account card = createAccount(db, ctx(), {b.id, "Карта", "card", "RUB", 10000});
    Account old = createAccount(db, ctx(), {b.id, "Старый", "cash", "RUB", 5000});
    addOperation(b.id, card.id, -2500);
    addOperation(b.id, card.id, -9999, "planned");
    addOperation(b.id, old.id, 700);
    archiveAccount(db, ctx(), old.id);
    BookFigures f = bookFigures(db, b.id);
    EXPECT_EQ(f.accountCount, 1);
    EXPECT_EQ(f.totalBalanceMinor, 7500);
    EXPECT_EQ(f.operationCount, 2);
}

// The display name hint is trimmed and a blank email hint becomes nullopt. joinedAt equals the
// clock time of the write. The role "admin" is rejected with MembershipValidationError.
TEST_F(BookTest, Memberships) {
    Book a = personal("A");
    Book b = personal("B");
    Membership m = addMembership(db, ctx(), a.id, "member-1", "owner", std::nullopt,
                                 {std::string("  Анна "), std::string(" ")});
    EXPECT_EQ(m.memberHintDisplayName, "Анна");
    EXPECT_EQ(m.memberHintEmail, std::nullopt);
    EXPECT_EQ(m.joinedAt, clock.now());
    EXPECT_EQ(events(a.id, "book_membership", "insert"), 1);
    EXPECT_THROW(addMembership(db, ctx(), a.id, "member-2", "admin"), MembershipValidationError);

    try {
        setMembershipRole(db, ctx(), "nope", "viewer");
        ADD_FAILURE();
    } catch (const MembershipNotFoundError& e) {
        EXPECT_STREQ(e.what(), "book_membership nope не найден");
    }
    // Setting the role a membership already has writes no event. A real change writes a payload
    // holding only the role and four metadata keys.
    setMembershipRole(db, ctx(), m.id, "owner");  // unchanged: nothing written
    EXPECT_EQ(events(a.id, "book_membership", "update"), 0);
    setMembershipRole(db, ctx(), m.id, "viewer");
    EXPECT_EQ(listMemberships(db, a.id).at(0).role, "viewer");
    EXPECT_EQ(keysOf(lastPayload(a.id)),
              (std::set<std::string>{"role", "updated_at", "hlc", "device_id", "actor_member_id"}));

    // The self row: created in B, refreshed in A, left alone when asked not to create.
    SelfMembership self{"member-1", "editor", std::string("Анна П."), std::string("a@x.ru"), true};
    auto inB = ensureSelfMembership(db, ctx(), b.id, self);
    ASSERT_TRUE(inB);
    EXPECT_EQ(inB->role, "editor");
    auto inA = ensureSelfMembership(db, ctx(), a.id, self);
    EXPECT_EQ(inA->memberHintDisplayName, "Анна П.");
    EXPECT_EQ(inA->memberHintEmail, "a@x.ru");
    EXPECT_EQ(inA->role, "viewer");
    Book c = personal("C");
    self.createIfMissing = false;
    // With createIfMissing false, a book with no row for the member gives nullopt.
    EXPECT_EQ(ensureSelfMembership(db, ctx(), c.id, self), std::nullopt);

    // Hints follow the member into every book, one event each under its own book.
    const auto updatesA = events(a.id, "book_membership", "update");
    // Returns the number of membership rows changed: the member has one in A and one in B, so 2,
    // each logged under its own book. Repeating the same value changes none and returns 0.
    EXPECT_EQ(
        updateMemberHints(db, ctx(), "member-1", MemberHintField::Email, std::string("new@x.ru")),
        2);
    EXPECT_EQ(events(a.id, "book_membership", "update"), updatesA + 1);
    EXPECT_EQ(events(b.id, "book_membership", "update"), 1);
    EXPECT_EQ(
        updateMemberHints(db, ctx(), "member-1", MemberHintField::Email, std::string("new@x.ru")),
        0);

    // Removing an already removed membership is a no-op, so A ends with one delete event and no
    // live memberships.
    removeMembership(db, ctx(), m.id);
    removeMembership(db, ctx(), m.id);  // already gone: nothing
    EXPECT_TRUE(listMemberships(db, a.id).empty());
    EXPECT_EQ(events(a.id, "book_membership", "delete"), 1);
}

}  // namespace
}  // namespace zorvik::ledger
