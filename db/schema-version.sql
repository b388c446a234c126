-- The plant schema's version: one row per upgrade applied (version 1 is the first plant
-- schema). tools/karvo-db-upgrade reads and extends it; the module refuses to start on a
-- database older than it needs.
SET client_min_messages = warning;
CREATE TABLE IF NOT EXISTS karvo.schema_version (
    version     integer PRIMARY KEY,
    description varchar(200) NOT NULL,
    applied_at  timestamp(0) NOT NULL DEFAULT LOCALTIMESTAMP(0)
);
-- The application reads it; only the upgrade command (the database owner) writes it.
REVOKE ALL ON karvo.schema_version FROM karvo_user;
GRANT SELECT ON karvo.schema_version TO karvo_user;
