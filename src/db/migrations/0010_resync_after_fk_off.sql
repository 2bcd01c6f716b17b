-- 0010_resync_after_fk_off — перечитать журналы книг: строки, отвергнутые проверкой внешних ключей, теперь применяются
-- Forget every pull cursor: the next sync fetches each book's envelopes from the start
-- and re-applies them, this time without skipping the rows the old code rejected.
DELETE FROM app_setting WHERE key GLOB 'sync.pull_cursor.*';

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '10', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
