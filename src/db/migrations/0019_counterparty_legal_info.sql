-- 0019_counterparty_legal_info — ОГРН, КПП, адрес и статус в ЕГРЮЛ контрагента
ALTER TABLE counterparty ADD COLUMN ogrn TEXT;
ALTER TABLE counterparty ADD COLUMN kpp TEXT;
ALTER TABLE counterparty ADD COLUMN address TEXT;
ALTER TABLE counterparty ADD COLUMN egrul_status TEXT
    CHECK (egrul_status IS NULL OR egrul_status IN ('active', 'liquidated', 'reorganizing'));

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '19', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
