-- 0023_drop_family_book_kind — семейные книги становятся личными; синхронизация таких книг включена
PRAGMA foreign_keys = OFF;

-- Family books were always synchronised; keep them so now that they are ordinary
-- personal books, without overriding a state the user has already chosen.
INSERT INTO app_setting (key, value, updated_at)
SELECT 'sync.book.state.' || id, 'active', CAST(strftime('%s', 'now') AS INTEGER) * 1000
FROM book WHERE kind = 'family'
ON CONFLICT (key) DO NOTHING;

INSERT INTO app_setting (key, value, updated_at)
SELECT 'sync.book.' || id, '1', CAST(strftime('%s', 'now') AS INTEGER) * 1000
FROM book WHERE kind = 'family'
ON CONFLICT (key) DO NOTHING;

-- The CHECK keeps admitting 'family' so that rows from older devices still apply.
UPDATE book SET kind = 'personal' WHERE kind = 'family';

PRAGMA foreign_keys = ON;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '23', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
