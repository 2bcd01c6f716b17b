-- 0024_tx_aggregate_indexes — покрывающие индексы для сумм по счетам и контрагентам
PRAGMA foreign_keys = OFF;

-- Balances and counterparty totals are answered from these indexes alone.
CREATE INDEX idx_tx_book_status_account_amount
    ON "transaction" (book_id, status, account_id, amount_minor) WHERE deleted_at IS NULL;
CREATE INDEX idx_tx_book_counterparty_amount
    ON "transaction" (book_id, counterparty_id, amount_minor) WHERE deleted_at IS NULL;

ANALYZE;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '24', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;

PRAGMA foreign_keys = ON;
