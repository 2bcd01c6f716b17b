-- 0005_analyze — заполнить sqlite_stat1 (без него частичные индексы игнорируются)
ANALYZE;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '5', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
