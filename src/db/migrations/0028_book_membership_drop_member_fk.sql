-- 0028_book_membership_drop_member_fk — участие в книге без внешнего ключа на member: member локален для устройства
PRAGMA foreign_keys = OFF;

-- member rows exist only on the device that made them, so a membership pulled from
-- another device could never satisfy a key on member_id; the hints carry the name.
CREATE TABLE book_membership_new (
    id                       TEXT PRIMARY KEY,
    book_id                  TEXT NOT NULL REFERENCES book (id) ON DELETE CASCADE,
    member_id                TEXT NOT NULL,
    role                     TEXT NOT NULL CHECK (role IN ('owner', 'editor', 'viewer')),
    joined_at                INTEGER NOT NULL,
    created_at               INTEGER NOT NULL,
    updated_at               INTEGER NOT NULL,
    deleted_at               INTEGER,
    hlc                      TEXT NOT NULL,
    device_id                TEXT NOT NULL,
    actor_member_id          TEXT,
    member_hint_display_name TEXT,
    member_hint_email        TEXT
);
INSERT INTO book_membership_new (id, book_id, member_id, role, joined_at, created_at, updated_at,
                                 deleted_at, hlc, device_id, actor_member_id,
                                 member_hint_display_name, member_hint_email)
SELECT id, book_id, member_id, role, joined_at, created_at, updated_at,
       deleted_at, hlc, device_id, actor_member_id,
       member_hint_display_name, member_hint_email
FROM book_membership;
DROP TABLE book_membership;
ALTER TABLE book_membership_new RENAME TO book_membership;

CREATE UNIQUE INDEX uniq_book_membership_active
    ON book_membership (book_id, member_id) WHERE deleted_at IS NULL;

-- Memberships skipped by earlier pulls apply now: fetch every book's envelopes again.
DELETE FROM app_setting WHERE key GLOB 'sync.pull_cursor.*';

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '28', CAST(strftime('%s', 'now') AS INTEGER) * 1000)
ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;

PRAGMA foreign_keys = ON;
