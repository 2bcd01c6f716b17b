-- 0001_initial — исходная схема: книги, участники, валюты, счета, категории, теги, контрагенты, операции, бюджеты, журнал изменений, настройки
PRAGMA foreign_keys = ON;

-- This installation. Not synchronised.
CREATE TABLE device (
    id           TEXT PRIMARY KEY,
    name         TEXT NOT NULL,
    kind         TEXT NOT NULL CHECK (kind IN ('desktop', 'mobile', 'web')),
    os           TEXT CHECK (os IN ('windows', 'linux', 'macos', 'android', 'ios', 'browser')),
    created_at   INTEGER NOT NULL,
    last_seen_at INTEGER NOT NULL
);

-- People as known on this device. Not synchronised.
CREATE TABLE member (
    id              TEXT PRIMARY KEY,
    display_name    TEXT NOT NULL,
    avatar_color    TEXT,
    cloud_user_id   TEXT,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);

CREATE TABLE book (
    id               TEXT PRIMARY KEY,
    name             TEXT NOT NULL,
    kind             TEXT NOT NULL CHECK (kind IN ('personal', 'business', 'family')),
    default_currency TEXT NOT NULL,
    icon             TEXT,
    color            TEXT,
    archived_at      INTEGER,
    created_at       INTEGER NOT NULL,
    updated_at       INTEGER NOT NULL,
    deleted_at       INTEGER,
    hlc              TEXT NOT NULL,
    device_id        TEXT NOT NULL,
    actor_member_id  TEXT
);
CREATE INDEX idx_book_active ON book (deleted_at, archived_at);

CREATE TABLE book_membership (
    id              TEXT PRIMARY KEY,
    book_id         TEXT NOT NULL REFERENCES book (id) ON DELETE CASCADE,
    member_id       TEXT NOT NULL REFERENCES member (id) ON DELETE CASCADE,
    role            TEXT NOT NULL CHECK (role IN ('owner', 'editor', 'viewer')),
    joined_at       INTEGER NOT NULL,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);
CREATE UNIQUE INDEX uniq_book_membership_active
    ON book_membership (book_id, member_id) WHERE deleted_at IS NULL;

CREATE TABLE currency (
    code            TEXT PRIMARY KEY,
    name            TEXT NOT NULL,
    symbol          TEXT NOT NULL,
    minor_unit      INTEGER NOT NULL DEFAULT 2,
    is_custom       INTEGER NOT NULL DEFAULT 0,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);

CREATE TABLE exchange_rate (
    id            TEXT PRIMARY KEY,
    from_currency TEXT NOT NULL REFERENCES currency (code),
    to_currency   TEXT NOT NULL REFERENCES currency (code),
    rate          TEXT NOT NULL,
    as_of         INTEGER NOT NULL,
    source        TEXT NOT NULL CHECK (source IN ('cbr', 'manual', 'fallback')),
    created_at    INTEGER NOT NULL
);
CREATE UNIQUE INDEX uniq_exchange_rate
    ON exchange_rate (from_currency, to_currency, as_of, source);

CREATE TABLE category (
    id              TEXT PRIMARY KEY,
    book_id         TEXT NOT NULL REFERENCES book (id) ON DELETE CASCADE,
    parent_id       TEXT REFERENCES category (id) ON DELETE RESTRICT,
    name            TEXT NOT NULL,
    kind            TEXT NOT NULL CHECK (kind IN ('income', 'expense', 'transfer', 'system')),
    icon            TEXT,
    color           TEXT,
    sort_order      INTEGER NOT NULL DEFAULT 0,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);
CREATE INDEX idx_category_book_parent ON category (book_id, parent_id) WHERE deleted_at IS NULL;

-- lower() folds ASCII only: tag names are unique ignoring Latin case.
CREATE TABLE tag (
    id              TEXT PRIMARY KEY,
    book_id         TEXT NOT NULL REFERENCES book (id) ON DELETE CASCADE,
    name            TEXT NOT NULL,
    color           TEXT,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);
CREATE UNIQUE INDEX uniq_tag_active ON tag (book_id, lower(name)) WHERE deleted_at IS NULL;

