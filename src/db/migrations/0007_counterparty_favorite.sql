-- 0007_counterparty_favorite — избранные контрагенты
PRAGMA foreign_keys = OFF;

ALTER TABLE counterparty ADD COLUMN is_favorite INTEGER NOT NULL DEFAULT 0;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '7', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;

PRAGMA foreign_keys = ON;
