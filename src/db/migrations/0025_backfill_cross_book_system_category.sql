-- 0025_backfill_cross_book_system_category — системная категория «Перевод между книгами» в книгах с переводами между книгами
PRAGMA foreign_keys = OFF;

-- Rows written here carry the marker 'migration-0025' in place of a clock; as text it
-- sorts above every real clock value.
INSERT INTO category (id, book_id, parent_id, name, kind, icon, color, sort_order,
                      created_at, updated_at, deleted_at, hlc, device_id, actor_member_id)
SELECT
    -- UUID version 7: the current millisecond, then random bits.
    substr(clock.hex, 1, 8) || '-' || substr(clock.hex, 9, 4) || '-7'
        || substr(lower(hex(randomblob(2))), 2, 3) || '-'
        || substr('89ab', 1 + (random() & 3), 1) || substr(lower(hex(randomblob(2))), 2, 3)
        || '-' || lower(hex(randomblob(6))),
    b.id, NULL, 'Перевод между книгами', 'system', 'exchange', 'neutral',
    (SELECT coalesce(max(c.sort_order), -1) + 1
     FROM category c WHERE c.book_id = b.id AND c.deleted_at IS NULL),
    clock.now, clock.now, NULL, 'migration-0025', 'migration-0025', NULL
FROM book b,
     (SELECT printf('%012x', CAST(strftime('%s', 'now') AS INTEGER) * 1000
                             + CAST(substr(strftime('%f', 'now'), 4, 3) AS INTEGER)) AS hex,
             CAST(strftime('%s', 'now') AS INTEGER) * 1000 AS now) AS clock
WHERE EXISTS (SELECT 1 FROM cross_book_transfer_link l
              WHERE l.deleted_at IS NULL AND (l.source_book_id = b.id OR l.target_book_id = b.id))
  AND NOT EXISTS (SELECT 1 FROM category c
                  WHERE c.book_id = b.id AND c.parent_id IS NULL AND c.kind = 'system'
                    AND c.icon = 'exchange' AND c.deleted_at IS NULL);

-- One insert event per new category, so that the other devices of the book get it.
INSERT INTO sync_event (id, book_id, seq, table_name, row_id, op, payload, hlc, device_id,
                        actor_member_id, created_at)
SELECT
    substr(clock.hex, 1, 8) || '-' || substr(clock.hex, 9, 4) || '-7'
        || substr(lower(hex(randomblob(2))), 2, 3) || '-'
        || substr('89ab', 1 + (random() & 3), 1) || substr(lower(hex(randomblob(2))), 2, 3)
        || '-' || lower(hex(randomblob(6))),
    c.book_id,
    (SELECT coalesce(max(e.seq), 0) + 1 FROM sync_event e WHERE e.book_id = c.book_id),
    'category', c.id, 'insert',
    json_object('book_id', c.book_id, 'parent_id', c.parent_id, 'name', c.name,
                'kind', c.kind, 'icon', c.icon, 'color', c.color, 'sort_order', c.sort_order,
                'created_at', c.created_at, 'updated_at', c.updated_at,
                'deleted_at', c.deleted_at, 'hlc', c.hlc, 'device_id', c.device_id,
                'actor_member_id', c.actor_member_id),
    'migration-0025', 'migration-0025', NULL, clock.now
FROM category c,
     (SELECT printf('%012x', CAST(strftime('%s', 'now') AS INTEGER) * 1000
                             + CAST(substr(strftime('%f', 'now'), 4, 3) AS INTEGER)) AS hex,
             CAST(strftime('%s', 'now') AS INTEGER) * 1000 AS now) AS clock
WHERE c.hlc = 'migration-0025';

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '25', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;

PRAGMA foreign_keys = ON;