CREATE TABLE counterparty (
    id              TEXT PRIMARY KEY,
    book_id         TEXT NOT NULL REFERENCES book (id) ON DELETE CASCADE,
    name            TEXT NOT NULL,
    kind            TEXT NOT NULL DEFAULT 'other'
                    CHECK (kind IN ('client', 'supplier', 'employee', 'bank', 'tax', 'other')),
    inn             TEXT,
    note            TEXT,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);
CREATE UNIQUE INDEX uniq_counterparty_active
    ON counterparty (book_id, lower(name)) WHERE deleted_at IS NULL;

CREATE TABLE account_group (
    id              TEXT PRIMARY KEY,
    book_id         TEXT NOT NULL REFERENCES book (id) ON DELETE CASCADE,
    name            TEXT NOT NULL,
    sort_order      INTEGER NOT NULL DEFAULT 0,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);

CREATE TABLE account (
    id                    TEXT PRIMARY KEY,
    book_id               TEXT NOT NULL REFERENCES book (id) ON DELETE CASCADE,
    name                  TEXT NOT NULL,
    kind                  TEXT NOT NULL CHECK (kind IN ('cash', 'card', 'bank', 'savings', 'virtual',
                                                        'credit', 'investment')),
    currency              TEXT NOT NULL REFERENCES currency (code),
    initial_balance_minor INTEGER NOT NULL DEFAULT 0,
    credit_limit_minor    INTEGER,
    icon                  TEXT,
    color                 TEXT,
    archived_at           INTEGER,
    group_id              TEXT REFERENCES account_group (id) ON DELETE SET NULL,
    created_at            INTEGER NOT NULL,
    updated_at            INTEGER NOT NULL,
    deleted_at            INTEGER,
    hlc                   TEXT NOT NULL,
    device_id             TEXT NOT NULL,
    actor_member_id       TEXT
);
CREATE INDEX idx_account_book ON account (book_id, archived_at) WHERE deleted_at IS NULL;

-- The two legs are referenced without foreign keys: a link may arrive before its legs.
CREATE TABLE transfer_link (
    id                    TEXT PRIMARY KEY,
    book_id               TEXT NOT NULL REFERENCES book (id) ON DELETE CASCADE,
    source_transaction_id TEXT NOT NULL,
    target_transaction_id TEXT NOT NULL,
    exchange_rate         TEXT,
    fee_minor             INTEGER NOT NULL DEFAULT 0,
    created_at            INTEGER NOT NULL,
    updated_at            INTEGER NOT NULL,
    deleted_at            INTEGER,
    hlc                   TEXT NOT NULL,
    device_id             TEXT NOT NULL,
    actor_member_id       TEXT
);

CREATE TABLE recurring_transaction (
    id              TEXT PRIMARY KEY,
    book_id         TEXT NOT NULL REFERENCES book (id) ON DELETE CASCADE,
    template        TEXT NOT NULL,
    schedule        TEXT NOT NULL,
    next_run_at     INTEGER NOT NULL,
    last_run_at     INTEGER,
    active          INTEGER NOT NULL DEFAULT 1,
    notify          INTEGER NOT NULL DEFAULT 1,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);
CREATE INDEX idx_recurring_next_run
    ON recurring_transaction (next_run_at) WHERE active = 1 AND deleted_at IS NULL;

CREATE TABLE import_batch (
    id              TEXT PRIMARY KEY,
    book_id         TEXT NOT NULL REFERENCES book (id) ON DELETE CASCADE,
    source          TEXT NOT NULL,
    file_name       TEXT NOT NULL,
    record_count    INTEGER NOT NULL,
    imported_at     INTEGER NOT NULL,
    status          TEXT NOT NULL CHECK (status IN ('applied', 'rolled_back')),
    note            TEXT,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);

