-- 0003_counterparty_parent — двухуровневое дерево контрагентов
PRAGMA foreign_keys = OFF;

ALTER TABLE counterparty ADD COLUMN parent_id TEXT REFERENCES counterparty (id) ON DELETE RESTRICT;
CREATE INDEX idx_counterparty_book_parent
    ON counterparty (book_id, parent_id) WHERE deleted_at IS NULL;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '3', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;

PRAGMA foreign_keys = ON;
