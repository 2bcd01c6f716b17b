-- 0030_search_norm_columns — колонки поиска без учёта регистра (кириллица и латиница) и триггеры, которые их ведут
-- SQLite's lower() folds ASCII only; the norm columns add the Russian letters, so
-- that a plain LIKE on them finds text whatever its case. Only the triggers write them,
-- and they never enter the change log: every device derives them itself.
--
-- SQLite's parser refuses one expression of 33 nested replace() calls, so the letters
-- are replaced in three statements of eleven after lower().
ALTER TABLE category ADD COLUMN name_norm TEXT;
ALTER TABLE counterparty ADD COLUMN name_norm TEXT;
ALTER TABLE "transaction" ADD COLUMN description_norm TEXT;

UPDATE category SET name_norm = lower(name);
UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
    name_norm, 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж'), 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к');
UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
    name_norm, 'Л', 'л'), 'М', 'м'), 'Н', 'н'), 'О', 'о'), 'П', 'п'), 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф'), 'Х', 'х');
UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
    name_norm, 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ'), 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я'), 'Ё', 'ё');

UPDATE counterparty SET name_norm = lower(name);
UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
    name_norm, 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж'), 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к');
UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
    name_norm, 'Л', 'л'), 'М', 'м'), 'Н', 'н'), 'О', 'о'), 'П', 'п'), 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф'), 'Х', 'х');
UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
    name_norm, 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ'), 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я'), 'Ё', 'ё');

UPDATE "transaction" SET description_norm = lower(description);
UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
    description_norm, 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж'), 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к');
UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
    description_norm, 'Л', 'л'), 'М', 'м'), 'Н', 'н'), 'О', 'о'), 'П', 'п'), 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф'), 'Х', 'х');
UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
    description_norm, 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ'), 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я'), 'Ё', 'ё');

CREATE TRIGGER trg_category_name_norm_ins AFTER INSERT ON category
BEGIN
    UPDATE category SET name_norm = lower(NEW.name) WHERE rowid = NEW.rowid;
    UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж'), 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к')
    WHERE rowid = NEW.rowid;
    UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'Л', 'л'), 'М', 'м'), 'Н', 'н'), 'О', 'о'), 'П', 'п'), 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф'), 'Х', 'х')
    WHERE rowid = NEW.rowid;
    UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ'), 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я'), 'Ё', 'ё')
    WHERE rowid = NEW.rowid;
END;

CREATE TRIGGER trg_category_name_norm_upd AFTER UPDATE OF name ON category
BEGIN
    UPDATE category SET name_norm = lower(NEW.name) WHERE rowid = NEW.rowid;
    UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж'), 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к')
    WHERE rowid = NEW.rowid;
    UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'Л', 'л'), 'М', 'м'), 'Н', 'н'), 'О', 'о'), 'П', 'п'), 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф'), 'Х', 'х')
    WHERE rowid = NEW.rowid;
    UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ'), 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я'), 'Ё', 'ё')
    WHERE rowid = NEW.rowid;
END;

CREATE TRIGGER trg_counterparty_name_norm_ins AFTER INSERT ON counterparty
BEGIN
    UPDATE counterparty SET name_norm = lower(NEW.name) WHERE rowid = NEW.rowid;
    UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж'), 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к')
    WHERE rowid = NEW.rowid;
    UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'Л', 'л'), 'М', 'м'), 'Н', 'н'), 'О', 'о'), 'П', 'п'), 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф'), 'Х', 'х')
    WHERE rowid = NEW.rowid;
    UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ'), 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я'), 'Ё', 'ё')
    WHERE rowid = NEW.rowid;
END;

CREATE TRIGGER trg_counterparty_name_norm_upd AFTER UPDATE OF name ON counterparty
BEGIN
    UPDATE counterparty SET name_norm = lower(NEW.name) WHERE rowid = NEW.rowid;
    UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж'), 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к')
    WHERE rowid = NEW.rowid;
    UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'Л', 'л'), 'М', 'м'), 'Н', 'н'), 'О', 'о'), 'П', 'п'), 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф'), 'Х', 'х')
    WHERE rowid = NEW.rowid;
    UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ'), 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я'), 'Ё', 'ё')
    WHERE rowid = NEW.rowid;
END;

CREATE TRIGGER trg_transaction_description_norm_ins AFTER INSERT ON "transaction"
BEGIN
    UPDATE "transaction" SET description_norm = lower(NEW.description) WHERE rowid = NEW.rowid;
    UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        description_norm, 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж'), 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к')
    WHERE rowid = NEW.rowid;
    UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        description_norm, 'Л', 'л'), 'М', 'м'), 'Н', 'н'), 'О', 'о'), 'П', 'п'), 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф'), 'Х', 'х')
    WHERE rowid = NEW.rowid;
    UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        description_norm, 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ'), 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я'), 'Ё', 'ё')
    WHERE rowid = NEW.rowid;
END;

CREATE TRIGGER trg_transaction_description_norm_upd AFTER UPDATE OF description ON "transaction"
BEGIN
    UPDATE "transaction" SET description_norm = lower(NEW.description) WHERE rowid = NEW.rowid;
    UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        description_norm, 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж'), 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к')
    WHERE rowid = NEW.rowid;
    UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        description_norm, 'Л', 'л'), 'М', 'м'), 'Н', 'н'), 'О', 'о'), 'П', 'п'), 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф'), 'Х', 'х')
    WHERE rowid = NEW.rowid;
    UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
        description_norm, 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ'), 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я'), 'Ё', 'ё')
    WHERE rowid = NEW.rowid;
END;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '30', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
