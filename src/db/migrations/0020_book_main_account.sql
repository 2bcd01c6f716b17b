-- 0020_book_main_account — основной расчётный счёт бизнес-книги вместо БИК и номера счёта
PRAGMA foreign_keys = OFF;

CREATE TABLE book_new (
    id               TEXT PRIMARY KEY,
    name             TEXT NOT NULL,
    kind             TEXT NOT NULL CHECK (kind IN ('personal', 'business', 'family')),
    default_currency TEXT NOT NULL,
    icon             TEXT,
    color            TEXT,
    archived_at      INTEGER,
    created_at       INTEGER NOT NULL,
    updated_at       INTEGER NOT NULL,
    deleted_at       INTEGER,
    hlc              TEXT NOT NULL,
    device_id        TEXT NOT NULL,
    actor_member_id  TEXT,
    legal_name       TEXT,
    inn              TEXT,
    ogrn             TEXT,
    kpp              TEXT,
    tax_regime       TEXT CHECK (tax_regime IS NULL OR tax_regime IN ('npd', 'usn_income',
                                 'usn_income_minus_expenses', 'patent', 'osn')),
    vat_enabled      INTEGER NOT NULL DEFAULT 0,
    bank_bik         TEXT,
    bank_account     TEXT,
    main_account_id  TEXT REFERENCES account (id) ON DELETE SET NULL,
    CONSTRAINT chk_book_business_passport CHECK (
        kind = 'business'
        OR (legal_name IS NULL AND inn IS NULL AND ogrn IS NULL AND kpp IS NULL
            AND tax_regime IS NULL AND vat_enabled = 0 AND bank_bik IS NULL
            AND bank_account IS NULL AND main_account_id IS NULL))
);

INSERT INTO book_new (id, name, kind, default_currency, icon, color, archived_at,
                      created_at, updated_at, deleted_at, hlc, device_id, actor_member_id,
                      legal_name, inn, ogrn, kpp, tax_regime, vat_enabled, bank_bik, bank_account)
SELECT id, name, kind, default_currency, icon, color, archived_at,
       created_at, updated_at, deleted_at, hlc, device_id, actor_member_id,
       legal_name, inn, ogrn, kpp, tax_regime, vat_enabled, bank_bik, bank_account
FROM book;

DROP TABLE book;
ALTER TABLE book_new RENAME TO book;

CREATE INDEX idx_book_active ON book (deleted_at, archived_at);
CREATE INDEX idx_book_inn ON book (inn) WHERE inn IS NOT NULL AND deleted_at IS NULL;

PRAGMA foreign_keys = ON;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '20', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