CREATE TABLE "transaction" (
    id                  TEXT PRIMARY KEY,
    book_id             TEXT NOT NULL REFERENCES book (id) ON DELETE CASCADE,
    account_id          TEXT NOT NULL REFERENCES account (id) ON DELETE RESTRICT,
    category_id         TEXT REFERENCES category (id) ON DELETE SET NULL,
    counterparty_id     TEXT REFERENCES counterparty (id) ON DELETE SET NULL,
    kind                TEXT NOT NULL CHECK (kind IN ('income', 'expense', 'transfer', 'adjustment')),
    amount_minor        INTEGER NOT NULL,
    currency            TEXT NOT NULL REFERENCES currency (code),
    occurred_at         INTEGER NOT NULL,
    description         TEXT,
    transfer_link_id    TEXT REFERENCES transfer_link (id) ON DELETE SET NULL,
    recurring_source_id TEXT REFERENCES recurring_transaction (id) ON DELETE SET NULL,
    import_batch_id     TEXT REFERENCES import_batch (id) ON DELETE SET NULL,
    is_pending          INTEGER NOT NULL DEFAULT 0,
    created_at          INTEGER NOT NULL,
    updated_at          INTEGER NOT NULL,
    deleted_at          INTEGER,
    hlc                 TEXT NOT NULL,
    device_id           TEXT NOT NULL,
    actor_member_id     TEXT,
    CONSTRAINT chk_tx_amount_nonzero CHECK (amount_minor != 0),
    CONSTRAINT chk_tx_transfer_link CHECK ((kind = 'transfer') = (transfer_link_id IS NOT NULL))
);
CREATE INDEX idx_tx_book_occurred ON "transaction" (book_id, occurred_at) WHERE deleted_at IS NULL;
CREATE INDEX idx_tx_account_occurred
    ON "transaction" (account_id, occurred_at) WHERE deleted_at IS NULL;
CREATE INDEX idx_tx_category_occurred
    ON "transaction" (category_id, occurred_at) WHERE deleted_at IS NULL;
CREATE INDEX idx_tx_recurring_source
    ON "transaction" (recurring_source_id) WHERE recurring_source_id IS NOT NULL;
CREATE INDEX idx_tx_import_batch ON "transaction" (import_batch_id) WHERE import_batch_id IS NOT NULL;

CREATE TABLE transaction_split (
    id              TEXT PRIMARY KEY,
    transaction_id  TEXT NOT NULL REFERENCES "transaction" (id) ON DELETE CASCADE,
    category_id     TEXT REFERENCES category (id) ON DELETE SET NULL,
    tag_id          TEXT REFERENCES tag (id) ON DELETE SET NULL,
    amount_minor    INTEGER NOT NULL,
    note            TEXT,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);

CREATE TABLE transaction_tag (
    id              TEXT PRIMARY KEY,
    transaction_id  TEXT NOT NULL REFERENCES "transaction" (id) ON DELETE CASCADE,
    tag_id          TEXT NOT NULL REFERENCES tag (id) ON DELETE CASCADE,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);
CREATE UNIQUE INDEX uniq_transaction_tag_active
    ON transaction_tag (transaction_id, tag_id) WHERE deleted_at IS NULL;

CREATE TABLE attachment (
    id              TEXT PRIMARY KEY,
    transaction_id  TEXT NOT NULL REFERENCES "transaction" (id) ON DELETE CASCADE,
    kind            TEXT NOT NULL CHECK (kind IN ('image', 'pdf', 'other')),
    mime_type       TEXT NOT NULL,
    byte_size       INTEGER NOT NULL,
    sha256          TEXT NOT NULL,
    storage_uri     TEXT NOT NULL,
    cloud_uri       TEXT,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);
CREATE INDEX idx_attachment_tx ON attachment (transaction_id) WHERE deleted_at IS NULL;

CREATE TABLE import_record (
    id              TEXT PRIMARY KEY,
    import_batch_id TEXT NOT NULL REFERENCES import_batch (id) ON DELETE CASCADE,
    row_index       INTEGER NOT NULL,
    raw_data        TEXT NOT NULL,
    transaction_id  TEXT REFERENCES "transaction" (id) ON DELETE SET NULL,
    error           TEXT,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);

