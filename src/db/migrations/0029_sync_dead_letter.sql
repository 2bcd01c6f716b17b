-- 0029_sync_dead_letter — строки конвертов, которые не удалось применить после всех попыток
-- No foreign keys at all: recording a failure must not fail for the same cause.
CREATE TABLE sync_dead_letter (
    id         TEXT PRIMARY KEY,
    book_id    TEXT NOT NULL,
    seq        INTEGER NOT NULL,
    table_name TEXT NOT NULL,
    row_id     TEXT NOT NULL,
    op         TEXT NOT NULL CHECK (op IN ('insert', 'update', 'delete')),
    error      TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE INDEX idx_sync_dead_letter_book ON sync_dead_letter (book_id, seq);

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '29', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
