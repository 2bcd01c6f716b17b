-- 0012_book_membership_hint — имя и e-mail участника для устройств, где нет его строки member
PRAGMA foreign_keys = OFF;

ALTER TABLE book_membership ADD COLUMN member_hint_display_name TEXT;
ALTER TABLE book_membership ADD COLUMN member_hint_email TEXT;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '12', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;

PRAGMA foreign_keys = ON;
