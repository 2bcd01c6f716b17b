-- 0015_transaction_attributes — типизированные метаданные операции (JSON)
ALTER TABLE "transaction" ADD COLUMN attributes TEXT;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '15', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
