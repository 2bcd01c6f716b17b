-- 0016_attachment_original_filename — имя файла вложения, выбранное пользователем
ALTER TABLE attachment ADD COLUMN original_filename TEXT;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '16', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
