-- 0026_fix_crossbook_target_category — операции-получатели перевода между книгами ссылались на категорию книги-источника
PRAGMA foreign_keys = OFF;

-- A target operation of a cross-book transfer must use a category of its own book: move
-- those that name a foreign (or deleted) category to the book's system 'exchange'
-- category, or to none when the book has no such category.
--
-- The events are written first, while the affected operations can still be found;
-- row_number() gives the events of one book consecutive sequence numbers.
INSERT INTO sync_event (id, book_id, seq, table_name, row_id, op, payload, hlc, device_id,
                        actor_member_id, created_at)
SELECT
    substr(clock.hex, 1, 8) || '-' || substr(clock.hex, 9, 4) || '-7'
        || substr(lower(hex(randomblob(2))), 2, 3) || '-'
        || substr('89ab', 1 + (random() & 3), 1) || substr(lower(hex(randomblob(2))), 2, 3)
        || '-' || lower(hex(randomblob(6))),
    f.book_id, f.last_seq + f.n, 'transaction', f.id, 'update',
    json_object('category_id', f.new_category_id),
    'migration-0026', 'migration-0026', NULL, clock.now
FROM (SELECT t.id, t.book_id,
             (SELECT c.id FROM category c
              WHERE c.book_id = t.book_id AND c.parent_id IS NULL AND c.kind = 'system'
                AND c.icon = 'exchange' AND c.deleted_at IS NULL
              ORDER BY c.sort_order, c.created_at, c.id LIMIT 1) AS new_category_id,
             (SELECT coalesce(max(e.seq), 0) FROM sync_event e WHERE e.book_id = t.book_id)
                 AS last_seq,
             row_number() OVER (PARTITION BY t.book_id ORDER BY t.occurred_at, t.id) AS n
      FROM "transaction" t
      WHERE t.deleted_at IS NULL
        AND t.category_id IS NOT NULL
        AND EXISTS (SELECT 1 FROM cross_book_transfer_link l
                    WHERE l.target_transaction_id = t.id AND l.deleted_at IS NULL)
        AND NOT EXISTS (SELECT 1 FROM category c
                        WHERE c.id = t.category_id AND c.book_id = t.book_id
                          AND c.deleted_at IS NULL)) AS f,
     (SELECT printf('%012x', CAST(strftime('%s', 'now') AS INTEGER) * 1000
                             + CAST(substr(strftime('%f', 'now'), 4, 3) AS INTEGER)) AS hex,
             CAST(strftime('%s', 'now') AS INTEGER) * 1000 AS now) AS clock;

UPDATE "transaction"
SET category_id = (SELECT c.id FROM category c
                   WHERE c.book_id = "transaction".book_id AND c.parent_id IS NULL
                     AND c.kind = 'system' AND c.icon = 'exchange' AND c.deleted_at IS NULL
                   ORDER BY c.sort_order, c.created_at, c.id LIMIT 1),
    updated_at = CAST(strftime('%s', 'now') AS INTEGER) * 1000,
    hlc = 'migration-0026',
    device_id = 'migration-0026',
    actor_member_id = NULL
WHERE deleted_at IS NULL
  AND category_id IS NOT NULL
  AND EXISTS (SELECT 1 FROM cross_book_transfer_link l
              WHERE l.target_transaction_id = "transaction".id AND l.deleted_at IS NULL)
  AND NOT EXISTS (SELECT 1 FROM category c
                  WHERE c.id = "transaction".category_id AND c.book_id = "transaction".book_id
                    AND c.deleted_at IS NULL);

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '26', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;

PRAGMA foreign_keys = ON;
