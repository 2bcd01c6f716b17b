// A rich book for the snapshot tests, written row by row so that every column a screen
// shows carries a value: two currencies and a custom one, a business passport, an
// archived account, nested categories and counterparties with legal details, transfers
// inside the book and to another book, a partly closed plan, a recurring rule, an import,
// budgets on a category, a tag and a counterparty, cashback rules, an attachment.
#pragma once

#include <string>
#include <vector>

#include <cstdio>

namespace zorvik::dataformat::test {

// Builds a fixed UUID-shaped id whose last group is n zero-padded to twelve digits. For example,
// uid(13) gives 00000000-0000-7000-8000-000000000013, 36 characters, which fit the 40-byte buffer
// with the terminator.
inline std::string uid(int n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "00000000-0000-7000-8000-%012d", n);
    return buf;
}

// Book A holds the rich data; book B gets only its own row, one account and the receiving leg of
// the cross-book transfer.
inline const std::string kBookA = uid(1);
inline const std::string kBookB = uid(2);

// Statements that fill book A (and the other leg's book B) of an empty database.
inline std::vector<std::string> richBookSql() {
    // This is the shared tail of most rows: created_at, updated_at, hlc, device_id and a NULL
    // actor_member_id, in the same place in each column list. Book A's row continues with its
    // legal columns after it.
    const std::string s =
        ", 1700000000000, 1700000100000, '0000018bcfe56800:0000:devicea1', 'dev-a', NULL";
    // Wraps a uid in single quotes so it can be spliced in as an SQL literal.
    auto id = [](int n) { return "'" + uid(n) + "'"; };
    // A and B are the quoted book ids, reused as book_id throughout.
    const std::string A = id(1), B = id(2);
    // Books are inserted before accounts, so the main account is set by a later UPDATE. Transfer
    // link 19 precedes its legs 22 and 23, which point back to it: -905000 RUB against 10000 USD
    // gives the stored rate 90.5. The splits of -100000 and -50000 add up to transaction 20's
    // -150000. Plan 26, worth -300000, is partly closed by 27 through link 33 for 100000. The
    // cross-book legs 24 and 25 carry 20000 each.
    return {
        "INSERT INTO currency (code, name, symbol, minor_unit, is_custom, created_at, updated_at, "
        "hlc, device_id, actor_member_id) VALUES ('XBT', 'Биткоин', '₿', 8, 1" +
            s + ")",
        "INSERT INTO member (id, display_name, avatar_color, cloud_user_id, created_at, "
        "updated_at, hlc, device_id, actor_member_id) VALUES (" +
            id(3) +
            ", 'Анна', '#ff0000', "
            "'cloud-1'" +
            s + ")",
        "INSERT INTO book (id, name, kind, default_currency, icon, color, archived_at, "
        "created_at, updated_at, hlc, device_id, actor_member_id, legal_name, inn, ogrn, kpp, "
        "tax_regime, vat_enabled, bank_bik, bank_account) VALUES (" +
            A +
            ", 'ИП Иванов', "
            "'business', 'RUB', 'briefcase', '#123456', NULL" +
            s +
            ", 'ИП Иванов И. И.', "
            "'500100732259', '304500116000157', NULL, 'usn_income', 1, '044525225', "
            "'40802810000000000001')",
        "INSERT INTO book (id, name, kind, default_currency, created_at, updated_at, hlc, "
        "device_id, actor_member_id) VALUES (" +
            B + ", 'Личная', 'personal', 'RUB'" + s + ")",
        "INSERT INTO book_membership (id, book_id, member_id, role, joined_at, created_at, "
        "updated_at, hlc, device_id, actor_member_id, member_hint_display_name, "
        "member_hint_email) VALUES (" +
            id(4) + ", " + A + ", " + id(3) +
            ", 'editor', "
            "1700000000500" +
            s + ", 'Анна', 'anna@example.org')",
        "INSERT INTO account_group (id, book_id, name, sort_order, created_at, updated_at, hlc, "
        "device_id, actor_member_id) VALUES (" +
            id(5) + ", " + A + ", 'Банки', 2" + s + ")",
        "INSERT INTO account (id, book_id, name, kind, currency, initial_balance_minor, "
        "credit_limit_minor, icon, color, archived_at, group_id, sort_order, created_at, "
        "updated_at, hlc, device_id, actor_member_id) VALUES "
        "(" +
            id(6) + ", " + A +
            ", 'Карта', 'card', 'RUB', 1000000, 5000000, 'card', '#00ff00', "
            "NULL, " +
            id(5) + ", 1" + s +
            "), "
            "(" +
            id(7) + ", " + A +
            ", 'Доллары', 'cash', 'USD', 25000, NULL, NULL, NULL, NULL, "
            "NULL, 2" +
            s +
            "), "
            "(" +
            id(8) + ", " + A +
            ", 'Старый счёт', 'bank', 'RUB', 300, NULL, NULL, NULL, "
            "1700000050000, NULL, 3" +
            s +
            "), "
            "(" +
            id(9) + ", " + B +
            ", 'Наличные', 'cash', 'RUB', 0, NULL, NULL, NULL, NULL, NULL, "
            "0" +
            s + ")",
        "UPDATE book SET main_account_id = " + id(6) + " WHERE id = " + A,
        // The child category comes first, its parent is set afterwards.
        "INSERT INTO category (id, book_id, parent_id, name, kind, icon, color, sort_order, "
        "created_at, updated_at, hlc, device_id, actor_member_id) VALUES "
        "(" +
            id(11) + ", " + A + ", NULL, 'Кафе', 'expense', 'coffee', NULL, 2" + s +
            "), "
            "(" +
            id(10) + ", " + A + ", NULL, 'Еда', 'expense', NULL, '#aa0000', 1" + s +
            "), "
            "(" +
            id(12) + ", " + A + ", NULL, 'Выручка', 'income', NULL, NULL, 0" + s + ")",
        "UPDATE category SET parent_id = " + id(10) + " WHERE id = " + id(11),
        "INSERT INTO tag (id, book_id, name, color, created_at, updated_at, hlc, device_id, "
        "actor_member_id) VALUES (" +
            id(13) + ", " + A + ", 'поездка', '#0000ff'" + s + "), (" + id(14) + ", " + A +
            ", 'работа', NULL" + s + ")",
        "INSERT INTO counterparty (id, book_id, parent_id, name, kind, inn, note, icon, color, "
        "is_favorite, ogrn, kpp, address, egrul_status, legal_form, created_at, updated_at, "
        "hlc, device_id, actor_member_id) VALUES "
        "(" +
            id(16) + ", " + A +
            ", NULL, 'Филиал', 'supplier', NULL, 'заметка', NULL, NULL, 0, "
            "NULL, '771001001', NULL, NULL, NULL" +
            s +
            "), "
            "(" +
            id(15) + ", " + A +
            ", NULL, 'ООО Ромашка', 'client', '7707083893', NULL, "
            "'building', '#333333', 1, '1027700132195', '773601001', 'Москва', 'active', "
            "'legal_entity'" +
            s + ")",
        "UPDATE counterparty SET parent_id = " + id(15) + " WHERE id = " + id(16),
        "INSERT INTO recurring_transaction (id, book_id, template, schedule, next_run_at, "
        "last_run_at, active, notify, created_at, updated_at, hlc, device_id, actor_member_id) "
        "VALUES (" +
            id(17) + ", " + A +
            ", '{\"kind\":\"expense\",\"amount_minor\":-50000}', "
            "'{\"kind\":\"monthly\",\"day\":5}', 1702000000000, 1700000000000, 1, 0" +
            s + ")",
        "INSERT INTO import_batch (id, book_id, source, file_name, record_count, imported_at, "
        "status, note, created_at, updated_at, hlc, device_id, actor_member_id) VALUES (" +
            id(18) + ", " + A + ", 'csv', 'выписка.csv', 1, 1700000000000, 'applied', 'первый'" +
            s + ")",
        "INSERT INTO transfer_link (id, book_id, source_transaction_id, target_transaction_id, "
        "exchange_rate, fee_minor, created_at, updated_at, hlc, device_id, actor_member_id) "
        "VALUES (" +
            id(19) + ", " + A + ", " + id(22) + ", " + id(23) + ", '90.5', 100" + s + ")",
        "INSERT INTO \"transaction\" (id, book_id, account_id, category_id, counterparty_id, "
        "kind, amount_minor, currency, occurred_at, description, transfer_link_id, "
        "recurring_source_id, import_batch_id, is_pending, attributes, status, expected_at, "
        "created_at, updated_at, hlc, device_id, actor_member_id) VALUES "
        "(" +
            id(20) + ", " + A + ", " + id(6) + ", " + id(11) + ", " + id(15) +
            ", 'expense', "
            "-150000, 'RUB', 1700001000000, 'Обед с клиентом', NULL, " +
            id(17) + ", " + id(18) + ", 0, '{\"receipt\":{\"fn\":\"123\"}}', 'completed', NULL" +
            s +
            "), "
            "(" +
            id(21) + ", " + A + ", " + id(6) + ", " + id(12) +
            ", NULL, 'income', 5000000, "
            "'RUB', 1700002000000, NULL, NULL, NULL, NULL, 0, NULL, 'completed', NULL" +
            s +
            "), "
            "(" +
            id(22) + ", " + A + ", " + id(6) +
            ", NULL, NULL, 'transfer', -905000, 'RUB', "
            "1700003000000, 'Покупка долларов', " +
            id(19) +
            ", NULL, NULL, 0, NULL, 'completed', "
            "NULL" +
            s +
            "), "
            "(" +
            id(23) + ", " + A + ", " + id(7) +
            ", NULL, NULL, 'transfer', 10000, 'USD', "
            "1700003000000, NULL, " +
            id(19) + ", NULL, NULL, 0, NULL, 'completed', NULL" + s +
            "), "
            "(" +
            id(24) + ", " + A + ", " + id(6) +
            ", NULL, NULL, 'expense', -20000, 'RUB', "
            "1700004000000, 'В личную книгу', NULL, NULL, NULL, 0, NULL, 'completed', NULL" +
            s +
            "), "
            "(" +
            id(25) + ", " + B + ", " + id(9) +
            ", NULL, NULL, 'income', 20000, 'RUB', "
            "1700004000000, 'Из бизнеса', NULL, NULL, NULL, 0, NULL, 'completed', NULL" +
            s +
            "), "
            "(" +
            id(26) + ", " + A + ", " + id(6) + ", " + id(10) + ", " + id(16) +
            ", 'expense', "
            "-300000, 'RUB', 1700005000000, 'Аренда', NULL, NULL, NULL, 1, NULL, 'planned', "
            "1702500000000" +
            s +
            "), "
            "(" +
            id(27) + ", " + A + ", " + id(6) + ", " + id(10) + ", " + id(16) +
            ", 'expense', "
            "-100000, 'RUB', 1700006000000, 'Аренда, часть', NULL, NULL, NULL, 0, NULL, "
            "'completed', NULL" +
            s + ")",
        // A soft-deleted operation is not part of the book's state.
        "INSERT INTO \"transaction\" (id, book_id, account_id, kind, amount_minor, currency, "
        "occurred_at, created_at, updated_at, deleted_at, hlc, device_id) VALUES (" +
            id(28) + ", " + A + ", " + id(6) +
            ", 'expense', -1, 'RUB', 1700007000000, 1, 1, 2, 'x', 'dev-a')",
        "INSERT INTO transaction_split (id, transaction_id, book_id, category_id, tag_id, "
        "amount_minor, note, created_at, updated_at, hlc, device_id, actor_member_id) VALUES (" +
            id(29) + ", " + id(20) + ", " + A + ", " + id(11) + ", " + id(13) + ", -100000, 'еда'" +
            s + "), (" + id(30) + ", " + id(20) + ", " + A + ", " + id(10) +
            ", NULL, -50000, NULL" + s + ")",
        "INSERT INTO transaction_tag (id, transaction_id, tag_id, created_at, updated_at, hlc, "
        "device_id, actor_member_id) VALUES (" +
            id(31) + ", " + id(20) + ", " + id(13) + s + "), (" + id(32) + ", " + id(20) + ", " +
            id(14) + s + ")",
        "INSERT INTO planned_transaction_link (id, planned_transaction_id, "
        "actual_transaction_id, amount_minor, created_at, updated_at, hlc, device_id, "
        "actor_member_id) VALUES (" +
            id(33) + ", " + id(26) + ", " + id(27) + ", 100000" + s + ")",
        "INSERT INTO cross_book_transfer_link (id, source_book_id, source_transaction_id, "
        "target_book_id, target_transaction_id, created_at, updated_at, hlc, device_id, "
        "actor_member_id) VALUES (" +
            id(34) + ", " + A + ", " + id(24) + ", " + B + ", " + id(25) + s + ")",
        "INSERT INTO attachment (id, transaction_id, kind, mime_type, byte_size, sha256, "
        "storage_uri, cloud_uri, original_filename, created_at, updated_at, hlc, device_id, "
        "actor_member_id) VALUES (" +
            id(35) + ", " + id(20) +
            ", 'pdf', 'application/pdf', "
            "12, '" +
            std::string(64, 'a') + "', 'local:" + std::string(64, 'a') +
            "', NULL, "
            "'чек.pdf'" +
            s + ")",
        "INSERT INTO import_record (id, import_batch_id, row_index, raw_data, transaction_id, "
        "error, created_at, updated_at, hlc, device_id, actor_member_id) VALUES (" +
            id(36) + ", " + id(18) + ", 0, '{\"amount\":\"-1500\"}', " + id(20) + ", NULL" + s +
            ")",
        "INSERT INTO budget (id, book_id, name, period, period_start, period_end, limit_minor, "
        "currency, rollover, notify_at_pct, created_at, updated_at, hlc, device_id, "
        "actor_member_id) VALUES (" +
            id(37) + ", " + A +
            ", 'Еда', 'month', NULL, NULL, "
            "2000000, 'RUB', 1, 90" +
            s + "), (" + id(38) + ", " + A +
            ", 'Ромашка', 'custom', "
            "1700000000000, 1702000000000, 500000, 'RUB', 0, 80" +
            s + ")",
        "INSERT INTO budget_category (id, budget_id, book_id, category_id, created_at, "
        "updated_at, hlc, device_id, actor_member_id) VALUES (" +
            id(39) + ", " + id(37) + ", " + A + ", " + id(10) + s + ")",
        "INSERT INTO budget_tag (id, budget_id, tag_id, created_at, updated_at, hlc, device_id, "
        "actor_member_id) VALUES (" +
            id(40) + ", " + id(37) + ", " + id(13) + s + ")",
        "INSERT INTO budget_counterparty (id, budget_id, counterparty_id, created_at, "
        "updated_at, hlc, device_id, actor_member_id) VALUES (" +
            id(41) + ", " + id(38) + ", " + id(15) + s + ")",
        "INSERT INTO cashback_rule (id, book_id, account_id, category, counterparty_id, pct, "
        "period_kind, period_until, monthly_limit_minor, created_at, updated_at, hlc, "
        "device_id, actor_member_id) VALUES (" +
            id(42) + ", " + A + ", " + id(6) +
            ", 'Еда', "
            "NULL, 5.5, 'month', NULL, 300000" +
            s + "), (" + id(43) + ", " + A + ", " + id(6) + ", NULL, " + id(15) +
            ", 2, 'until', 1703000000000, NULL" + s + ")",
    };
}

}  // namespace zorvik::dataformat::test
