-- 0011_resync_after_dep_order — перечитать журналы книг: изменения применяются в порядке зависимостей
-- Forget every pull cursor: the next sync fetches each book's envelopes from the start
-- and re-applies them, this time without skipping the rows the old code rejected.
DELETE FROM app_setting WHERE key GLOB 'sync.pull_cursor.*';

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '11', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
