-- 0031_search_norm_shallow_triggers — триггеры колонок поиска: не больше семи вложенных replace() в одном выражении
-- Eleven nested replace() calls leave little room below SQLite's parser stack limit
-- once a trigger body wraps them; the triggers now take five steps of at most seven
-- letters after lower() (А–Ж, З–Н, О–Ф, Х–Ъ, Ы–Я with Ё). The result is the same text.
DROP TRIGGER IF EXISTS trg_category_name_norm_ins;
DROP TRIGGER IF EXISTS trg_category_name_norm_upd;
DROP TRIGGER IF EXISTS trg_counterparty_name_norm_ins;
DROP TRIGGER IF EXISTS trg_counterparty_name_norm_upd;
DROP TRIGGER IF EXISTS trg_transaction_description_norm_ins;
DROP TRIGGER IF EXISTS trg_transaction_description_norm_upd;

CREATE TRIGGER trg_category_name_norm_ins AFTER INSERT ON category
BEGIN
    UPDATE category SET name_norm = lower(NEW.name) WHERE rowid = NEW.rowid;
    UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж')
    WHERE rowid = NEW.rowid;
    UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к'), 'Л', 'л'), 'М', 'м'), 'Н', 'н')
    WHERE rowid = NEW.rowid;
    UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'О', 'о'), 'П', 'п'), 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф')
    WHERE rowid = NEW.rowid;
    UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(
        name_norm, 'Х', 'х'), 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ')
    WHERE rowid = NEW.rowid;
    UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(
        name_norm, 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я'), 'Ё', 'ё')
    WHERE rowid = NEW.rowid;
END;

CREATE TRIGGER trg_category_name_norm_upd AFTER UPDATE OF name ON category
BEGIN
    UPDATE category SET name_norm = lower(NEW.name) WHERE rowid = NEW.rowid;
    UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж')
    WHERE rowid = NEW.rowid;
    UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к'), 'Л', 'л'), 'М', 'м'), 'Н', 'н')
    WHERE rowid = NEW.rowid;
    UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'О', 'о'), 'П', 'п'), 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф')
    WHERE rowid = NEW.rowid;
    UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(
        name_norm, 'Х', 'х'), 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ')
    WHERE rowid = NEW.rowid;
    UPDATE category SET name_norm = replace(replace(replace(replace(replace(replace(
        name_norm, 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я'), 'Ё', 'ё')
    WHERE rowid = NEW.rowid;
END;

CREATE TRIGGER trg_counterparty_name_norm_ins AFTER INSERT ON counterparty
BEGIN
    UPDATE counterparty SET name_norm = lower(NEW.name) WHERE rowid = NEW.rowid;
    UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж')
    WHERE rowid = NEW.rowid;
    UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к'), 'Л', 'л'), 'М', 'м'), 'Н', 'н')
    WHERE rowid = NEW.rowid;
    UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'О', 'о'), 'П', 'п'), 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф')
    WHERE rowid = NEW.rowid;
    UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(
        name_norm, 'Х', 'х'), 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ')
    WHERE rowid = NEW.rowid;
    UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(
        name_norm, 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я'), 'Ё', 'ё')
    WHERE rowid = NEW.rowid;
END;

CREATE TRIGGER trg_counterparty_name_norm_upd AFTER UPDATE OF name ON counterparty
BEGIN
    UPDATE counterparty SET name_norm = lower(NEW.name) WHERE rowid = NEW.rowid;
    UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж')
    WHERE rowid = NEW.rowid;
    UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к'), 'Л', 'л'), 'М', 'м'), 'Н', 'н')
    WHERE rowid = NEW.rowid;
    UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(replace(
        name_norm, 'О', 'о'), 'П', 'п'), 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф')
    WHERE rowid = NEW.rowid;
    UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(
        name_norm, 'Х', 'х'), 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ')
    WHERE rowid = NEW.rowid;
    UPDATE counterparty SET name_norm = replace(replace(replace(replace(replace(replace(
        name_norm, 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я'), 'Ё', 'ё')
    WHERE rowid = NEW.rowid;
END;

CREATE TRIGGER trg_transaction_description_norm_ins AFTER INSERT ON "transaction"
BEGIN
    UPDATE "transaction" SET description_norm = lower(NEW.description) WHERE rowid = NEW.rowid;
    UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(replace(
        description_norm, 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж')
    WHERE rowid = NEW.rowid;
    UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(replace(
        description_norm, 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к'), 'Л', 'л'), 'М', 'м'), 'Н', 'н')
    WHERE rowid = NEW.rowid;
    UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(replace(
        description_norm, 'О', 'о'), 'П', 'п'), 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф')
    WHERE rowid = NEW.rowid;
    UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(
        description_norm, 'Х', 'х'), 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ')
    WHERE rowid = NEW.rowid;
    UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(
        description_norm, 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я'), 'Ё', 'ё')
    WHERE rowid = NEW.rowid;
END;

CREATE TRIGGER trg_transaction_description_norm_upd AFTER UPDATE OF description ON "transaction"
BEGIN
    UPDATE "transaction" SET description_norm = lower(NEW.description) WHERE rowid = NEW.rowid;
    UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(replace(
        description_norm, 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж')
    WHERE rowid = NEW.rowid;
    UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(replace(
        description_norm, 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к'), 'Л', 'л'), 'М', 'м'), 'Н', 'н')
    WHERE rowid = NEW.rowid;
    UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(replace(
        description_norm, 'О', 'о'), 'П', 'п'), 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф')
    WHERE rowid = NEW.rowid;
    UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(
        description_norm, 'Х', 'х'), 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ')
    WHERE rowid = NEW.rowid;
    UPDATE "transaction" SET description_norm = replace(replace(replace(replace(replace(replace(
        description_norm, 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я'), 'Ё', 'ё')
    WHERE rowid = NEW.rowid;
END;

-- Recompute every norm through the new triggers. Neither updated_at nor the change
-- log is touched: the norms are derived on each device.
UPDATE category SET name = name;
UPDATE counterparty SET name = name;
UPDATE "transaction" SET description = description;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '31', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
