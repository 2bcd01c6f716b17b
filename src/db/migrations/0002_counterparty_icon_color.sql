-- 0002_counterparty_icon_color — иконка и цвет контрагента
ALTER TABLE counterparty ADD COLUMN icon TEXT;
ALTER TABLE counterparty ADD COLUMN color TEXT;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '2', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
