-- 0018_planned_transactions — плановые операции: статус, ожидаемая дата, закрытие фактическими
ALTER TABLE "transaction" ADD COLUMN status TEXT NOT NULL DEFAULT 'completed';
ALTER TABLE "transaction" ADD COLUMN expected_at INTEGER;

-- is_pending is superseded by status; the flag stays for older readers.
UPDATE "transaction" SET status = 'planned' WHERE is_pending = 1;

CREATE INDEX idx_tx_status_expected
    ON "transaction" (book_id, status, expected_at) WHERE deleted_at IS NULL AND status = 'planned';

CREATE TABLE planned_transaction_link (
    id                     TEXT PRIMARY KEY,
    planned_transaction_id TEXT NOT NULL REFERENCES "transaction" (id) ON DELETE CASCADE,
    actual_transaction_id  TEXT NOT NULL REFERENCES "transaction" (id) ON DELETE CASCADE,
    amount_minor           INTEGER NOT NULL,
    created_at             INTEGER NOT NULL,
    updated_at             INTEGER NOT NULL,
    deleted_at             INTEGER,
    hlc                    TEXT NOT NULL,
    device_id              TEXT NOT NULL,
    actor_member_id        TEXT,
    CONSTRAINT chk_plan_link_amount_positive CHECK (amount_minor > 0)
);
CREATE INDEX idx_plan_link_planned
    ON planned_transaction_link (planned_transaction_id) WHERE deleted_at IS NULL;
CREATE INDEX idx_plan_link_actual
    ON planned_transaction_link (actual_transaction_id) WHERE deleted_at IS NULL;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '18', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
