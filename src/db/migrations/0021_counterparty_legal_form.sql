-- 0021_counterparty_legal_form — явная правовая форма контрагента
ALTER TABLE counterparty ADD COLUMN legal_form TEXT
    CHECK (legal_form IS NULL OR legal_form IN ('individual', 'sole_proprietor', 'legal_entity'));

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '21', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