CREATE TABLE budget (
    id              TEXT PRIMARY KEY,
    book_id         TEXT NOT NULL REFERENCES book (id) ON DELETE CASCADE,
    name            TEXT NOT NULL,
    period          TEXT NOT NULL CHECK (period IN ('day', 'week', 'month', 'quarter', 'year', 'custom')),
    period_start    INTEGER,
    period_end      INTEGER,
    limit_minor     INTEGER NOT NULL,
    currency        TEXT NOT NULL REFERENCES currency (code),
    rollover        INTEGER NOT NULL DEFAULT 0,
    notify_at_pct   INTEGER NOT NULL DEFAULT 80,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);
CREATE INDEX idx_budget_book ON budget (book_id) WHERE deleted_at IS NULL;

CREATE TABLE budget_category (
    id              TEXT PRIMARY KEY,
    budget_id       TEXT NOT NULL REFERENCES budget (id) ON DELETE CASCADE,
    category_id     TEXT NOT NULL REFERENCES category (id) ON DELETE CASCADE,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);

CREATE TABLE budget_tag (
    id              TEXT PRIMARY KEY,
    budget_id       TEXT NOT NULL REFERENCES budget (id) ON DELETE CASCADE,
    tag_id          TEXT NOT NULL REFERENCES tag (id) ON DELETE CASCADE,
    created_at      INTEGER NOT NULL,
    updated_at      INTEGER NOT NULL,
    deleted_at      INTEGER,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT
);

-- Per-book append-only change log; seq is allocated by the inserting statement.
CREATE TABLE sync_event (
    id              TEXT PRIMARY KEY,
    book_id         TEXT NOT NULL REFERENCES book (id) ON DELETE CASCADE,
    seq             INTEGER NOT NULL,
    table_name      TEXT NOT NULL,
    row_id          TEXT NOT NULL,
    op              TEXT NOT NULL CHECK (op IN ('insert', 'update', 'delete')),
    payload         TEXT NOT NULL,
    hlc             TEXT NOT NULL,
    device_id       TEXT NOT NULL,
    actor_member_id TEXT,
    created_at      INTEGER NOT NULL
);
CREATE INDEX idx_sync_event_seq ON sync_event (book_id, seq);

CREATE TABLE sync_cursor (
    id               TEXT PRIMARY KEY,
    book_id          TEXT NOT NULL REFERENCES book (id) ON DELETE CASCADE,
    remote_device_id TEXT NOT NULL,
    last_seen_seq    INTEGER NOT NULL,
    last_seen_at     INTEGER NOT NULL
);
CREATE UNIQUE INDEX uniq_sync_cursor ON sync_cursor (book_id, remote_device_id);

-- No book column: a category id mirrored into two books shares one set of clocks.
CREATE TABLE field_clock (
    table_name TEXT NOT NULL,
    row_id     TEXT NOT NULL,
    field_name TEXT NOT NULL,
    hlc        TEXT NOT NULL,
    device_id  TEXT NOT NULL,
    PRIMARY KEY (table_name, row_id, field_name)
);
CREATE INDEX idx_field_clock ON field_clock (table_name, row_id, field_name);

CREATE TABLE snapshot (
    id         TEXT PRIMARY KEY,
    kind       TEXT NOT NULL CHECK (kind IN ('daily', 'weekly', 'monthly', 'pre-migration', 'manual')),
    created_at INTEGER NOT NULL,
    file_path  TEXT NOT NULL,
    byte_size  INTEGER NOT NULL,
    note       TEXT
);

CREATE TABLE app_setting (
    key        TEXT PRIMARY KEY,
    value      TEXT NOT NULL,
    updated_at INTEGER NOT NULL
);

-- Contentless full-text index keyed by the rowid of "transaction"; rebuilds of that
-- table keep rowids so that this stays aligned.
CREATE VIRTUAL TABLE transaction_fts USING fts5(
    description,
    counterparty_name,
    content = '',
    tokenize = 'unicode61 remove_diacritics 2'
);

INSERT INTO app_setting (key, value, updated_at)
VALUES ('schema_version', '1', CAST(strftime('%s', 'now') AS INTEGER) * 1000);
