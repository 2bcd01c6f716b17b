-- 0022_cashback_rule_counterparty — кешбэк по контрагенту: ровно одно из category и counterparty_id
PRAGMA foreign_keys = OFF;

CREATE TABLE cashback_rule_new (
    id                  TEXT PRIMARY KEY,
    book_id             TEXT NOT NULL REFERENCES book (id) ON DELETE CASCADE,
    account_id          TEXT NOT NULL REFERENCES account (id) ON DELETE CASCADE,
    category            TEXT,
    counterparty_id     TEXT REFERENCES counterparty (id) ON DELETE CASCADE,
    pct                 REAL NOT NULL,
    period_kind         TEXT NOT NULL CHECK (period_kind IN ('month', 'until', 'permanent')),
    period_until        INTEGER,
    monthly_limit_minor INTEGER,
    created_at          INTEGER NOT NULL,
    updated_at          INTEGER NOT NULL,
    deleted_at          INTEGER,
    hlc                 TEXT NOT NULL,
    device_id           TEXT NOT NULL,
    actor_member_id     TEXT,
    CONSTRAINT chk_cashback_rule_pct CHECK (pct >= 0 AND pct <= 100),
    CONSTRAINT chk_cashback_rule_period_until
        CHECK ((period_kind = 'until') = (period_until IS NOT NULL)),
    CONSTRAINT chk_cashback_rule_target
        CHECK ((category IS NOT NULL) + (counterparty_id IS NOT NULL) = 1)
);

INSERT INTO cashback_rule_new (id, book_id, account_id, category, pct, period_kind, period_until,
                               monthly_limit_minor, created_at, updated_at, deleted_at, hlc,
                               device_id, actor_member_id)
SELECT id, book_id, account_id, category, pct, period_kind, period_until,
       monthly_limit_minor, created_at, updated_at, deleted_at, hlc,
       device_id, actor_member_id
FROM cashback_rule;

DROP TABLE cashback_rule;
ALTER TABLE cashback_rule_new RENAME TO cashback_rule;

CREATE INDEX idx_cashback_rule_book_account
    ON cashback_rule (book_id, account_id) WHERE deleted_at IS NULL;
CREATE INDEX idx_cashback_rule_account_id ON cashback_rule (account_id);
CREATE INDEX idx_cashback_rule_book_counterparty
    ON cashback_rule (book_id, counterparty_id) WHERE deleted_at IS NULL AND counterparty_id IS NOT NULL;

PRAGMA foreign_keys = ON;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '22', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
