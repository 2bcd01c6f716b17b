-- 0004_fk_indexes_for_delete — индексы под каскадное удаление операций
PRAGMA foreign_keys = OFF;

-- Deleting an operation looks up its transfer links, import records and splits;
-- without these every delete scans those tables.
CREATE INDEX idx_transfer_link_source ON transfer_link (source_transaction_id);
CREATE INDEX idx_transfer_link_target ON transfer_link (target_transaction_id);
CREATE INDEX idx_import_record_tx ON import_record (transaction_id) WHERE transaction_id IS NOT NULL;
CREATE INDEX idx_transaction_split_tx ON transaction_split (transaction_id);

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '4', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;

PRAGMA foreign_keys = ON;
