-- 0009_account_sort_order — ручной порядок счетов
PRAGMA foreign_keys = OFF;

ALTER TABLE account ADD COLUMN sort_order INTEGER NOT NULL DEFAULT 0;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '9', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;

PRAGMA foreign_keys = ON;
