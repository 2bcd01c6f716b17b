-- 0013_budget_counterparty — бюджет по контрагенту
CREATE TABLE budget_counterparty (
    id              TEXT PRIMARY KEY,
    budget_id       TEXT NOT NULL REFERENCES budget (id) ON DELETE CASCADE,
    counterparty_id TEXT NOT NULL REFERENCES counterparty (id) ON DELETE CASCADE,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);
CREATE INDEX idx_budget_counterparty_budget
    ON budget_counterparty (budget_id) WHERE deleted_at IS NULL;
CREATE INDEX idx_budget_counterparty_cp
    ON budget_counterparty (counterparty_id) WHERE deleted_at IS NULL;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '13', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
