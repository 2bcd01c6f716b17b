-- 0014_cashback_rule — правила кешбэка по картам (по текстовой категории)
CREATE TABLE cashback_rule (
    id                  TEXT PRIMARY KEY,
    book_id             TEXT NOT NULL REFERENCES book (id) ON DELETE CASCADE,
    account_id          TEXT NOT NULL REFERENCES account (id) ON DELETE CASCADE,
    category            TEXT NOT NULL,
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
        CHECK ((period_kind = 'until') = (period_until IS NOT NULL))
);
CREATE INDEX idx_cashback_rule_book_account
    ON cashback_rule (book_id, account_id) WHERE deleted_at IS NULL;
CREATE INDEX idx_cashback_rule_account_id ON cashback_rule (account_id);

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '14', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
