-- 0006_fk_indexes_for_parent_delete — полные индексы под проверки внешних ключей при удалении родителя
PRAGMA foreign_keys = OFF;

-- Foreign-key checks ignore deleted_at, so the partial live-row indexes cannot serve
-- them; these cover every row that holds a reference.
CREATE INDEX idx_tx_category_id ON "transaction" (category_id) WHERE category_id IS NOT NULL;
CREATE INDEX idx_tx_counterparty_id ON "transaction" (counterparty_id) WHERE counterparty_id IS NOT NULL;
CREATE INDEX idx_tx_transfer_link_id ON "transaction" (transfer_link_id) WHERE transfer_link_id IS NOT NULL;
CREATE INDEX idx_split_category_id ON transaction_split (category_id) WHERE category_id IS NOT NULL;
CREATE INDEX idx_split_tag_id ON transaction_split (tag_id) WHERE tag_id IS NOT NULL;

ANALYZE;

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '6', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;

PRAGMA foreign_keys = ON;
